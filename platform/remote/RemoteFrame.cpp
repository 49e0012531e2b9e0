#include "RemoteFrame.h"

#include "RemoteError.h"
#include "WireReader_p.h"
#include "WireWriter_p.h"

#include <QtEndian>

namespace zafiro::remote {

TRemoteFrame TRemoteFrame::MakeCall(const QString& pStMethod, std::vector<core::Variant> pArgs)
{
    TRemoteFrame f;
    f.Kind = TFrameKind::Call;
    f.Method = pStMethod;
    f.Args = std::move(pArgs);
    return f;
}

TRemoteFrame TRemoteFrame::MakeReply(core::Variant pVrResult, std::vector<core::Variant> pArgs)
{
    TRemoteFrame f;
    f.Kind = TFrameKind::Reply;
    f.Result = std::move(pVrResult);
    f.Args = std::move(pArgs);
    return f;
}

TRemoteFrame TRemoteFrame::MakeError(const QString& pStMessage)
{
    TRemoteFrame f;
    f.Kind = TFrameKind::Error;
    f.Message = pStMessage;
    return f;
}

QByteArray TRemoteFrame::EncodeBody() const
{
    QByteArray out;
    EncodeBodyInto(out);
    return out;
}

void TRemoteFrame::EncodeBodyInto(QByteArray& out) const
{
    TWireWriter w(out);
    w.WriteU8(kProtocolVersion);
    w.WriteU8(quint8(Kind));
    switch (Kind) {
    case TFrameKind::Call:
        w.WriteText(Method);
        w.WriteU32(quint32(Args.size()));
        for (const auto& a : Args)
            w.WriteVariant(a);
        break;
    case TFrameKind::Reply:
        w.WriteVariant(Result);
        w.WriteU32(quint32(Args.size()));
        for (const auto& a : Args)
            w.WriteVariant(a);
        break;
    case TFrameKind::Error:
        w.WriteText(Message);
        break;
    }
}

QByteArray TRemoteFrame::EncodeFrame(qint64 pInMaxFrameBytes) const
{
    // The body is written behind its length, which is filled in after: a large reply is
    // never held twice.
    QByteArray out;
    TWireWriter(out).WriteU32(0);
    EncodeBodyInto(out);
    const qint64 size = out.size() - kFrameHeaderBytes;
    CheckLength(size, pInMaxFrameBytes);
    qToBigEndian(quint32(size), out.data());
    return out;
}

TRemoteFrame TRemoteFrame::DecodeBody(const QByteArray& pBody, qint64 pInMaxValues, TDecodeAllowance* pAllowance)
{
    TWireReader r(pBody, pInMaxValues, pAllowance);
    const quint8 version = r.ReadU8();
    if (version != kProtocolVersion)
        throw ERemoteError(QStringLiteral("Versión de protocolo remoto no soportada: %1 (se esperaba %2).")
                               .arg(version)
                               .arg(kProtocolVersion));
    const quint8 kind = r.ReadU8();
    TRemoteFrame f;
    switch (TFrameKind(kind)) {
    case TFrameKind::Call:
        f.Kind = TFrameKind::Call;
        f.Method = r.ReadText();
        f.Args = r.ReadVariantList();
        break;
    case TFrameKind::Reply:
        f.Kind = TFrameKind::Reply;
        f.Result = r.ReadVariant();
        f.Args = r.ReadVariantList();
        break;
    case TFrameKind::Error:
        f.Kind = TFrameKind::Error;
        f.Message = r.ReadText();
        break;
    default:
        throw ERemoteError(QStringLiteral("Mensaje remoto inválido: clase de mensaje desconocida (%1).").arg(kind));
    }
    r.ExpectEnd();
    return f;
}

quint32 TRemoteFrame::BodyLength(const char* pHeader)
{
    return qFromBigEndian<quint32>(pHeader);
}

void TRemoteFrame::CheckLength(qint64 pInLength, qint64 pInMaxFrameBytes)
{
    const qint64 max = EffectiveMaxFrameBytes(pInMaxFrameBytes);
    if (pInLength > max)
        throw ERemoteError(QStringLiteral("Mensaje remoto demasiado grande: %1 bytes (máximo %2).")
                               .arg(pInLength)
                               .arg(max));
    // Version and kind take one byte each, so nothing shorter than two bytes can be a body.
    if (pInLength < 2)
        throw ERemoteError(QStringLiteral("Mensaje remoto inválido: longitud %1.").arg(pInLength));
}

qint64 TRemoteFrame::EffectiveMaxFrameBytes(qint64 pInConfigured)
{
    // 0 gives 64 MiB, 1000 stays 1000, and 1 GiB is cut to 256 MiB, whose length prefix starts
    // with 0x10.
    if (pInConfigured <= 0)
        return kDefaultMaxFrameBytes;
    return std::min(pInConfigured, kMaxFrameBytesCeiling);
}

} // namespace zafiro::remote
