#pragma once
// What a foreign host knows of the module: its library, ZOpLoadDllW and ZOpUnLoadDll.
// Loads it with the W form for a server, user and company (the password from
// ZAFIRO_PRUEBA_CLAVE) and finds the window whose handle the load returned.
#include <QString>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>

using TCargarW = uint32_t (*)(int32_t, const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                              const char16_t*, const char16_t*, const char16_t*);
using TDescargar = void (*)();

struct TModuloCargado {
    int InFallo = 0;          // 0, or the host's exit code: 3 no library, 4 no exports
    uint32_t InVentana = 0;   // what the load returned
    QWidget* Forma = nullptr; // the window of that handle, or null
    TDescargar Descargar = nullptr;
};

inline TModuloCargado CargarModulo(const char* pChLibreria, const QString& pStServidor, const QString& pStUsuario,
                                   const QString& pStEmpresa)
{
    TModuloCargado m;
    void* modulo = dlopen(pChLibreria, RTLD_NOW | RTLD_LOCAL);
    if (!modulo) {
        std::fprintf(stderr, "%s\n", dlerror());
        m.InFallo = 3;
        return m;
    }
    auto cargar = reinterpret_cast<TCargarW>(dlsym(modulo, "ZOpLoadDllW"));
    m.Descargar = reinterpret_cast<TDescargar>(dlsym(modulo, "ZOpUnLoadDll"));
    if (!cargar || !m.Descargar) {
        m.InFallo = 4;
        return m;
    }
    const QString clave = qEnvironmentVariable("ZAFIRO_PRUEBA_CLAVE");
    const auto w = [](const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); };
    const QString dcom = QStringLiteral("DCOM");
    const QString version = QStringLiteral("7.1;2023-06-21");
    m.InVentana = cargar(0, w(dcom), nullptr, w(pStServidor), w(pStUsuario), w(clave), w(pStEmpresa), nullptr, w(version));
    m.Forma = QWidget::find(WId(m.InVentana));
    return m;
}
