#pragma once
// The platform's wide string, as text crosses the plain form of the host interface: a
// pointer to UTF-16 characters, preceded by a 32-bit length in bytes and followed by a
// null character. The pointer is what travels; the length sits just before it.
//
// Strings are allocated and freed only by these functions of libzafiro-platform.so, so
// that a host and a module built apart share one allocator. A null pointer is the empty
// string. Thread: any.
#include <QString>
#include <cstdint>

extern "C" {

using TWideString = char16_t*;

// A new string holding pInLength characters of pText (pText may be null when pInLength
// is 0); null when memory runs out.
TWideString ZfSysAllocStringLen(const char16_t* pText, uint32_t pInLength);
// A new string holding the null-terminated pText (null gives an empty string).
TWideString ZfSysAllocString(const char16_t* pText);
// Frees a string made by the functions above; null is ignored.
void ZfSysFreeString(TWideString pString);
// Characters of the string (its byte length / 2); 0 for null.
uint32_t ZfSysStringLen(const char16_t* pString);

}

namespace zafiro::core {

QString FromWideString(const char16_t* pString);
// A new wide string that the receiver owns (free with ZfSysFreeString).
TWideString ToWideString(const QString& pStText);

} // namespace zafiro::core
