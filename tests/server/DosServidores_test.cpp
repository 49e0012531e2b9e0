// Two zafiro-appserver processes on one PostgreSQL database, as an office with several
// servers runs them: clients of each settle overlapping batches at the same time, and every
// mark is settled exactly once; a workstation whose Clases.ini lists both spreads a run's
// batches over them, and a run still completes when one of them is down.
#include "ServidorPrueba.h"
#include "tests/support/TestSupport.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <barrier>
#include <thread>

namespace zafiro::test {
namespace {

TEST(DosServidoresTest, LotesSolapadosEnDosServidoresLiquidanCadaMarcaUnaVez)
{
    ZAFIRO_REQUIRE_PG();
    constexpr int kEmpleados = 24, kDias = 5, kHilosPorServidor = 3;
    TBasePrueba base(TBackend::PG);
    ASSERT_TRUE(base.Disponible());
    base.Sembrar(kEmpleados, kDias);
    const int marcas = base.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1")).toInt();
    ASSERT_EQ(marcas, kEmpleados * kDias);
    TProcesoServidor uno(base.ArgumentosServir()), dos(base.ArgumentosServir());
    ASSERT_NE(uno.Puerto(), 0);
    ASSERT_NE(dos.Puerto(), 0);

    // Each thread settles every employee of company 1 in an order of its own, so that the
    // batches of the two servers overlap completely.
    constexpr int kHilos = 2 * kHilosPorServidor;
    std::barrier salida(kHilos);
    std::vector<QString> errores(kHilos);
    std::vector<std::thread> hilos;
    for (int h = 0; h < kHilos; ++h) {
        hilos.emplace_back([&, h] {
            try {
                auto c = Conectar((h % 2 == 0 ? uno : dos).Endpoint());
                const Variant sesion = IniciarSesion(*c);
                std::vector<Variant> login{ArregloSesion(QStringLiteral("ANA"), sesion[1].ToString(), 1), Variant::Array(), Variant(QString())};
                if (c->Call(QStringLiteral("ProgramLogin"), login).ToInt() != 0)
                    throw core::Exception(login[2].ToString());
                const QString orden = h % 3 == 0 ? QStringLiteral("ORDER BY A.COD_EMPL") : h % 3 == 1 ? QStringLiteral("ORDER BY A.COD_EMPL DESC")
                                                                                                       : QStringLiteral("ORDER BY A.NUM_CARN DESC");
                std::vector<Variant> a{Lote(SentenciaEmpleados() + orden, sesion[5].ToInt(), int16_t(1 + h), kEmpleados), Variant::Array(),
                                       Variant(QString())};
                salida.arrive_and_wait();
                const int r = c->Call(QStringLiteral("Procesar"), a).ToInt();
                if (r != 0)
                    errores[size_t(h)] = QStringLiteral("resultado %1: %2").arg(r).arg(a[2].ToString());
            } catch (const core::Exception& e) {
                errores[size_t(h)] = e.Message();
            }
        });
    }
    for (std::thread& t : hilos)
        t.join();
    for (int h = 0; h < kHilos; ++h)
        EXPECT_TRUE(errores[size_t(h)].isEmpty()) << h << ": " << errores[size_t(h)].toStdString();
    EXPECT_EQ(base.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'S'")).toInt(), marcas);
    EXPECT_EQ(base.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_PRELI")).toInt(), marcas);
    EXPECT_EQ(base.Valor(QStringLiteral("SELECT COUNT(DISTINCT RMT_CTRR) FROM NM_PRELI")).toInt(), marcas);
    // Company 2's mark is untouched.
    EXPECT_EQ(base.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 2 AND LIQ_UIDA = 'N'")).toInt(), kDias);
}

// A batch run of zafiro-host (the real module) whose Clases.ini lists pSlServidores.
// Returns its exit code; pStSalida gets what it printed.
int CorridaLote(const QStringList& pSlServidores, int pInHilos, QString& pStSalida)
{
    ScopedSettingsHome home;
    home.WriteFile(QStringLiteral("Clases.ini"),
                   (QStringLiteral("[ZNmCtpli.ZNmCtpliDmr]\nEndpoint=") + pSlServidores.join(QStringLiteral(", ")) + QLatin1Char('\n')).toUtf8());
    home.WriteFile(QStringLiteral("zafiro.ini"), QByteArrayLiteral("[Proceso]\nIntervaloSondeoMs=200\nPausaSondeoMs=5\n"));
    QProcess anfitrion;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        entorno.remove(QString::fromLatin1(v));
    entorno.insert(QStringLiteral("ZAFIRO_HOME"), home.Path());
    entorno.insert(QStringLiteral("ZAFIRO_PRUEBA_CLAVE"), kClaveAna);
    anfitrion.setProcessEnvironment(entorno);
    anfitrion.setProcessChannelMode(QProcess::MergedChannels);
    anfitrion.start(BinaryDir() + QStringLiteral("/bin/zafiro-host"),
                    {QStringLiteral("--server"), QStringLiteral("127.0.0.1"), QStringLiteral("--user"), QStringLiteral("ANA"),
                     QStringLiteral("--company"), QStringLiteral("1"), QStringLiteral("--password-env"), QStringLiteral("ZAFIRO_PRUEBA_CLAVE"),
                     QStringLiteral("--batch"), QStringLiteral("--desde"), QStringLiteral("01/03/2024"), QStringLiteral("--hasta"),
                     QStringLiteral("31/03/2024"), QStringLiteral("--pago"), QStringLiteral("05/04/2024"), QStringLiteral("--hilos"),
                     QString::number(pInHilos)});
    if (!anfitrion.waitForFinished(180000)) {
        anfitrion.kill();
        anfitrion.waitForFinished();
    }
    pStSalida = QString::fromUtf8(anfitrion.readAll());
    return anfitrion.exitStatus() == QProcess::NormalExit ? anfitrion.exitCode() : -1;
}

// The batches a server process settled, from its log.
int LotesAtendidos(TProcesoServidor& pServidor)
{
    pServidor.Detener();
    const QString log = QString::fromUtf8(pServidor.Proceso().readAllStandardError());
    return int(log.count(QRegularExpression(QStringLiteral("Session \\d+ batch \\d+ :"))));
}

// An office of two servers on one PostgreSQL database, with kEmpleados employees of
// company 1 and kDias days of marks each.
class DosServidoresCorridaTest : public ::testing::Test {
protected:
    static constexpr int kEmpleados = 40, kDias = 3;

    void SetUp() override
    {
        ZAFIRO_REQUIRE_PG();
        FBase = std::make_unique<TBasePrueba>(TBackend::PG);
        ASSERT_TRUE(FBase->Disponible());
        FBase->Sembrar(kEmpleados, kDias);
        FUno = std::make_unique<TProcesoServidor>(FBase->ArgumentosServir());
        FDos = std::make_unique<TProcesoServidor>(FBase->ArgumentosServir());
        ASSERT_NE(FUno->Puerto(), 0);
        ASSERT_NE(FDos->Puerto(), 0);
    }
    int Valor(const char* pChSql) { return FBase->Valor(QString::fromLatin1(pChSql)).toInt(); }

    std::unique_ptr<TBasePrueba> FBase;
    std::unique_ptr<TProcesoServidor> FUno, FDos;
};

TEST_F(DosServidoresCorridaTest, UnaCorridaReparteSusLotesEntreLosServidoresDeClasesIni)
{
    QString salida;
    EXPECT_EQ(CorridaLote({FUno->Endpoint(), FDos->Endpoint()}, 4, salida), 0) << salida.toStdString();
    EXPECT_TRUE(salida.contains(QStringLiteral("Proceso terminado Exitosamente."))) << salida.toStdString();
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'S'"), kEmpleados * kDias);
    EXPECT_EQ(Valor("SELECT COUNT(DISTINCT RMT_CTRR) FROM NM_PRELI"), kEmpleados * kDias);
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM NM_PRELI"), kEmpleados * kDias);
    // The session was opened on one server and the batches logged in with its ticket on
    // both: each server settled some of the four.
    const int lotesUno = LotesAtendidos(*FUno), lotesDos = LotesAtendidos(*FDos);
    EXPECT_GE(lotesUno, 1);
    EXPECT_GE(lotesDos, 1);
    EXPECT_EQ(lotesUno + lotesDos, 4);
}

TEST_F(DosServidoresCorridaTest, UnaCorridaTerminaConUnoDeLosDosServidoresDetenido)
{
    const QString detenido = FUno->Endpoint();
    EXPECT_EQ(FUno->Detener(), 0);

    QString salida;
    EXPECT_EQ(CorridaLote({detenido, FDos->Endpoint()}, 4, salida), 0) << salida.toStdString();
    EXPECT_TRUE(salida.contains(QStringLiteral("Proceso terminado Exitosamente."))) << salida.toStdString();
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'S'"), kEmpleados * kDias);
    EXPECT_EQ(LotesAtendidos(*FDos), 4);
}

} // namespace
} // namespace zafiro::test
