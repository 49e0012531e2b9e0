// Fuzz entry of the decoders: any input must decode to a value or fail with ERemoteError
// (no crash, no other exception), and whatever decodes must come back unchanged from a
// second round trip. libFuzzer calls LLVMFuzzerTestOneInput; the test driver calls
// RemoteFuzzOne and asserts on its answer.
#include "RemoteFrameFuzzer.h"

#include "platform/remote/RemoteError.h"
#include "platform/remote/RemoteFrame.h"
#include "platform/remote/VariantCodec.h"

#include <cstdlib>

using namespace zafiro::remote;

namespace {

bool SameFrame(const TRemoteFrame& a, const TRemoteFrame& b)
{
    if (a.Kind != b.Kind || a.Method != b.Method || a.Message != b.Message || !a.Result.Identical(b.Result)
        || a.Args.size() != b.Args.size())
        return false;
    for (std::size_t i = 0; i < a.Args.size(); ++i)
        if (!a.Args[i].Identical(b.Args[i]))
            return false;
    return true;
}

} // namespace

bool RemoteFuzzOne(const QByteArray& pInput)
{
    try {
        const auto v = TVariantCodec::Decode(pInput);
        if (!TVariantCodec::Decode(TVariantCodec::Encode(v)).Identical(v))
            return false;
    } catch (const ERemoteError&) {
    } catch (...) {
        return false;
    }
    try {
        const TRemoteFrame f = TRemoteFrame::DecodeBody(pInput, TVariantCodec::kDefaultMaxValues);
        if (!SameFrame(TRemoteFrame::DecodeBody(f.EncodeBody(), TVariantCodec::kDefaultMaxValues), f))
            return false;
    } catch (const ERemoteError&) {
    } catch (...) {
        return false;
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t pSize)
{
    if (!RemoteFuzzOne(QByteArray(reinterpret_cast<const char*>(pData), qsizetype(pSize))))
        std::abort();
    return 0;
}
