#pragma once
#include <QByteArray>
#include <cstddef>
#include <cstdint>

// True when pInput decodes cleanly or is refused with ERemoteError, and what decodes
// survives a second round trip unchanged.
bool RemoteFuzzOne(const QByteArray& pInput);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t pSize);
