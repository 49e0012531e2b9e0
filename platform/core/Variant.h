#pragma once
// The platform's tagged value. Empty and null are distinct; integer widths, dates,
// Booleans and texts keep their own tags; arrays hold variants (and may nest).
//
// Conversions follow the platform: Empty converts to 0 / "" / date zero, Null refuses
// every conversion with EVariantTypeCastError (VarToStr turns it into ""), texts
// convert to numbers and dates with the workstation's format settings.
//
// A variant is 32 bytes: the number, text, bytes or elements share one slot, so that a
// result or a decoded message of millions of small values costs a small multiple of its
// size on the wire.
#include "DateTime.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zafiro::core {

enum VarTypeCode : uint16_t {
    varEmpty = 0x0000,
    varNull = 0x0001,
    varSmallint = 0x0002,
    varInteger = 0x0003,
    varSingle = 0x0004,
    varDouble = 0x0005,
    varCurrency = 0x0006,
    varDate = 0x0007,
    varOleStr = 0x0008,
    varBoolean = 0x000B,
    varVariant = 0x000C,
    varShortInt = 0x0010,
    varByte = 0x0011,
    varWord = 0x0012,
    varLongWord = 0x0013,
    varInt64 = 0x0014,
    varUInt64 = 0x0015,
    varString = 0x0100,
    varUString = 0x0102,
    varTypeMask = 0x0FFF,
    varArray = 0x2000,
};

class Variant {
public:
    Variant() noexcept {} // Empty
    Variant(const Variant& o) { CopyFrom(o); }
    Variant(Variant&& o) noexcept { MoveFrom(o); }
    Variant& operator=(const Variant& o);
    Variant& operator=(Variant&& o) noexcept;
    ~Variant() { Release(); }
    Variant(int8_t v) : FType(varShortInt) { FI = v; }
    Variant(uint8_t v) : FType(varByte) { FI = v; }
    Variant(int16_t v) : FType(varSmallint) { FI = v; }
    Variant(uint16_t v) : FType(varWord) { FI = v; }
    Variant(int32_t v) : FType(varInteger) { FI = v; }
    Variant(uint32_t v) : FType(varLongWord) { FI = v; }
    Variant(long v) : FType(varInt64) { FI = v; }
    Variant(long long v) : FType(varInt64) { FI = v; }
    Variant(unsigned long v) : FType(varUInt64) { FU = v; }
    Variant(unsigned long long v) : FType(varUInt64) { FU = v; }
    Variant(float v) : FType(varSingle) { FD = v; }
    Variant(double v) : FType(varDouble) { FD = v; }
    Variant(TDateTime v) : FType(varDate) { FD = v.Val; }
    Variant(bool v) : FType(varBoolean) { FB = v; }
    Variant(const QString& v) { SetText(varUString, v); }
    Variant(const char* v) { SetText(varUString, QString::fromUtf8(v)); }
    Variant(const char16_t* v) { SetText(varUString, QString::fromUtf16(v)); }

    static Variant Null();
    static Variant Currency(double pDoValue); // kept to 4 decimals
    static Variant OleStr(const QString& pStValue);
    static Variant Array(std::vector<Variant> pElements = {});
    static Variant ArrayOf(std::initializer_list<Variant> pElements);
    // Binary data (pictures, blobs): the platform's array of bytes, kept as one block.
    static Variant Bytes(QByteArray pBytes);

    uint16_t VarType() const
    {
        return FType == varArray ? uint16_t(varArray | varVariant) : (FType == kBytesTag ? uint16_t(varArray | varByte) : FType);
    }
    uint16_t BaseType() const { return FType; } // varArray for arrays
    bool IsEmpty() const { return FType == varEmpty; }
    bool IsNull() const { return FType == varNull; }
    bool IsEmptyOrNull() const { return FType == varEmpty || FType == varNull; }
    bool IsArray() const { return FType == varArray; } // of variants; bytes are not
    bool IsBytes() const { return FType == kBytesTag; }
    bool IsText() const { return FType == varUString || FType == varOleStr || FType == varString; }
    bool IsNumeric() const; // an integer, float, currency or Boolean tag (not dates, not texts)
    bool IsOrdinal() const;  // an integer tag

    // Arrays (EVariantError on a non-array or an index out of range).
    int ArrayLength() const;
    const Variant& operator[](int pInIndex) const;
    Variant& operator[](int pInIndex);
    const std::vector<Variant>& Elements() const;
    std::vector<Variant>& Elements();

    // Conversions (EVariantTypeCastError when impossible).
    QString ToString() const;
    double ToDouble() const;
    int64_t ToInt64() const;
    int32_t ToInt() const;  // EVariantError "overflow" outside 32 bits
    TDateTime ToDate() const;
    bool ToBool() const;

    // Raw access without conversion (meaningful only for the matching tag; zero or empty
    // for any other).
    int64_t RawInt() const { return HoldsNumber() ? FI : 0; }
    uint64_t RawUInt() const { return HoldsNumber() ? FU : 0; }
    double RawDouble() const { return HoldsNumber() ? FD : 0.0; }
    bool RawBool() const { return HoldsNumber() && FB; }
    const QString& RawText() const { return IsText() ? FStr : EmptyText(); }
    const QByteArray& RawBytes() const { return IsBytes() ? FBytes : EmptyBytes(); }

    // Same tag and same content (arrays element by element); used by the wire tests.
    bool Identical(const Variant& pOther) const;

    static QString TypeName(uint16_t pWoVarType);

    static constexpr uint16_t kBytesTag = 0x2011; // BaseType() of Bytes()

private:
    explicit Variant(uint16_t pWoType, int) : FType(pWoType) {}
    [[noreturn]] void CastError(const char* pChTarget) const;

    bool HoldsNumber() const { return !IsText() && !IsBytes() && !IsArray(); }
    static const QString& EmptyText();
    static const QByteArray& EmptyBytes();
    // Start the slot's content on a variant that holds a number (Release first).
    void SetText(uint16_t pWoType, QString pStValue);
    void CopyFrom(const Variant& o);
    void MoveFrom(Variant& o) noexcept; // o keeps its tag with its content moved out
    void Release() noexcept;            // leaves the variant Empty

    uint16_t FType = varEmpty;
    union {
        int64_t FI = 0;
        uint64_t FU;
        double FD;
        bool FB;
        QString FStr;         // texts
        QByteArray FBytes;    // Bytes()
        std::vector<Variant> FArr; // arrays
    };
};

// Platform equality: Null = Null; numbers, dates and Booleans by value; texts exactly;
// a text against a number is compared as a number when it converts, else unequal.
bool VarEquals(const Variant& a, const Variant& b);
inline bool operator==(const Variant& a, const Variant& b) { return VarEquals(a, b); }
inline bool operator!=(const Variant& a, const Variant& b) { return !VarEquals(a, b); }
// Ordering across numbers, dates and texts: < 0, 0, > 0. Null and Empty sort first.
int VarCompare(const Variant& a, const Variant& b);

QString VarToStr(const Variant& v); // Null → ""
bool VarIsNull(const Variant& v);
bool VarIsEmpty(const Variant& v);
bool VarIsArray(const Variant& v);
inline Variant Null() { return Variant::Null(); }
inline Variant Unassigned() { return Variant(); }
Variant VarArrayOf(std::initializer_list<Variant> pElements);

} // namespace zafiro::core
