/*
 * Loads the module library and resolves its two required exports in the constructor, so an object
 * that exists has both function pointers set. Other exports are looked up on demand through the
 * same handle and may come back null.
 */
#include "launcher/ModuloHost.h"

#include "platform/core/Exceptions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <dlfcn.h>

TModuloHost::TModuloHost(const QString& pStRuta)
{
    // RTLD_NOW makes a library with unresolved functions fail here, where dlerror can explain it,
    // and not at a later call.
    FManejador = ::dlopen(QFile::encodeName(pStRuta).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FManejador)
        throw zafiro::core::Exception(QStringLiteral("No se pudo cargar el módulo %1: %2").arg(pStRuta, QString::fromLocal8Bit(::dlerror())));
    ZOpLoadDllW = reinterpret_cast<TCargarW>(Simbolo("ZOpLoadDllW"));
    ZOpUnLoadDll = reinterpret_cast<TDescargar>(Simbolo("ZOpUnLoadDll"));
    if (!ZOpLoadDllW || !ZOpUnLoadDll)
        throw zafiro::core::Exception(QStringLiteral("El módulo %1 no exporta ZOpLoadDllW y ZOpUnLoadDll.").arg(pStRuta));
}

TModuloHost::~TModuloHost()
{
    // Not closed: Qt keeps the module's meta objects registered until the process ends.
}

void* TModuloHost::Simbolo(const char* pNombre) const
{
    return FManejador ? ::dlsym(FManejador, pNombre) : nullptr;
}

QString TModuloHost::RutaPorOmision()
{
    const QString junto = QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/libZNmCtpli.so");
    return QFileInfo::exists(junto) ? QFileInfo(junto).canonicalFilePath() : QStringLiteral("libZNmCtpli.so");
}
