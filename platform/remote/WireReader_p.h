#pragma once
// Reads big-endian wire values from a byte buffer, checking every length against what is
// left before it allocates. Every failure is an ERemoteError. Internal to codec and frames.
#include "platform/core/Variant.h"

#include <QByteArray>
#include <QString>

namespace zafiro::remote {

class TDecodeAllowance;

class TWireReader {
public:
    // pInMaxValues bounds the number of variants one reader may produce, so that a small
    // frame full of one-byte values cannot make the decoder allocate without limit;
    // pAllowance, when given, is charged for every value, text and block before it is
    // allocated (ERemoteLimit when it cannot pay).
    TWireReader(const QByteArray& pData, qint64 pInMaxValues, TDecodeAllowance* pAllowance = nullptr);

    quint8 ReadU8();
    quint16 ReadU16();
    quint32 ReadU32();
    quint64 ReadU64();
    double ReadDouble();
    float ReadFloat();
    QString ReadText();
    QByteArray ReadBytes();
    core::Variant ReadVariant();
    // Reads a u32 element count and that many variants.
    std::vector<core::Variant> ReadVariantList();

    qsizetype Remaining() const { return FData.size() - FPos; }
    void ExpectEnd() const; // ERemoteError when bytes are left over

private:
    void Need(qint64 pBytes) const;
    core::Variant ReadVariantAt(int pInDepth);
    std::vector<core::Variant> ReadElements(int pInDepth);
    void Spend(qint64 pInValues);
    void Charge(qint64 pInBytes);

    const QByteArray& FData;
    qsizetype FPos = 0;
    qint64 FValuesLeft;
    TDecodeAllowance* FAllowance;
};

} // namespace zafiro::remote
