// libFuzzer entry: any input must decode to a value or fail with ERemoteError, and
// whatever decodes must survive a second round trip unchanged.
#include "platform/remote/RemoteError.h"
#include "platform/remote/RemoteFrame.h"
#include "platform/remote/VariantCodec.h"

#include <cstdlib>

using namespace zafiro::remote;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t pSize)
{
    const QByteArray input(reinterpret_cast<const char*>(pData), qsizetype(pSize));
    try {
        const auto v = TVariantCodec::Decode(input);
        if (!TVariantCodec::Decode(TVariantCodec::Encode(v)).Identical(v))
            std::abort();
    } catch (const ERemoteError&) {
    }
    try {
        const TRemoteFrame f = TRemoteFrame::DecodeBody(input, TVariantCodec::kDefaultMaxValues);
        (void)TRemoteFrame::DecodeBody(f.EncodeBody(), TVariantCodec::kDefaultMaxValues);
    } catch (const ERemoteError&) {
    }
    return 0;
}
