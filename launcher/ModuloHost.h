#pragma once
// The module as zafiro-host sees it: a library opened with dlopen and its exports, found
// with dlsym. Only the nine exports are known here; nothing of the module is linked.
#include <QString>
#include <cstdint>

class TModuloHost {
public:
    using TCargarW = uint32_t (*)(int32_t, const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                  const char16_t*, const char16_t*, const char16_t*);
    using TDescargar = void (*)();

    // core::Exception with dlerror's text when the library or an export is missing.
    explicit TModuloHost(const QString& pStRuta);
    ~TModuloHost();
    TModuloHost(const TModuloHost&) = delete;
    TModuloHost& operator=(const TModuloHost&) = delete;

    TCargarW ZOpLoadDllW = nullptr;
    TDescargar ZOpUnLoadDll = nullptr;
    void* Simbolo(const char* pNombre) const; // nullptr when absent

    // libZNmCtpli.so beside the executable (../lib), else the loader's search path.
    static QString RutaPorOmision();

private:
    void* FManejador = nullptr;
};
