// The process-state tracker: local mode on its in-memory row, remote mode polling a real
// zafiro-appserver process (SQLite file and PostgreSQL) with the test intervals.
#include "monitor/UEstProc.h"

#include "contracts/SDCOMConnection.h"
#include "platform/core/Exceptions.h"
#include "platform/ui/Application.h"
#include "platform/ui/Gauge.h"
#include "platform/ui/ProcessMessages.h"
#include "tests/server/ServidorPrueba.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QTimer>
#include <memory>

namespace zafiro::test {
namespace {

using core::TDateTime;

// The controls a caller owns: gauge, information, time, count and stage labels.
struct TControles {
    // The tests hand the tracker pointers to these widgets, so the tracker has to be released
    // before a TControles goes away.
    ui::TGauge Barra;
    QLabel Info, Tiempo, Item, Etapa;
};

// One tracker serves the whole module, so it is dropped before and after each test. Dropping it in
// TearDown matters because C is destroyed only afterwards, and the tracker holds pointers into C.
class EstTimerLocalTest : public ::testing::Test {
protected:
    void SetUp() override { LiberarEstadoProceso(); }
    void TearDown() override { LiberarEstadoProceso(); }
    ScopedSettingsHome FHome; // no settings file: the production intervals
    // With pBoEtapa false the stage label is passed as null, which is how a caller without one
    // initialises.
    void Inicializar(int pInCantidad, bool pBoLocal = true, bool pBoEtapa = true)
    {
        InicializarEstadoProceso(&C.Barra, pInCantidad, &C.Info, &C.Tiempo, &C.Item, pBoEtapa ? &C.Etapa : nullptr, pBoLocal);
    }
    // The employee number is fixed at 101, which is why the information label reads "101 "
    // followed by the name. Only the name, items done, stage and total vary between tests.
    void Registrar(int pInHechos, const QString& pStNombre = QStringLiteral("ANA"), const QString& pStEtapa = QString(),
                   int pInTotal = 0)
    {
        EstadoProceso()->RegistrarProceso(QStringLiteral("ANA"), QStringLiteral("ZNmCtpli"), 77, 1, 101, pStNombre, pInHechos,
                                          QStringLiteral("P"), pStEtapa, core::Now(), pInTotal);
    }
    TControles C;
};

// Both calls must tolerate a missing tracker: they neither create one nor write to the labels they
// are given.
TEST_F(EstTimerLocalTest, AntesDeInicializarActualizarYFinalizarNoHacenNada)
{
    ActualizarEstadoProceso(nullptr, 1, 1, &C.Barra, &C.Info, &C.Tiempo, &C.Item, TDateTime(), nullptr, QString());
    FinalizarEstadoProceso();
    EXPECT_EQ(EstadoProceso(), nullptr);
    EXPECT_EQ(C.Item.text(), QString());
}

// Initialises in remote mode, yet the timer stays off: initialisation only prepares the display,
// and the first ActualizarEstadoProceso starts the polling.
TEST_F(EstTimerLocalTest, InicializarConCuarentaPreparaLaPantalla)
{
    C.Info.setText(QStringLiteral("previo"));
    Inicializar(40, false);
    ASSERT_NE(EstadoProceso(), nullptr);
    EXPECT_EQ(C.Info.text(), QString());
    // The starting text has no final full stop; the texts written by a refresh end in "S.".
    EXPECT_EQ(C.Tiempo.text(), QStringLiteral("0D:0H:0M:0S"));
    EXPECT_EQ(C.Item.text(), QStringLiteral("0 de 40"));
    EXPECT_EQ(C.Etapa.text(), QStringLiteral("Procesando..."));
    EXPECT_EQ(C.Barra.MaxValue(), 40);
    EXPECT_EQ(C.Barra.Progress(), 0);
    EXPECT_EQ(C.Barra.ForeColor(), ui::RGB(0, 255, 0));
    // The colour step is 255 divided by half the total: 255 / (40 / 2) = 12.75.
    EXPECT_DOUBLE_EQ(EstadoProceso()->PasosColor(), 12.75);
    EXPECT_FALSE(EstadoProceso()->TimerActivo());
    EXPECT_EQ(EstadoProceso()->IntervaloTimer(), 10000);
    // One tracker for the module: a second initialisation reuses it.
    TEstTimer* primero = EstadoProceso();
    Inicializar(5);
    EXPECT_EQ(EstadoProceso(), primero);
    EXPECT_TRUE(ui::Application().Owns(primero));
}

TEST_F(EstTimerLocalTest, LiberadoDesdeUnEventoDeSuPropioSondeoElSondeoTerminaAhi)
{
    // An unload handled inside the tracker's own poll releases it there.
    Inicializar(4);
    QTimer::singleShot(0, [] { LiberarEstadoProceso(); });
    Registrar(1);
    EXPECT_EQ(EstadoProceso(), nullptr);
    EXPECT_EQ(C.Item.text(), QStringLiteral("1 de 4"));
}

TEST_F(EstTimerLocalTest, UnaConexionLiberadaNoSeUsaEnElSondeoSiguiente)
{
    Inicializar(4, false);
    auto conexion = std::make_unique<suite::SDCOMConnection>();
    conexion->ServerName = QStringLiteral("Clase.Que.No.Existe");
    EXPECT_THROW(ActualizarEstadoProceso(conexion.get(), 1, 77, &C.Barra, &C.Info, &C.Tiempo, &C.Item, TDateTime(), nullptr, QString()),
                 core::Exception);
    conexion.reset();
    try {
        EstadoProceso()->ActEstado();
        ADD_FAILURE() << "the poll used a freed connection";
    } catch (const core::Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("conexión"))) << e.Message().toStdString();
    }
}

// A total of zero gives no usable colour step, since half of it would be the divisor.
TEST_F(EstTimerLocalTest, UnaCuentaDeCeroSeRechaza)
{
    EXPECT_THROW(Inicializar(0), core::Exception);
}

// ActEstado is one poll, called here by hand. Without a row it must leave the count alone and take
// no colour step either.
TEST_F(EstTimerLocalTest, SondeoAntesDelPrimerRegistroNoCambiaNada)
{
    Inicializar(4);
    EstadoProceso()->ActEstado();
    EXPECT_EQ(C.Item.text(), QStringLiteral("0 de 4"));
    EXPECT_EQ(C.Barra.ForeColor(), ui::clLime);
}

// In local mode each registration refreshes the display at once, so the labels are checked without
// running the event loop.
TEST_F(EstTimerLocalTest, CadaRegistroReemplazaLaFilaYRefresca)
{
    Inicializar(4);
    // The step is 255 / (4 / 2) = 127.5. Red climbs to 127 (127.5 truncated) and 255 in the first
    // half, then green falls to 127 and 0.
    const std::pair<int, int> colores[] = {{127, 255}, {255, 255}, {255, 127}, {255, 0}};
    for (int i = 1; i <= 4; ++i) {
        // The padded name and stage show that both are trimmed before display. Only the second
        // registration carries a stage, so the third and fourth must keep "Etapa dos".
        Registrar(i, QStringLiteral("  ANA PEREZ  "), i == 2 ? QStringLiteral("  Etapa dos ") : QString());
        EXPECT_EQ(C.Info.text(), QStringLiteral("101 ANA PEREZ"));
        EXPECT_EQ(C.Item.text(), QStringLiteral("%1 de 4").arg(i));
        EXPECT_EQ(C.Barra.Progress(), i);
        EXPECT_EQ(C.Barra.ForeColor(), ui::RGB(colores[i - 1].first, colores[i - 1].second, 0)) << i;
        // A blank stage leaves the label as it was.
        EXPECT_EQ(C.Etapa.text(), i == 1 ? QStringLiteral("Procesando...") : QStringLiteral("Etapa dos"));
        // Only the shape is checked, because the elapsed time depends on the real clock; a minus
        // sign is allowed in front of each number.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^-?\\d+D:-?\\d+H:-?\\d+M:-?\\d+S\\.$")).match(C.Tiempo.text()).hasMatch())
            << C.Tiempo.text().toStdString();
    }
    EXPECT_FALSE(EstadoProceso()->TimerActivo()); // local mode never starts it
}

// The total in the row wins over the one given at initialisation: the gauge maximum, the count
// text and CantRegis all move from 40 to 50.
TEST_F(EstTimerLocalTest, UnTotalDistintoEnLaFilaCambiaElMaximo)
{
    Inicializar(40);
    Registrar(12, QStringLiteral("ANA"), QString(), 50);
    EXPECT_EQ(C.Barra.MaxValue(), 50);
    EXPECT_EQ(C.Item.text(), QStringLiteral("12 de 50"));
    EXPECT_EQ(EstadoProceso()->CantRegis(), 50);
    // A total of 0 keeps the count the tracker holds.
    Registrar(13);
    EXPECT_EQ(C.Item.text(), QStringLiteral("13 de 50"));
}

// A row with zero items done is not shown at all: even its name is left out, and the colour takes
// no step.
TEST_F(EstTimerLocalTest, SinAvanceNoSeMuestraNada)
{
    Inicializar(4);
    Registrar(0);
    EXPECT_EQ(C.Item.text(), QStringLiteral("0 de 4"));
    EXPECT_EQ(C.Info.text(), QString());
    EXPECT_EQ(C.Barra.ForeColor(), ui::clLime);
}

// In remote mode the rows come from the server, so a local registration is dropped; otherwise the
// count would read "3 de 4".
TEST_F(EstTimerLocalTest, RegistrarEnModoRemotoNoHaceNada)
{
    Inicializar(4, false);
    Registrar(3);
    EXPECT_EQ(C.Item.text(), QStringLiteral("0 de 4"));
    EXPECT_FALSE(EstadoProceso()->TimerActivo());
}

// The second initialisation passes no stage label, and the tracker goes on writing to the one from
// the first. A label once given must therefore outlive the tracker or be replaced.
TEST_F(EstTimerLocalTest, UnaEtiquetaDeEtapaAusenteConservaLaAnterior)
{
    Inicializar(4, true, true);
    Inicializar(4, true, false);
    Registrar(1, QStringLiteral("ANA"), QStringLiteral("Nueva etapa"));
    EXPECT_EQ(C.Etapa.text(), QStringLiteral("Nueva etapa"));
}

// ---------------------------------------------------------------------------------------
// Remote mode against a real server
// ---------------------------------------------------------------------------------------

class EstTimerRemotoTest : public ::testing::TestWithParam<TBackend> {
protected:
    void SetUp() override
    {
        if (GetParam() == TBackend::PG)
            ZAFIRO_REQUIRE_PG();
        LiberarEstadoProceso();
        FHome = std::make_unique<ScopedSettingsHome>();
        FHome->WriteFile(QStringLiteral("zafiro.ini"), "[Proceso]\nIntervaloSondeoMs=150\nPausaSondeoMs=5\n");
        FBase = std::make_unique<TBasePrueba>(GetParam());
        ASSERT_TRUE(FBase->Disponible());
        FBase->Sembrar();
        FServidor = std::make_unique<TProcesoServidor>(FBase->ArgumentosServir());
        ASSERT_NE(FServidor->Puerto(), 0);
        FClase = QStringLiteral("Prueba.EstProc/") + FServidor->Endpoint();
        remote::TClassRegistry::Instance().RegisterClass(FClase, QString(), FServidor->Endpoint());
        FConexion = std::make_unique<suite::SDCOMConnection>();
        FConexion->ServerName = FClase;
        FSesion = IniciarSesion(*FConexion)[5].ToInt();
        ASSERT_GT(FSesion, 0);
    }
    void TearDown() override
    {
        LiberarEstadoProceso();
        if (!FClase.isEmpty())
            remote::TClassRegistry::Instance().Unregister(FClase);
    }
    void Fila(const char* pChClave, int pInHechos, double pDoTotal, const QString& pStNombre, const QString& pStEtapa)
    {
        FBase->Sql(QStringLiteral("DELETE FROM GN_RGPRO WHERE RES_RGPR = ?"), {QString::fromLatin1(pChClave)});
        FBase->Sql(QStringLiteral("INSERT INTO GN_RGPRO (COD_EMPR, RMT_IPRO, COD_USUA, COD_PROG, RES_RGPR, COD_EMPL, NOM_EMPL,"
                                  " NRO_REGI, DES_RGPR, NUM_RGPR) VALUES (1, ?, 'ANA', 'ZNmCtpli', ?, 101, ?, ?, ?, ?)"),
                   {FSesion, QString::fromLatin1(pChClave), pStNombre, pInHechos, pStEtapa, pDoTotal});
    }
    void Actualizar(const QString& pStClave = QString())
    {
        ActualizarEstadoProceso(FConexion.get(), 1, FSesion, &C.Barra, &C.Info, &C.Tiempo, &C.Item,
                                core::EncodeDate(2024, 1, 1), &C.Etapa, pStClave);
    }
    // Lets the timer run until the count label reads pStTexto (or 10 s pass).
    bool EsperarTexto(const QString& pStTexto)
    {
        QElapsedTimer reloj;
        reloj.start();
        while (C.Item.text() != pStTexto && reloj.elapsed() < 10000)
            ui::ProcessMessagesWaiting(20);
        return C.Item.text() == pStTexto;
    }

    // Members are destroyed in reverse order, so the connection closes before the server stops,
    // and the server stops before its database goes.
    std::unique_ptr<ScopedSettingsHome> FHome;
    std::unique_ptr<TBasePrueba> FBase;
    std::unique_ptr<TProcesoServidor> FServidor;
    QString FClase;
    std::unique_ptr<suite::SDCOMConnection> FConexion;
    int32_t FSesion = 0;
    TControles C;
};

// Initialises with 30 while the row says 40, to show that a remote row also replaces the total.
TEST_P(EstTimerRemotoTest, ActualizarSondeaYElTemporizadorSigueLaFila)
{
    Fila("P", 12, 40, QStringLiteral("  ANA PEREZ "), QStringLiteral("Liquidando"));
    InicializarEstadoProceso(&C.Barra, 30, &C.Info, &C.Tiempo, &C.Item, nullptr, false);
    EXPECT_EQ(EstadoProceso()->IntervaloTimer(), 150); // the test setting
    // The first poll happens inside this call, so the display can be checked straight away; the
    // timer is left running for the later ones.
    Actualizar();
    EXPECT_EQ(C.Info.text(), QStringLiteral("101 ANA PEREZ"));
    EXPECT_EQ(C.Item.text(), QStringLiteral("12 de 40"));
    EXPECT_EQ(C.Barra.MaxValue(), 40);
    EXPECT_EQ(C.Barra.Progress(), 12);
    EXPECT_EQ(C.Etapa.text(), QStringLiteral("Liquidando"));
    // Elapsed on the server's clock since 1 January 2024: at least some days.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9]\\d*D:\\d+H:\\d+M:\\d+S\\.$")).match(C.Tiempo.text()).hasMatch())
        << C.Tiempo.text().toStdString();
    EXPECT_TRUE(EstadoProceso()->TimerActivo());

    Fila("P", 31, 40, QStringLiteral("BETO"), QString());
    EXPECT_TRUE(EsperarTexto(QStringLiteral("31 de 40"))) << C.Item.text().toStdString();
    EXPECT_EQ(C.Info.text(), QStringLiteral("101 BETO"));
    EXPECT_EQ(C.Etapa.text(), QStringLiteral("Liquidando"));

    // Finalising stops the timer but keeps the tracker, so it can still be queried.
    FinalizarEstadoProceso();
    EXPECT_FALSE(EstadoProceso()->TimerActivo());
    Fila("P", 39, 40, QStringLiteral("BETO"), QString());
    // Twenty waits of 20 ms ask for about 400 ms, more than two intervals of 150 ms, so a timer
    // still running would have shown "39 de 40".
    for (int i = 0; i < 20; ++i)
        ui::ProcessMessagesWaiting(20);
    EXPECT_EQ(C.Item.text(), QStringLiteral("31 de 40")); // the display keeps its last state
}

// The key " s " must be trimmed and put in upper case to match the row "S".
TEST_P(EstTimerRemotoTest, UnaClaveEnMinusculaEligeLaFilaDeEsaClave)
{
    Fila("P", 5, 40, QStringLiteral("PRIMERA"), QString());
    Fila("S", 7, 40, QStringLiteral("SEGUNDA"), QString());
    InicializarEstadoProceso(&C.Barra, 40, &C.Info, &C.Tiempo, &C.Item, nullptr, false);
    Actualizar(QStringLiteral(" s "));
    EXPECT_EQ(C.Info.text(), QStringLiteral("101 SEGUNDA"));
    Actualizar();
    EXPECT_EQ(C.Info.text(), QStringLiteral("101 PRIMERA")); // the first row the provider gives
}

// Finding no row is not an error, so the timer keeps running. An exception during the poll is
// different: it reaches the caller and leaves the timer stopped.
TEST_P(EstTimerRemotoTest, SinFilaNadaCambiaYUnFalloDejaElTemporizadorDetenido)
{
    InicializarEstadoProceso(&C.Barra, 40, &C.Info, &C.Tiempo, &C.Item, nullptr, false);
    Actualizar();
    EXPECT_EQ(C.Item.text(), QStringLiteral("0 de 40"));
    EXPECT_TRUE(EstadoProceso()->TimerActivo());
    // A connection without a session: the server refuses the provider.
    suite::SDCOMConnection sinSesion;
    sinSesion.ServerName = FClase;
    EXPECT_THROW(ActualizarEstadoProceso(&sinSesion, 1, FSesion, &C.Barra, &C.Info, &C.Tiempo, &C.Item, TDateTime(), nullptr,
                                         QString()),
                 core::Exception);
    EXPECT_FALSE(EstadoProceso()->TimerActivo());
}

ZAFIRO_ON_EVERY_BACKEND(EstTimerRemotoTest);

} // namespace
} // namespace zafiro::test
