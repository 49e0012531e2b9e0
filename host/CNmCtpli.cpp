/*
 * Turns a host's C calls into a running module: both load forms convert their texts to a
 * TSesionHost and pass it to Cargar, which fills the session globals, has the module objects
 * created and returns the main form's handle. The globals are filled before the objects exist, so
 * that code run during creation can already read them. Unloading frees the objects first and the
 * application object last. The identity functions only hand out constants and touch none of this
 * state.
 */
#include "host/CNmCtpli.h"

#include "contracts/GlobalesSesion.h"
#include "host/ObjetosModulo.h"
#include "host/ParametrosHost.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"
#include "process/UNmCtpli.h"

#include <QApplication>

using namespace zafiro::suite;

namespace {

// Both load exports fill this by position, and the fields share one type, so a changed order still
// compiles and silently mixes up the session's values.
struct TSesionHost {
    QString StProtocolo, StAlias, StServidor, StUsuario, StClave, StEmpresa, StParametros, StVersion;
};

uint32_t Cargar(const TSesionHost& pSesion)
{
    // The cast is also null for a plain QCoreApplication, so a host without widget support is
    // refused before any global changes.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw zafiro::core::Exception(QStringLiteral("El anfitrión debe crear la QApplication antes de cargar el módulo."));
    gStParSrv = pSesion.StServidor;
    gStParUsu = pSesion.StUsuario;
    gStParPas = pSesion.StClave;
    gStParEmp = pSesion.StEmpresa;
    gStParHpv = pSesion.StParametros;
    gStAliasCnx = pSesion.StAlias;
    // Works in place on the text just copied into gStParHpv: for a non-blank text that global then
    // holds only the AND entry, if there is one, and gSlParams the others.
    AnalizarParametros(gStParHpv, gSlParams);
    gStProtocolo = pSesion.StProtocolo;
    gStServerGUID = QString::fromUtf16(IdentidadesNmCtpli::kServerGUID);
    gStServerName = QString::fromUtf16(IdentidadesNmCtpli::kServerName);
    gStServerGUIDNet = QString::fromUtf16(IdentidadesNmCtpli::kServerGUIDNet);
    gStServerNameNet = QString::fromUtf16(IdentidadesNmCtpli::kServerNameNet);
    gStPublicKeyToken = QString::fromUtf16(IdentidadesNmCtpli::kPublicKeyToken);
    DividirVersion(pSesion.StVersion, gStVersionCliente, gStFechaCliente);
    // A host that made only a QApplication gets the application object here.
    (void)zafiro::ui::Application();
    CrearObjetosModulo();
    // An empty creator, or one that returns null, is skipped without an exception, so a missing
    // form shows up only here.
    if (!FrmPrincipal)
        throw zafiro::core::Exception(QStringLiteral("No se creó la forma principal del módulo."));
    return FrmPrincipal->Handle();
}

QString Texto(const char16_t* pStTexto)
{
    return pStTexto ? QString::fromUtf16(pStTexto) : QString();
}

void Copiar(TWideString* pSalida, const char16_t* pStValor)
{
    if (pSalida)
        *pSalida = ZfSysAllocString(pStValor);
}

} // namespace

extern "C" {

uint32_t ZOpLoadDll(int32_t, TWideString pStProtocolo, TWideString pStAlias, TWideString pStServidor, TWideString pStUsuario,
                    TWideString pStClave, TWideString pStEmpresa, TWideString pStParametros, TWideString pStVersion)
{
    using zafiro::core::FromWideString;
    return Cargar({FromWideString(pStProtocolo), FromWideString(pStAlias), FromWideString(pStServidor), FromWideString(pStUsuario),
                   FromWideString(pStClave), FromWideString(pStEmpresa), FromWideString(pStParametros), FromWideString(pStVersion)});
}

uint32_t ZOpLoadDllW(int32_t, const char16_t* pStProtocolo, const char16_t* pStAlias, const char16_t* pStServidor,
                     const char16_t* pStUsuario, const char16_t* pStClave, const char16_t* pStEmpresa, const char16_t* pStParametros,
                     const char16_t* pStVersion)
{
    return Cargar({Texto(pStProtocolo), Texto(pStAlias), Texto(pStServidor), Texto(pStUsuario), Texto(pStClave), Texto(pStEmpresa),
                   Texto(pStParametros), Texto(pStVersion)});
}

void ZOpUnLoadDll()
{
    // The objects go first because they are released through the application object. One that the
    // host made itself is left standing.
    LiberarObjetosModulo();
    if (zafiro::ui::ApplicationCreatedOnDemand())
        zafiro::ui::ReleaseOnDemandApplication();
}

void getServerGuidNet(TWideString* pSalida)
{
    Copiar(pSalida, IdentidadesNmCtpli::kServerGUIDNet);
}

void getServerNameNet(TWideString* pSalida)
{
    Copiar(pSalida, IdentidadesNmCtpli::kServerNameNet);
}

void getServerPublicT(TWideString* pSalida)
{
    Copiar(pSalida, IdentidadesNmCtpli::kPublicKeyToken);
}

void getServerGuidNetW(const char16_t** pSalida)
{
    if (pSalida)
        *pSalida = IdentidadesNmCtpli::kServerGUIDNet;
}

void getServerNameNetW(const char16_t** pSalida)
{
    if (pSalida)
        *pSalida = IdentidadesNmCtpli::kServerNameNet;
}

void getServerPublicTW(const char16_t** pSalida)
{
    if (pSalida)
        *pSalida = IdentidadesNmCtpli::kPublicKeyToken;
}

}
