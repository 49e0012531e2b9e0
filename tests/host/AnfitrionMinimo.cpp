// A host that knows nothing of the module but its exports: it makes a QApplication,
// opens the library, loads it with the W form, shows the window a moment and unloads.
// Arguments: library, server, user, company; the password comes from ZAFIRO_PRUEBA_CLAVE.
// Prints "HANDLE <n> VISIBLE <0|1> TITULO <caption>" and then "DESCARGADO".
#include "tests/host/AnfitrionCarga.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    QApplication app(argc, argv);
    const TModuloCargado m = CargarModulo(argv[1], QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                          QString::fromLocal8Bit(argv[4]));
    if (m.InFallo)
        return m.InFallo;
    const uint32_t ventana = m.InVentana;
    QWidget* forma = m.Forma;
    if (forma)
        forma->show();
    // Looked at while the loop runs: quitting closes the windows.
    bool visible = false;
    QTimer::singleShot(300, &app, [&] {
        visible = forma && forma->isVisible();
        app.quit();
    });
    app.exec();
    std::printf("HANDLE %u VISIBLE %d TITULO %s\n", ventana, visible ? 1 : 0, forma ? forma->windowTitle().toUtf8().constData() : "");
    m.Descargar();
    std::printf("DESCARGADO\n");
    std::fflush(stdout);
    return 0;
}
