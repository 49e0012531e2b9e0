#pragma once
// The platform's tagged value. Empty and null are distinct; integer widths, dates,
// Booleans and texts keep their own tags; arrays hold variants (and may nest).
//
// Conversions follow the platform: Empty converts to 0 / "" / date zero, Null refuses
// every conversion with EVariantTypeCastError (VarToStr turns it into ""), texts
// convert to numbers and dates with the workstation's format settings.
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
    Variant() = default; // Empty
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
    Variant(const QString& v) : FType(varUString), FStr(v) {}
    Variant(const char* v) : FType(varUString), FStr(QString::fromUtf8(v)) {}
    Variant(const char16_t* v) : FType(varUString), FStr(QString::fromUtf16(v)) {}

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

    // Raw access without conversion (valid only for the matching tag).
    int64_t RawInt() const { return FI; }
    uint64_t RawUInt() const { return FU; }
    double RawDouble() const { return FD; }
    bool RawBool() const { return FB; }
    const QString& RawText() const { return FStr; }
    const QByteArray& RawBytes() const { return FBytes; }

    // Same tag and same content (arrays element by element); used by the wire tests.
    bool Identical(const Variant& pOther) const;

    static QString TypeName(uint16_t pWoVarType);

    static constexpr uint16_t kBytesTag = 0x2011; // BaseType() of Bytes()

private:
    explicit Variant(uint16_t pWoType, int) : FType(pWoType) {}
    [[noreturn]] void CastError(const char* pChTarget) const;

    uint16_t FType = varEmpty;
    union {
        int64_t FI = 0;
        uint64_t FU;
        double FD;
        bool FB;
    };
    QString FStr;
    QByteArray FBytes;
    std::vector<Variant> FArr;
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
