// The frame layout: length, version byte, kind, content; limits on both sides.
#include "platform/remote/RemoteError.h"
#include "platform/remote/RemoteFrame.h"

#include <gtest/gtest.h>

using namespace zafiro;
using namespace zafiro::remote;
using core::Variant;

namespace {

TEST(RemoteFrame, LayoutStartsWithLengthVersionAndKind)
{
    const QByteArray frame = TRemoteFrame::MakeCall(QStringLiteral("Ab"), {Variant(int16_t(-2)), Variant(int32_t(-2))})
                                 .EncodeFrame(kDefaultMaxFrameBytes);
    // The 22 is version and kind (2), name length and two UTF-16 units (4 + 4), argument count
    // (4), and the values with one tag byte each (3 + 5). The length does not count its own four
    // bytes.
    EXPECT_EQ(frame.toHex().toStdString(), std::string("00000016"      // body length 22
                                        "0101"          // version 1, call
                                        "0000000200410062" // method "Ab" in UTF-16BE
                                        "00000002"      // two arguments
                                        "02fffe"        // 16-bit -2
                                        "03fffffffe")); // 32-bit -2
    // 26 bytes in all less the 4 of the header give the same 22.
    EXPECT_EQ(TRemoteFrame::BodyLength(frame.constData()), quint32(frame.size() - kFrameHeaderBytes));

    // DecodeBody expects the body without its length prefix, hence the mid. The second argument
    // limits how many values it accepts.
    const TRemoteFrame back = TRemoteFrame::DecodeBody(frame.mid(kFrameHeaderBytes), 100);
    EXPECT_EQ(back.Method, QStringLiteral("Ab"));
    // Must stop the test on failure, since the next lines index into Args.
    ASSERT_EQ(back.Args.size(), 2u);
    EXPECT_TRUE(back.Args[0].Identical(Variant(int16_t(-2))));
    EXPECT_TRUE(back.Args[1].Identical(Variant(int32_t(-2))));

    const TRemoteFrame error = TRemoteFrame::DecodeBody(TRemoteFrame::MakeError(QStringLiteral("ñ")).EncodeBody(), 1);
    EXPECT_EQ(error.Kind, TFrameKind::Error);
    EXPECT_EQ(error.Message, QStringLiteral("ñ"));
}

TEST(RemoteFrame, LimitsOnLengthAndValues)
{
    const TRemoteFrame call = TRemoteFrame::MakeCall(QStringLiteral("M"), {Variant(QString(100, QLatin1Char('x')))});
    const qint64 size = call.EncodeBody().size();
    // The limit applies to the body alone: a limit equal to the body size passes although the
    // frame is four bytes longer.
    EXPECT_NO_THROW(call.EncodeFrame(size));
    EXPECT_THROW(call.EncodeFrame(size - 1), ERemoteError);

    EXPECT_NO_THROW(TRemoteFrame::CheckLength(2, 10));
    EXPECT_THROW(TRemoteFrame::CheckLength(1, 10), ERemoteError); // no room for version and kind
    EXPECT_THROW(TRemoteFrame::CheckLength(11, 10), ERemoteError);

    // Zero and negative settings mean the default, values in range are kept, and larger ones are
    // cut to the ceiling.
    EXPECT_EQ(TRemoteFrame::EffectiveMaxFrameBytes(0), kDefaultMaxFrameBytes);
    EXPECT_EQ(TRemoteFrame::EffectiveMaxFrameBytes(-1), kDefaultMaxFrameBytes);
    EXPECT_EQ(TRemoteFrame::EffectiveMaxFrameBytes(1000), 1000);
    EXPECT_EQ(TRemoteFrame::EffectiveMaxFrameBytes(kMaxFrameBytesCeiling * 4), kMaxFrameBytesCeiling);
    // Below the ceiling no plain length starts with the TLS handshake byte.
    EXPECT_LT(quint64(kMaxFrameBytesCeiling) >> 24, 0x16u);

    // The result counts as a value too, so 50 arguments make 51: a limit of 51 passes and 49
    // fails.
    const QByteArray many = TRemoteFrame::MakeReply(Variant(), std::vector<Variant>(50)).EncodeBody();
    EXPECT_NO_THROW(TRemoteFrame::DecodeBody(many, 51));
    EXPECT_THROW(TRemoteFrame::DecodeBody(many, 49), ERemoteError);
}

} // namespace
