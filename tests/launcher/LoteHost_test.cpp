// Batch mode of zafiro-host, run as a process without a display on a small demo database.
#include "server/Schema.h"
#include "server/SeedDemo.h"
#include "server/ServerDb.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlQuery>
#include <gtest/gtest.h>

namespace {

// Prepares a settings home with the database, its password and zafiro.ini, then runs the host on
// it as a child process. The two sides share only that folder, the arguments, the exit code and
// the output.
class LoteHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The demo database, smaller than the launcher's own, in the current month (the
        // form's default period), and its password where the demo keeps it.
        zafiro::server::TSeedOptions opciones;
        opciones.InEmpleados = 24;
        opciones.InDias = 5;
        opciones.StClave = QStringLiteral("Clave-de-prueba-1");
        {
            // The block ends the life of the local handle, so nothing in this process holds the
            // connection when the host starts.
            const QString conexion = QStringLiteral("lote-host-prueba");
            QSqlDatabase db = zafiro::server::OpenDatabase(FHome.Path() + QStringLiteral("/demo.db"), conexion);
            zafiro::server::ApplySchema(db);
            // The summary keeps the seeded period, which the test later looks for in the host's
            // output.
            FResumen = zafiro::server::SeedDemo(db, opciones);
            // Qt wants no QSqlDatabase handle left on a connection that is being removed, so the
            // local one is emptied before the close by name.
            db = QSqlDatabase();
            zafiro::server::CloseDatabase(conexion);
        }
        QFile clave(FHome.Path() + QStringLiteral("/demo.clave"));
        ASSERT_TRUE(clave.open(QIODevice::WriteOnly));
        // Narrowed to the owner while the file is still empty, before the password is written.
        clave.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        clave.write(opciones.StClave.toUtf8() + '\n');
        // Closing flushes the text, so the child process reads a complete file.
        clave.close();
        FHome.WriteFile(QStringLiteral("zafiro.ini"), QByteArrayLiteral("[Proceso]\nIntervaloSondeoMs=200\nPausaSondeoMs=5\n"));
    }
    // Runs the host to its end and returns its exit code. FSalida and FErrores are replaced on
    // each call, so check them before the next run.
    int Correr(const QStringList& pArgs)
    {
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        // Removed so that the run has no display even when the tests themselves have one or use an
        // offscreen platform.
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            entorno.remove(QString::fromLatin1(v));
        entorno.insert(QStringLiteral("ZAFIRO_HOME"), FHome.Path());
        FProceso.setProcessEnvironment(entorno);
        FProceso.start(zafiro::test::BinaryDir() + QStringLiteral("/bin/zafiro-host"), QStringList{QStringLiteral("--demo")} + pArgs);
        // Waits up to four minutes. EXPECT is used because the ASSERT macros return without a
        // value and cannot stand in a function that returns int.
        EXPECT_TRUE(FProceso.waitForFinished(240000));
        FSalida = QString::fromUtf8(FProceso.readAllStandardOutput());
        FErrores = QString::fromUtf8(FProceso.readAllStandardError());
        return FProceso.exitCode();
    }

    zafiro::test::ScopedSettingsHome FHome;
    zafiro::server::TSeedSummary FResumen;
    QProcess FProceso;
    QString FSalida;
    QString FErrores;
};

TEST_F(LoteHostTest, SettlesTheDemoPeriodPrintsTheOutcomeAndExportsTheErrors)
{
    const QString salida = FHome.Path() + QStringLiteral("/reporte");
    const int codigo = Correr({QStringLiteral("--batch"), QStringLiteral("--hilos"), QStringLiteral("3"), QStringLiteral("--salida"), salida,
                               QStringLiteral("--medir")});
    const std::string todo = (FSalida + FErrores).toStdString();
    ASSERT_TRUE(codigo == 0 || codigo == 1) << codigo << '\n' << todo;
    EXPECT_TRUE(FSalida.contains(QStringLiteral("Periodo: %1 a %2").arg(FResumen.DtDesde.toString(QStringLiteral("dd/MM/yyyy")),
                                                                         FResumen.DtHasta.toString(QStringLiteral("dd/MM/yyyy")))))
        << todo;
    EXPECT_TRUE(FSalida.contains(QStringLiteral("[Preliquidación de Tiempos] Podrá consultar el estado del proceso"))) << todo;
    EXPECT_TRUE(FSalida.contains(QStringLiteral("Avance: "))) << todo;
    EXPECT_TRUE(FSalida.contains(QStringLiteral("Tiempo Total de Liquidación:"))) << todo;
    EXPECT_TRUE(FSalida.contains(QStringLiteral("Conciliación del servidor:"))) << todo;
    // --medir: as many threads as the embedded server settled batches; the run polls at
    // least once, right after the hand-over; the wait and its CPU time are there, and the
    // walk's rows (the list's) and its time.
    const QRegularExpressionMatch medida =
        QRegularExpression(QStringLiteral("^Medición: hilos=(\\d+) sondeos=(\\d+) lista_ms=\\d+ espera_ms=[\\d.]+ cpu_ui_espera_ms=[\\d.]+"
                                          " filas=(\\d+) recorrido_ms=[\\d.]+$"),
                           QRegularExpression::MultilineOption)
            .match(FSalida);
    ASSERT_TRUE(medida.hasMatch()) << todo;
    // The in-process server's log goes to zafiro-host.log in the settings folder, not to the terminal.
    QFile registro(FHome.Path() + QStringLiteral("/zafiro-host.log"));
    ASSERT_TRUE(registro.open(QIODevice::ReadOnly)) << todo;
    const qsizetype lotes = QString::fromUtf8(registro.readAll()).count(QRegularExpression(QStringLiteral("batch \\d+ : \\d+ employees")));
    EXPECT_GE(lotes, 1) << todo;
    EXPECT_EQ(medida.captured(1).toInt(), lotes) << todo;
    EXPECT_GE(medida.captured(2).toInt(), 1) << todo;
    EXPECT_GE(medida.captured(3).toInt(), medida.captured(1).toInt()) << todo;
    EXPECT_TRUE(FSalida.contains(QStringLiteral("\nMedición: conciliacion=CONC "))) << todo;
    if (codigo == 0) {
        EXPECT_TRUE(FSalida.contains(QStringLiteral("Resultado: Proceso terminado Exitosamente."))) << todo;
    } else {
        EXPECT_TRUE(FSalida.contains(QStringLiteral("Resultado: Proceso terminado con Errores."))) << todo;
        EXPECT_TRUE(FSalida.contains(QStringLiteral("Reporte de errores: "))) << todo;
        EXPECT_FALSE(QDir(salida).entryList({QStringLiteral("RptErrores.*")}, QDir::Files).isEmpty()) << todo;
    }

    // A run that cannot start: a date that is no date, refused before the load.
    EXPECT_EQ(Correr({QStringLiteral("--batch"), QStringLiteral("--desde"), QStringLiteral("32/13/2024")}), 2) << (FSalida + FErrores).toStdString();
    EXPECT_TRUE(FErrores.contains(QStringLiteral("--desde \"32/13/2024\" no es una fecha"))) << FErrores.toStdString();
    EXPECT_FALSE(FSalida.contains(QStringLiteral("Proceso terminado"))) << FSalida.toStdString();
    EXPECT_FALSE(FSalida.contains(QStringLiteral("Medición:"))) << FSalida.toStdString(); // not asked for
    // Nor does one with a thread count out of range.
    EXPECT_EQ(Correr({QStringLiteral("--batch"), QStringLiteral("--hilos"), QStringLiteral("21")}), 2);
    EXPECT_TRUE(FErrores.contains(QStringLiteral("--hilos"))) << FErrores.toStdString();
}

// A demo killed during a run leaves its write-ahead log beside demo.db; removing demo.db
// to seed the month again must not let SQLite replay that log into the new database.
TEST_F(LoteHostTest, ANewDemoDatabaseIgnoresTheLogOfTheOneRemoved)
{
    {
        const QString conexion = QStringLiteral("lote-host-wal");
        QSqlDatabase db = zafiro::server::OpenDatabase(FHome.Path() + QStringLiteral("/otra.db"), conexion);
        zafiro::server::ApplySchema(db);
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO GN_PAISE (COD_PAIS, NOM_PAIS) VALUES (999, 'Estale')")));
        // What a killed process leaves: the log as it stood, the database gone.
        QFile::remove(FHome.Path() + QStringLiteral("/demo.db"));
        ASSERT_TRUE(QFile::copy(FHome.Path() + QStringLiteral("/otra.db-wal"), FHome.Path() + QStringLiteral("/demo.db-wal")));
        q = QSqlQuery();
        db = QSqlDatabase();
        zafiro::server::CloseDatabase(conexion);
    }
    const int codigo = Correr({QStringLiteral("--batch"), QStringLiteral("--hilos"), QStringLiteral("2"), QStringLiteral("--salida"),
                               FHome.Path() + QStringLiteral("/reporte")});
    EXPECT_TRUE(codigo == 0 || codigo == 1) << codigo << '\n' << (FSalida + FErrores).toStdString();
    EXPECT_TRUE(FSalida.contains(QStringLiteral("Base de demostración creada"))) << FSalida.toStdString();
    EXPECT_FALSE((FSalida + FErrores).contains(QStringLiteral("malformed"))) << (FSalida + FErrores).toStdString();
    QFile reporte(FHome.Path() + QStringLiteral("/reporte/RptErrores.txt"));
    if (reporte.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(reporte.readAll().contains("malformed"));
    }
}

} // namespace
