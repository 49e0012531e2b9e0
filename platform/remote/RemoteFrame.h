#pragma once
// One message between client and server. On the wire a frame is a 32-bit big-endian body
// length followed by the body: the protocol version byte, the kind byte and the content:
//   Call:  method name (text), argument count and arguments;
//   Reply: result, argument count and the arguments as the server left them (every
//          argument travels by reference);
//   Error: the server's message, which the client raises unchanged as ERemoteError.
// Texts and values use the layout of TVariantCodec.
#include "platform/core/Variant.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace zafiro::remote {

inline constexpr quint8 kProtocolVersion = 1;
inline constexpr int kFrameHeaderBytes = 4;
inline constexpr qint64 kDefaultMaxFrameBytes = 64LL * 1024 * 1024;
// Hard ceiling for any configured maximum. It keeps the first byte of a plain frame's
// length below 0x16, the first byte of a TLS handshake, which is how the server tells a
// TLS client from a plain one.
inline constexpr qint64 kMaxFrameBytesCeiling = 256LL * 1024 * 1024;

class TDecodeAllowance;

enum class TFrameKind : quint8 { Call = 1, Reply = 2, Error = 3 };

struct TRemoteFrame {
    TFrameKind Kind = TFrameKind::Call;
    QString Method;                  // Call
    core::Variant Result;            // Reply
    std::vector<core::Variant> Args; // Call, Reply
    QString Message;                 // Error

    static TRemoteFrame MakeCall(const QString& pStMethod, std::vector<core::Variant> pArgs);
    static TRemoteFrame MakeReply(core::Variant pVrResult, std::vector<core::Variant> pArgs);
    static TRemoteFrame MakeError(const QString& pStMessage);

    // Version, kind and content, without the length. ERemoteError when a value cannot travel.
    QByteArray EncodeBody() const;
    void EncodeBodyInto(QByteArray& pOut) const; // appends
    // Length and body, ready to send. ERemoteError when the body exceeds pInMaxFrameBytes.
    QByteArray EncodeFrame(qint64 pInMaxFrameBytes) const;
    // ERemoteError on a version mismatch, an unknown kind or any fault in the content;
    // ERemoteLimit (DecodeBudget.h) when pAllowance cannot pay for what it decodes.
    static TRemoteFrame DecodeBody(const QByteArray& pBody, qint64 pInMaxValues, TDecodeAllowance* pAllowance = nullptr);

    // Reads the 4-byte length prefix.
    static quint32 BodyLength(const char* pHeader);
    // ERemoteError when a body of pInLength bytes is above pInMaxFrameBytes (or empty).
    static void CheckLength(qint64 pInLength, qint64 pInMaxFrameBytes);
    // pInConfigured clamped to (0, kMaxFrameBytesCeiling]; 0 or less gives the default.
    static qint64 EffectiveMaxFrameBytes(qint64 pInConfigured);
};

} // namespace zafiro::remote
