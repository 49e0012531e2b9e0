#pragma once
// Binary form of core::Variant as it travels between client and server. Every type tag is
// kept: Empty and Null differ, each integer width keeps its own tag, OleStr and UString
// differ, texts keep every UTF-16 code unit (lone surrogates and NUL included), Bytes stay
// one block and arrays nest.
//
// Layout: one tag byte, then the content, all numbers big-endian:
//   integers in their own width; Single as IEEE float32; Double, Currency and Date as IEEE
//   float64 (Date in days since 1899-12-30); Boolean as one byte 0 or 1; texts and Bytes as
//   a u32 length (code units or bytes) and the content; arrays as a u32 count and elements.
//
// Decoding never trusts a length: each one is checked against the bytes left before
// anything is allocated, nesting is limited to kMaxDepth and the number of values to a
// budget. Any fault is an ERemoteError with a Spanish message; no partial value escapes.
#include "platform/core/Variant.h"

#include <QByteArray>

namespace zafiro::remote {

enum class TWireTag : quint8 {
    Empty = 0x00,
    Null = 0x01,
    SmallInt = 0x02,
    Integer = 0x03,
    Single = 0x04,
    Double = 0x05,
    Currency = 0x06,
    Date = 0x07,
    OleStr = 0x08,
    Boolean = 0x0B,
    ShortInt = 0x10,
    Byte = 0x11,
    Word = 0x12,
    LongWord = 0x13,
    Int64 = 0x14,
    UInt64 = 0x15,
    UString = 0x20,
    Bytes = 0x21,
    Array = 0x22,
};

class TVariantCodec {
public:
    static constexpr int kMaxDepth = 64;                        // arrays inside arrays
    static constexpr qint64 kDefaultMaxValues = 4LL * 1024 * 1024; // variants per decode

    // Appends the encoding of pVrValue. ERemoteError when it nests deeper than kMaxDepth.
    static void Encode(const core::Variant& pVrValue, QByteArray& pOut);
    static QByteArray Encode(const core::Variant& pVrValue);
    // Decodes exactly one value that must fill pData. ERemoteError on any fault.
    static core::Variant Decode(const QByteArray& pData, qint64 pInMaxValues = kDefaultMaxValues);
};

} // namespace zafiro::remote
