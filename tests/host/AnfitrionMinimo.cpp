// A host that knows nothing of the module but its exports: it makes a QApplication,
// opens the library, loads it with the W form, shows the window a moment and unloads.
// Arguments: library, server, user, company; the password comes from ZAFIRO_PRUEBA_CLAVE.
// Prints "HANDLE <n> VISIBLE <0|1> TITULO <caption>" and then "DESCARGADO".
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <cstdio>
#include <dlfcn.h>

using TCargarW = uint32_t (*)(int32_t, const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                              const char16_t*, const char16_t*, const char16_t*);
using TDescargar = void (*)();

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    QApplication app(argc, argv);
    void* modulo = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!modulo) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 3;
    }
    auto cargar = reinterpret_cast<TCargarW>(dlsym(modulo, "ZOpLoadDllW"));
    auto descargar = reinterpret_cast<TDescargar>(dlsym(modulo, "ZOpUnLoadDll"));
    if (!cargar || !descargar)
        return 4;
    const QString servidor = QString::fromLocal8Bit(argv[2]);
    const QString usuario = QString::fromLocal8Bit(argv[3]);
    const QString empresa = QString::fromLocal8Bit(argv[4]);
    const QString clave = qEnvironmentVariable("ZAFIRO_PRUEBA_CLAVE");
    const auto w = [](const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); };
    const QString dcom = QStringLiteral("DCOM");
    const QString version = QStringLiteral("7.1;2023-06-21");
    const uint32_t ventana = cargar(0, w(dcom), nullptr, w(servidor), w(usuario), w(clave), w(empresa), nullptr, w(version));
    QWidget* forma = QWidget::find(WId(ventana));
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
    descargar();
    std::printf("DESCARGADO\n");
    std::fflush(stdout);
    return 0;
}
