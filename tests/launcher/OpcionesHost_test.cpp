// zafiro-host's options, and the launcher itself run as a process.
#include "launcher/OpcionesHost.h"
#include "platform/core/Exceptions.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

TEST(OpcionesHost, ValuesSwitchesAndDefaults)
{
    // Covers both ways to give a value, as the next argument and after an equals sign. The quotes
    // inside the params text belong to the value and must come through untouched.
    const TOpcionesHost o = TOpcionesHost::Parsear({QStringLiteral("--user"), QStringLiteral("ANA"), QStringLiteral("--company=2"),
                                                    QStringLiteral("--demo"), QStringLiteral("--params"), QStringLiteral("P1 \"AND X\"")});
    EXPECT_EQ(o.Valor("user"), QStringLiteral("ANA"));
    EXPECT_EQ(o.Valor("company"), QStringLiteral("2"));
    EXPECT_EQ(o.Valor("params"), QStringLiteral("P1 \"AND X\""));
    EXPECT_TRUE(o.Activa("demo"));
    EXPECT_FALSE(o.Activa("help"));
    // Options that were not given: protocol has a default of its own, while server comes back
    // empty.
    EXPECT_EQ(o.Valor("protocol"), QStringLiteral("DCOM"));
    EXPECT_EQ(o.Valor("server"), QString());
}

TEST(OpcionesHost, RefusalsNameTheOption)
{
    const std::pair<QStringList, const char*> casos[] = {
        {{QStringLiteral("--password"), QStringLiteral("x")}, "--password"},
        {{QStringLiteral("--user")}, "--user"},
        {{QStringLiteral("--demo=1")}, "--demo"},
        {{QStringLiteral("ANA")}, "ANA"},
    };
    for (const auto& [args, nombre] : casos) {
        try {
            (void)TOpcionesHost::Parsear(args);
            ADD_FAILURE() << nombre;
        } catch (const zafiro::core::Exception& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(nombre))) << e.Message().toStdString();
        }
    }
    // Every option is in the help, batch mode's new ones and its exit statuses too.
    for (const TOpcionHost& o : OpcionesHost())
        EXPECT_TRUE(TOpcionesHost::Ayuda().contains(QStringLiteral("--") + QLatin1String(o.Nombre)));
    for (const char* o : {"--simular", "--ventana", "--salida", "--medir"})
        EXPECT_TRUE(TOpcionesHost::Ayuda().contains(QLatin1String(o))) << o;
    EXPECT_TRUE(TOpcionesHost::Ayuda().contains(QStringLiteral("3 se interrumpió")));
    EXPECT_TRUE(TOpcionesHost::Parsear({QStringLiteral("-h")}).Activa("help"));
}

// Runs the launcher as a child process. Nothing is added to the arguments or the environment, so
// each test passes all that its run needs.
class ZafiroHostTest : public ::testing::Test {
protected:
    // pInEspera is in milliseconds, two minutes by default. The captured output is replaced on
    // each call.
    int Correr(const QStringList& pArgs, QProcessEnvironment pEntorno, int pInEspera = 120000)
    {
        FProceso.setProcessEnvironment(pEntorno);
        FProceso.start(zafiro::test::BinaryDir() + QStringLiteral("/bin/zafiro-host"), pArgs);
        EXPECT_TRUE(FProceso.waitForFinished(pInEspera));
        FSalida = QString::fromUtf8(FProceso.readAllStandardOutput());
        FErrores = QString::fromUtf8(FProceso.readAllStandardError());
        return FProceso.exitCode();
    }
    QProcess FProceso;
    QString FSalida;
    QString FErrores;
};

TEST_F(ZafiroHostTest, WithoutADisplayItSaysSo)
{
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, since an offscreen setting inherited from the test run would let
    // the window open without a display.
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        entorno.remove(QString::fromLatin1(v));
    EXPECT_EQ(Correr({QStringLiteral("--demo")}, entorno), 2);
    EXPECT_TRUE(FErrores.contains(QStringLiteral("necesita una pantalla"))) << FErrores.toStdString();
    // The environment that gave 2 a moment ago gives 0 here: the help must not depend on a
    // display.
    EXPECT_EQ(Correr({QStringLiteral("--help")}, entorno), 0);
    EXPECT_TRUE(FSalida.contains(QStringLiteral("--password-file")));
    // A password on the command line is refused, and the check below makes sure the error text
    // does not repeat it.
    EXPECT_EQ(Correr({QStringLiteral("--password"), QStringLiteral("secreta")}, entorno), 2);
    EXPECT_FALSE(FErrores.contains(QStringLiteral("secreta")));
}

TEST_F(ZafiroHostTest, TheDemoSeedsItsDatabaseLogsInAndDrawsTheListedWindow)
{
    // A fresh folder, so the first start finds no database and has to create one; both starts
    // share it.
    zafiro::test::ScopedSettingsHome home;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("ZAFIRO_HOME"), home.Path());
    // Qt's offscreen platform draws without a display server, which is enough to take the
    // screenshot.
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString imagen = home.Path() + QStringLiteral("/ventana.png");
    ASSERT_EQ(Correr({QStringLiteral("--demo"), QStringLiteral("--screenshot"), imagen}, entorno), 0) << FErrores.toStdString();
    EXPECT_TRUE(FSalida.contains(QStringLiteral("Base de demostración creada"))) << FSalida.toStdString();
    EXPECT_TRUE(QFile::exists(home.Path() + QStringLiteral("/demo.db")));
    // The mask keeps only the read bits of group and others; 0 means that neither is set.
    EXPECT_EQ(QFile::permissions(home.Path() + QStringLiteral("/demo.clave")) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    const QImage png(imagen);
    // A missing or unreadable image would load as null, with size 0 by 0, so this also proves that
    // the file was written.
    EXPECT_EQ(png.size(), QSize(1366, 730));
    // A second start finds the database and its password.
    ASSERT_EQ(Correr({QStringLiteral("--demo"), QStringLiteral("--screenshot"), imagen}, entorno), 0) << FErrores.toStdString();
    // FSalida holds only the second run's output, so the absent message shows that the existing
    // database was used.
    EXPECT_FALSE(FSalida.contains(QStringLiteral("Base de demostración creada")));
}

} // namespace
