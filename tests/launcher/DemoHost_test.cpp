// zafiro-host --demo as a process without a display: the demo database it creates is its
// owner's alone, and batch mode's terminal carries the clerk's output only (the in-process
// server's log and Qt's platform notes go to zafiro-host.log in the settings folder).
#include "launcher/RegistroHost.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

unsigned Modo(const QString& pStArchivo)
{
    struct stat st {};
    if (::stat(QFile::encodeName(pStArchivo).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

class DemoHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FHome.WriteFile(QStringLiteral("zafiro.ini"), QByteArrayLiteral("[Proceso]\nIntervaloSondeoMs=200\nPausaSondeoMs=5\n"));
    }
    // A batch run of the demo's period; Qt's note on a missing XDG_RUNTIME_DIR is one of
    // those that must not reach the terminal.
    int Correr()
    {
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR", "QT_LOGGING_RULES"})
            entorno.remove(QString::fromLatin1(v));
        entorno.insert(QStringLiteral("ZAFIRO_HOME"), FHome.Path());
        QProcess p;
        p.setProcessEnvironment(entorno);
        p.start(zafiro::test::BinaryDir() + QStringLiteral("/bin/zafiro-host"),
                {QStringLiteral("--demo"), QStringLiteral("--batch"), QStringLiteral("--salida"), FHome.Path() + QStringLiteral("/reporte")});
        EXPECT_TRUE(p.waitForFinished(240000));
        FSalida = QString::fromUtf8(p.readAllStandardOutput());
        FErrores = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    }
    QString Archivo(const char* pChNombre) const { return FHome.Path() + QLatin1Char('/') + QLatin1String(pChNombre); }

    zafiro::test::ScopedSettingsHome FHome;
    QString FSalida;
    QString FErrores;
};

TEST_F(DemoHostTest, TheDemoDatabaseIsTheOwnersAlone)
{
    const int codigo = Correr();
    ASSERT_TRUE(codigo == 0 || codigo == 1) << (FSalida + FErrores).toStdString();
    EXPECT_EQ(Modo(Archivo("demo.db")), 0600u);
    EXPECT_EQ(Modo(Archivo("demo.clave")), 0600u);
    // One made by an older version, readable by everybody, is made private at the next start.
    ASSERT_TRUE(QFile::setPermissions(Archivo("demo.db"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                             | QFileDevice::ReadOther));
    Correr();
    EXPECT_EQ(Modo(Archivo("demo.db")), 0600u);
}

TEST_F(DemoHostTest, BatchModesTerminalCarriesTheClerksOutputOnly)
{
    const int codigo = Correr();
    ASSERT_TRUE(codigo == 0 || codigo == 1) << (FSalida + FErrores).toStdString();
    EXPECT_TRUE(FSalida.contains(QStringLiteral("Resultado: "))) << FSalida.toStdString();
    EXPECT_TRUE(FErrores.isEmpty()) << FErrores.toStdString();
    for (const char* nota : {"zafiro.server", "Session ", "QStandardPaths", "plugin"})
        EXPECT_FALSE(FSalida.contains(QLatin1String(nota))) << nota;
    QFile registro(Archivo(kArchivoRegistroHost));
    ASSERT_TRUE(registro.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(registro.readAll());
    EXPECT_TRUE(texto.contains(QStringLiteral(" info zafiro.server: Session 1 started by DEMO"))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("QStandardPaths"))) << texto.toStdString();
    EXPECT_EQ(Modo(registro.fileName()), 0600u);
}

} // namespace
