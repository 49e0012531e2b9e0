// zafiro-host: the host launcher of the pre-settlement module.
#include "launcher/CapturaHost.h"
#include "launcher/ClaveHost.h"
#include "launcher/DemoHost.h"
#include "launcher/LoteHost.h"
#include "launcher/ModuloHost.h"
#include "launcher/OpcionesHost.h"
#include "launcher/OpcionesLote.h"
#include "launcher/RegistroHost.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Settings.h"
#include "platform/ui/Application.h"
#include "server/InProcess.h"

#include <QApplication>
#include <QTextStream>
#include <QWidget>
#include <cstdio>
#include <memory>

namespace {

// Platform exceptions carry their text as a QString in Message(); for the others what() is decoded
// as UTF-8.
QString MensajeDe(const std::exception& e)
{
    const auto* propia = dynamic_cast<const zafiro::core::Exception*>(&e);
    return propia ? propia->Message() : QString::fromUtf8(e.what());
}

// A platform named in QT_QPA_PLATFORM counts as a display, so a choice such as "offscreen" is
// respected and needs no X11 or Wayland session.
bool HayPantalla()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// The pointer leads into the string's own buffer: the string must outlive its use and not change
// meanwhile. That is why main keeps each argument in a named variable instead of passing the
// result of Valor directly.
const char16_t* W(const QString& pStTexto)
{
    return reinterpret_cast<const char16_t*>(pStTexto.utf16());
}

} // namespace

int main(int argc, char** argv)
{
    QTextStream salida(stdout);
    QTextStream errores(stderr);
    QStringList argumentos;
    for (int i = 1; i < argc; ++i)
        argumentos << QString::fromLocal8Bit(argv[i]);

    TOpcionesHost opciones;
    try {
        opciones = TOpcionesHost::Parsear(argumentos);
    } catch (const std::exception& e) {
        errores << "zafiro-host: " << MensajeDe(e) << '\n';
        return 2;
    }
    if (opciones.Activa("help")) {
        salida << TOpcionesHost::Ayuda();
        return 0;
    }
    const bool lote = opciones.Activa("batch");
    // A failure before the run is "could not start" for a batch job.
    const int fallo = lote ? kLoteSinIniciar : 1;
    TOpcionesLote opcionesLote;
    try {
        // Checked before anything connects: a refused job changes nothing.
        RevisarEmpresa(opciones);
        if (lote)
            opcionesLote = LeerOpcionesLote(opciones);
        else if (opciones.Activa("simular") || opciones.Activa("ventana"))
            throw zafiro::core::Exception(QStringLiteral("--simular y --ventana van con --batch."));
    } catch (const std::exception& e) {
        errores << "zafiro-host: " << MensajeDe(e) << '\n';
        return fallo;
    }
    if (lote) {
        // Nobody looks at the window of a batch job; --ventana stands in for a person who
        // does, offscreen when there is no display.
        if (!HayPantalla())
            qputenv("QT_QPA_PLATFORM", "offscreen");
    } else if (!HayPantalla()) {
        errores << "zafiro-host: la ventana de Preliquidación de Tiempos necesita una pantalla y aquí no hay ninguna "
                   "(DISPLAY y WAYLAND_DISPLAY están vacías).\n";
        return 2;
    }

    if (lote || opciones.Activa("demo"))
        DesviarRegistroHost(zafiro::core::SettingsFile(QString::fromLatin1(kArchivoRegistroHost)));
    QApplication aplicacionQt(argc, argv);
    QApplication::setApplicationName(QStringLiteral("zafiro-host"));
    zafiro::ui::TApplication aplicacion;
    aplicacion.SetTitle(QStringLiteral("Zafiro"));
    // The module asks for its server's classes by their identifiers; Clases.ini or the
    // demo says where they are.
    zafiro::server::RegisterServerClasses();

    QString usuario = opciones.Valor("user");
    QString clave;
    QString servidor = opciones.Valor("server");
    try {
        QString archivoDemo;
        if (opciones.Activa("demo")) {
            archivoDemo = PrepararDemo(salida).StArchivoClave;
            if (!opciones.Activa("user"))
                usuario = QString::fromLatin1(kUsuarioDemo);
        }
        if (usuario.isEmpty())
            throw zafiro::core::Exception(QStringLiteral("Falta el usuario: --user (o --demo)."));
        clave = LeerClaveHost(opciones, archivoDemo);
    } catch (const std::exception& e) {
        errores << "zafiro-host: " << MensajeDe(e) << '\n';
        return fallo;
    }

    const QString ruta = opciones.Activa("module") ? opciones.Valor("module") : TModuloHost::RutaPorOmision();
    // Made before the load, so that the load's own dialogs (a refused login) are printed
    // and answered instead of waiting for a person.
    std::unique_ptr<TLoteHost> trabajo = lote ? std::make_unique<TLoteHost>(opcionesLote, salida) : nullptr;
    int codigo = 0;
    try {
        TModuloHost modulo(ruta);
        const QString protocolo = opciones.Valor("protocol");
        const QString alias = opciones.Valor("alias");
        const QString empresa = opciones.Valor("company");
        const QString parametros = opciones.Valor("params");
        const QString version = opciones.Valor("version");
        try {
            const uint32_t ventana = modulo.ZOpLoadDllW(0, W(protocolo), W(alias), W(servidor), W(usuario), W(clave), W(empresa),
                                                        W(parametros), W(version));
            clave.fill(QLatin1Char(' '));
            QWidget* forma = QWidget::find(WId(ventana));
            if (!forma)
                throw zafiro::core::Exception(QStringLiteral("El módulo no devolvió una ventana."));
            if (!trabajo) {
                forma->show();
                if (opciones.Activa("screenshot"))
                    ProgramarCaptura(forma, opciones.Valor("screenshot"));
                codigo = aplicacionQt.exec();
            } else if (const QString motivo = trabajo->MotivoSinIniciar(); !motivo.isEmpty()) {
                codigo = trabajo->SinIniciar(motivo);
            } else {
                if (opcionesLote.BoVentana)
                    forma->show();
                codigo = trabajo->Correr(*forma);
                if (opciones.Activa("screenshot"))
                    GuardarCaptura(forma, opciones.Valor("screenshot"));
            }
        } catch (...) {
            modulo.ZOpUnLoadDll();
            throw;
        }
        modulo.ZOpUnLoadDll();
    } catch (const std::exception& e) {
        errores << "zafiro-host: " << MensajeDe(e) << '\n';
        if (trabajo)
            return trabajo->SinIniciar(MensajeDe(e));
        return fallo;
    }
    return codigo;
}
