/*
 * Allocates, measures and frees length-prefixed UTF-16 strings and converts them to and from
 * QString. Callers hold a pointer to the characters, four bytes into the malloc block, so freeing
 * and measuring must step back to the prefix.
 */
#include "platform/core/WideString.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

char* Bloque(TWideString pString)
{
    return reinterpret_cast<char*>(pString) - sizeof(uint32_t);
}

} // namespace

extern "C" {

TWideString ZfSysAllocStringLen(const char16_t* pText, uint32_t pInLength)
{
    // Keeps the byte length and the whole block size within 32 bits.
    if (pInLength > (std::numeric_limits<uint32_t>::max() - 8) / 2)
        return nullptr;
    const size_t bytes = size_t(pInLength) * sizeof(char16_t);
    // Prefix, characters and terminator: three characters take 4 + 6 + 2 = 12 bytes.
    char* bloque = static_cast<char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(char16_t)));
    if (!bloque)
        return nullptr;
    const uint32_t largo = uint32_t(bytes);
    std::memcpy(bloque, &largo, sizeof largo);
    auto* texto = reinterpret_cast<char16_t*>(bloque + sizeof(uint32_t));
    if (pText && bytes)
        std::memcpy(texto, pText, bytes);
    else if (bytes)
        std::memset(texto, 0, bytes);
    // The terminator is not counted in the prefix.
    texto[pInLength] = u'\0';
    return texto;
}

TWideString ZfSysAllocString(const char16_t* pText)
{
    uint32_t n = 0;
    // Null text leaves n at 0 and still yields an allocated empty string.
    while (pText && pText[n])
        ++n;
    return ZfSysAllocStringLen(pText, n);
}

void ZfSysFreeString(TWideString pString)
{
    if (pString)
        std::free(Bloque(pString));
}

uint32_t ZfSysStringLen(const char16_t* pString)
{
    if (!pString)
        return 0;
    uint32_t bytes = 0;
    std::memcpy(&bytes, reinterpret_cast<const char*>(pString) - sizeof(uint32_t), sizeof bytes);
    return bytes / 2;
}

}

namespace zafiro::core {

QString FromWideString(const char16_t* pString)
{
    // Passing the length preserves embedded null characters.
    return pString ? QString::fromUtf16(pString, qsizetype(ZfSysStringLen(pString))) : QString();
}

TWideString ToWideString(const QString& pStText)
{
    return ZfSysAllocStringLen(reinterpret_cast<const char16_t*>(pStText.utf16()), uint32_t(pStText.size()));
}

} // namespace zafiro::core
