// Runs the fuzz entry on generated input, so that the decoders are fuzzed by every test
// run and not only where libFuzzer is available.
#include "RemoteFrameFuzzer.h"
#include "../RemoteTestSupport.h"

#include "platform/remote/RemoteFrame.h"
#include "platform/remote/VariantCodec.h"

#include <gtest/gtest.h>

using namespace zafiro;
using namespace zafiro::remote;
using core::Variant;

namespace {


// Applies one to four random edits and returns the changed copy. The loop also stops once the data
// is empty, as after a truncation at 0, because the next position would be drawn from 0 to -1.
QByteArray Mutate(QByteArray pData, test::TVariantGenerator& pGen)
{
    auto& rnd = pGen.Engine();
    const int edits = pGen.Int(1, 4);
    for (int k = 0; k < edits && !pData.isEmpty(); ++k) {
        // Drawn from the current size each time, since the edit before may have grown or shrunk
        // the data.
        const int at = pGen.Int(0, int(pData.size()) - 1);
        switch (pGen.Int(0, 5)) {
        case 0: pData[at] = char(rnd()); break;
        case 1: pData[at] = char(pData[at] ^ (1 << pGen.Int(0, 7))); break;
        case 2: pData.truncate(at); break;
        case 3: pData.insert(at, char(rnd())); break;
        // Four 0xFF bytes turn a 32-bit length or count they land on into the largest unsigned
        // value, or -1 if signed.
        case 4: pData.insert(at, QByteArray::fromHex("ffffffff")); break;
        default: pData.remove(at, pGen.Int(1, 8)); break;
        }
    }
    return pData;
}

TEST(RemoteFrameFuzz, GeneratedFramesDecodeOrFailCleanly)
{
    // The fixed seed repeats the same sequence, so a failing input number means the same bytes in
    // the next run.
    test::TVariantGenerator gen(0xC0DEC);
    auto& rnd = gen.Engine();
    for (int i = 0; i < 4000; ++i) {
        QByteArray body;
        switch (i % 4) {
        case 0: {
            body = QByteArray(gen.Int(0, 80), Qt::Uninitialized);
            for (char& c : body)
                c = char(rnd());
            // Random bytes alone would start with kProtocolVersion about once in 256 times;
            // patching about half of the bodies lets them get past a version check.
            if (body.size() >= 2 && gen.Int(0, 1)) {
                body[0] = char(kProtocolVersion);
                body[1] = char(gen.Int(1, 3));
            }
            break;
        }
        case 1:
            body = Mutate(TRemoteFrame::MakeCall(gen.RandomText(12), {gen.Random(3), gen.Random(2)}).EncodeBody(), gen);
            break;
        case 2:
            body = Mutate(TRemoteFrame::MakeReply(gen.Random(3), {gen.Random(2)}).EncodeBody(), gen);
            break;
        default:
            body = Mutate(TRemoteFrame::MakeError(gen.RandomText(30)).EncodeBody(), gen);
            break;
        }
        ASSERT_TRUE(RemoteFuzzOne(body)) << "input " << i << ": " << body.toHex().constData();
    }
}

TEST(RemoteFrameFuzz, DecodedFramesSurviveASecondRoundTrip)
{
    test::TVariantGenerator gen(77);
    for (int i = 0; i < 300; ++i) {
        const TRemoteFrame call = TRemoteFrame::MakeCall(gen.RandomText(20), {gen.Random(4), gen.Random(4), gen.Random(1)});
        // Nothing is mutated here, so a refusal by DecodeBody is itself a failure: the exception
        // would leave the test body.
        const TRemoteFrame back = TRemoteFrame::DecodeBody(call.EncodeBody(), TVariantCodec::kDefaultMaxValues);
        ASSERT_EQ(back.Kind, TFrameKind::Call);
        ASSERT_EQ(back.Method, call.Method);
        // Must stop the test on a mismatch, because the loop indexes back.Args by the size of
        // call.Args.
        ASSERT_EQ(back.Args.size(), call.Args.size());
        for (std::size_t k = 0; k < call.Args.size(); ++k)
            ASSERT_TRUE(back.Args[k].Identical(call.Args[k]));
    }
}

} // namespace
