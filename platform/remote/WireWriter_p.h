#pragma once
// Appends big-endian wire values to a byte buffer. Internal to the codec and frames.
#include "platform/core/Variant.h"

#include <QByteArray>
#include <QString>

namespace zafiro::remote {

class TWireWriter {
public:
    explicit TWireWriter(QByteArray& pOut) : FOut(pOut) {}

    void WriteU8(quint8 pByValue);
    void WriteU16(quint16 pWoValue);
    void WriteU32(quint32 pInValue);
    void WriteU64(quint64 pValue);
    void WriteDouble(double pDoValue);
    void WriteFloat(float pValue);
    void WriteText(const QString& pStValue);   // u32 count of UTF-16 code units, then the units
    void WriteBytes(const QByteArray& pBytes); // u32 length, then the bytes
    // ERemoteError for arrays nested deeper than TVariantCodec::kMaxDepth and for tags that
    // cannot travel.
    void WriteVariant(const core::Variant& pVrValue);

private:
    void WriteVariantAt(const core::Variant& pVrValue, int pInDepth);
    void WriteCount(qsizetype pCount);

    QByteArray& FOut;
};

} // namespace zafiro::remote
