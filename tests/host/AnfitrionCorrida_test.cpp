// The host of AnfitrionCorrida.cpp unloads the module at each stage of a run (the walk,
// the start of the first thread, the wait, the closing message) against a real
// zafiro-appserver process, on SQLite and PostgreSQL: the host ends normally (exit 0),
// and the server's tables hold only marks settled once each.
#include "tests/process/CorridaPrueba.h"
#include "tests/server/ServidorPrueba.h"

#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace zafiro::test {
namespace {

using TCaso = std::tuple<TBackend, const char*>;

class AnfitrionCorridaTest : public ::testing::TestWithParam<TCaso> {
protected:
    void SetUp() override
    {
        ZAFIRO_REQUIRE_BACKEND(std::get<0>(GetParam()));
        ASSERT_TRUE(FBase.Disponible());
    }
    TBasePrueba FBase{std::get<0>(GetParam())};
};

TEST_P(AnfitrionCorridaTest, ElAnfitrionDescargaDuranteLaCorridaYTerminaBien)
{
    const QString etapa = QString::fromLatin1(std::get<1>(GetParam()));
    // 30 employees with one mark each in the host's current month (its window's period).
    FBase.Sembrar(30, 1);
    const core::TDateTime hoy = core::Date();
    uint16_t anio = 0, mes = 0, dia = 0;
    core::DecodeDate(hoy, anio, mes, dia);
    FBase.Sql(QStringLiteral("UPDATE NM_CTRRE SET FEC_SIST = ?, HOR_ENTR = ?, HOR_SALI = ?"),
              {FBase.Fecha(anio, mes, 1), FBase.Fecha(anio, mes, 1, 8), FBase.Fecha(anio, mes, 1, 17)});
    FBase.Sql(QStringLiteral("UPDATE GN_PROGR SET TIP_DOCU = 3 WHERE COD_PROG = 'ZNmCtpli'"));
    ScopedSettingsHome home;
    IntervalosDePrueba(home, 1000);
    const auto servidor = ServidorDelModulo(FBase, "[Pruebas]\nPausaProcesarMs=700\n");
    ASSERT_NE(servidor->Puerto(), 0);
    remote::TClassRegistry::Instance().SetEndpointOverride(QString::fromLatin1(server::kRemoteDataModuleProgId), QString());
    home.WriteFile(QStringLiteral("Clases.ini"),
                   QStringLiteral("[ZNmCtpli.ZNmCtpliDmr]\nEndpoint=tcp://{computer}:%1\n").arg(servidor->Puerto()).toUtf8());

    QProcess anfitrion;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    entorno.insert(QStringLiteral("ZAFIRO_PRUEBA_CLAVE"), kClaveAna);
    entorno.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    anfitrion.setProcessEnvironment(entorno);
    anfitrion.start(BinaryDir() + QStringLiteral("/bin/host_AnfitrionCorrida"),
                    {BinaryDir() + QStringLiteral("/lib/libZNmCtpli.so"), etapa, QStringLiteral("127.0.0.1"), QStringLiteral("ANA"),
                     QStringLiteral("1")});
    ASSERT_TRUE(anfitrion.waitForFinished(120000));
    const QString salida = QString::fromUtf8(anfitrion.readAllStandardOutput());
    const QString errores = QString::fromUtf8(anfitrion.readAllStandardError());
    EXPECT_EQ(anfitrion.exitStatus(), QProcess::NormalExit) << errores.toStdString();
    EXPECT_EQ(anfitrion.exitCode(), 0) << salida.toStdString() << errores.toStdString();
    EXPECT_TRUE(salida.contains(QStringLiteral("DESCARGADO ") + etapa)) << salida.toStdString();
    EXPECT_TRUE(salida.contains(QStringLiteral("FIN"))) << salida.toStdString();
    // Only the closing message's stage had one: an unload before it ends the run without it.
    EXPECT_EQ(salida.contains(QStringLiteral("MENSAJE Proceso terminado")), etapa == u"cierre") << salida.toStdString();

    // The threads the unload abandoned had their connections cut; whatever the server
    // settled, it settled once, and only company 1's listed marks.
    EXPECT_EQ(FBase.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 2 AND LIQ_UIDA = 'N'")).toInt(), 1);
    EXPECT_EQ(FBase.Valor(QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT RMT_CTRR) FROM NM_PRELI")).toInt(), 0);
    EXPECT_EQ(FBase.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_PRELI WHERE COD_EMPR = 2")).toInt(), 0);
    if (etapa == u"cierre") {
        EXPECT_EQ(MarcasPendientes(FBase), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Etapas, AnfitrionCorridaTest,
                         ::testing::Combine(::testing::Values(TBackend::SQLite, TBackend::PG),
                                            ::testing::Values("recorrido", "hilo", "espera", "cierre")),
                         [](const ::testing::TestParamInfo<TCaso>& i) {
                             return BackendName(::testing::TestParamInfo<TBackend>(std::get<0>(i.param), i.index)) + "_"
                                    + std::get<1>(i.param);
                         });

} // namespace
} // namespace zafiro::test
