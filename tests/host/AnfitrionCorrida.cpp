// A host that knows the module by its exports and the platform's dialog service: it loads
// the module, lists the period through the window's own buttons, presses Accept, and at
// one stage of the run unloads the module from an event of its own, as a host that is
// shutting down would. Arguments: library, stage (recorrido | hilo | espera | cierre),
// server, user, company; the password comes from ZAFIRO_PRUEBA_CLAVE. Prints
// "DESCARGADO <stage>" when it unloaded and "FIN" when its event loop ended.
#include "contracts/QbeConsulta.h"
#include "tests/host/AnfitrionCarga.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogRecorder.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <cstdio>

namespace {

// The item count the information window shows ("12 de 30": 12; it may lag behind the walk
// by a frame), or -1 while the window is not shown.
int ItemDeLaVentanaDeInformacion()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Información del Proceso")) {
            auto* item = w->findChild<QLabel*>(QStringLiteral("LItemActual"));
            return item ? item->text().section(QLatin1Char(' '), 0, 0).toInt() : 0;
        }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    QApplication app(argc, argv);
    zafiro::ui::TApplication aplicacion;
    zafiro::ui::TRecordingDialogs cajas;
    const QString etapa = QString::fromLocal8Bit(argv[2]);
    const TModuloCargado m = CargarModulo(argv[1], QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]),
                                          QString::fromLocal8Bit(argv[5]));
    if (m.InFallo)
        return m.InFallo;
    const TDescargar descargar = m.Descargar;
    QWidget* forma = m.Forma;
    if (!forma)
        return 5;
    forma->show();

    bool descargado = false;
    const auto descargarEn = [&](const char* pEtapa) {
        if (descargado)
            return;
        descargado = true;
        descargar();
        std::printf("DESCARGADO %s\n", pEtapa);
        std::fflush(stdout);
        app.quit();
    };
    bool entregado = false;
    cajas->SetObserver([&](const zafiro::ui::TDialogEntry& d) {
        std::printf("MENSAJE %s\n", d.StText.left(d.StText.indexOf(QLatin1Char('\n'))).toUtf8().constData());
        if (d.StText.startsWith(QStringLiteral("Podrá consultar")))
            entregado = true;
        if (etapa == u"cierre" && d.StText.startsWith(QStringLiteral("Proceso terminado")))
            descargarEn("cierre");
    });
    // Batches of ten: the first thread starts as the walk reaches employee 11, and the
    // walk goes on to employee 30 before the last one starts.
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        const int item = ItemDeLaVentanaDeInformacion();
        if ((etapa == u"recorrido" && item >= 0 && item <= 10) || (etapa == u"hilo" && item >= 12) || (etapa == u"espera" && entregado))
            descargarEn(etapa.toUtf8().constData());
    });
    vigia.start(0);
    QTimer::singleShot(0, &app, [&] {
        {
            zafiro::suite::TDialogoQbeGuard todos([](zafiro::suite::TQbeCondiciones&, QWidget*) { return true; });
            forma->findChild<QPushButton*>(QStringLiteral("ZFDBQbe1"))->click();
        }
        // The run, with this host's events inside it; the window may be gone afterwards.
        forma->findChild<QPushButton*>(QStringLiteral("BitBtnAcepta"))->click();
        if (!descargado) {
            descargar();
            std::printf("SIN DESCARGA EN LA CORRIDA\n");
            app.quit();
        }
    });
    app.exec();
    std::printf("FIN\n");
    std::fflush(stdout);
    return 0;
}
