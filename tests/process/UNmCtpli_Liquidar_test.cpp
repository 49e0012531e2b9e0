// The run end to end: real widgets (offscreen), the module's datasets on a real
// zafiro-appserver process (SQLite file and PostgreSQL), the worker threads, the tracker
// and the information window, with the dialogs answered by a recorder.
#include "process/UNmCtpli_Liquidar.h"

#include "contracts/GlobalesSesion.h"
#include "contracts/SClientDataSet.h"
#include "contracts/SDCOMConnection.h"
#include "library/UGnLibre.h"
#include "monitor/UEstProc.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/remote/ClassRegistry.h"
#include "platform/remote/RemoteError.h"
#include "platform/remote/ServerSession.h"
#include "platform/ui/DialogRecorder.h"
#include "platform/ui/Gauge.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/ProcessMessages.h"
#include "process/UNmCtpli_Hilo.h"
#include "tests/process/CorridaPrueba.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

namespace zafiro::test {
namespace {

using core::Variant;
using data::TFieldType;
using data::TParamType;

// The controls and datasets a main form would bind.
struct TFormaPrueba {
    // Declared first, so it is destroyed last: the datasets and the connection go before the
    // widgets parented to it. Conexion likewise precedes the datasets that point to it.
    QWidget Forma;
    ui::TPageControl* Paginas = new ui::TPageControl(&Forma);
    QWidget* TabLista = new QWidget;
    QWidget* TabProgreso = new QWidget;
    ui::TGauge* Gauge = new ui::TGauge(TabProgreso);
    QLabel* NomEmpl = new QLabel(TabProgreso);
    QLabel* Ellapsed = new QLabel(TabProgreso);
    QLabel* ItemActual = new QLabel(TabProgreso);
    QPushButton* Acepta = new QPushButton(&Forma);
    QPushButton* Errores = new QPushButton(&Forma);
    suite::SDCOMConnection Conexion;
    suite::SClientDataSet Lista, Cuenta;
    TDtmGnLibre Libreria;

    TFormaPrueba()
    {
        Paginas->AddPage(TabLista, QStringLiteral("Empleados a Liquidar"));
        Paginas->AddPage(TabProgreso, QStringLiteral("Información de Progreso"));
        Paginas->SetTabVisible(TabProgreso, false);
        Errores->setEnabled(false);
        Conexion.ComputerName = QStringLiteral("127.0.0.1");
        Conexion.ServerGUID = QString::fromLatin1(server::kRemoteDataModuleGuid);
        Conexion.ServerName = QString::fromLatin1(server::kRemoteDataModuleProgId);
        Lista.SetRemoteServer(&Conexion);
        Lista.SetProviderName(QStringLiteral("DtsPNmCtrre"));
        Lista.SetCommandText(SentenciaEmpleados());
        // The statement brings its parameters; the dates are set as the form sets them.
        Lista.Params().ParamByName(QStringLiteral("FECINIC")).SetAsDateTime(core::EncodeDate(2024, 3, 1));
        Lista.Params().ParamByName(QStringLiteral("FECFINA")).SetAsDateTime(core::EncodeDate(2024, 3, 31));
        Cuenta.SetRemoteServer(&Conexion);
        Cuenta.SetProviderName(QStringLiteral("DtsPCountGnDloge"));
        Cuenta.Params().CreateParam(TFieldType::ftSmallint, QStringLiteral("PSM_COD_EMPR"), TParamType::ptInput);
        Cuenta.Params().CreateParam(TFieldType::ftInteger, QStringLiteral("PIN_RMT_LOGP"), TParamType::ptInput);
        Cuenta.Params().CreateParam(TFieldType::ftString, QStringLiteral("PST_COD_PROG"), TParamType::ptInput);
    }
    TEnlaceCorrida Enlace()
    {
        TEnlaceCorrida e;
        e.Dueno = &Forma;
        e.DCOMCnction = &Conexion;
        e.DtmGnLibre = &Libreria;
        e.QryNmCtrre = &Lista;
        e.QryCountGnDloge = &Cuenta;
        e.pgeProceso = Paginas;
        e.TbsGrdProgreso = TabProgreso;
        e.GgePorProc = Gauge;
        e.LblNomEmpl = NomEmpl;
        e.LblEllapsed = Ellapsed;
        e.LblItemActual = ItemActual;
        e.BitBtnAcepta = Acepta;
        e.BitBtnErrores = Errores;
        e.SmCodEmpr = 1;
        e.Datos.InSessionID = suite::gInSessionID;
        e.Datos.DtFecInic = core::EncodeDate(2024, 3, 1);
        e.Datos.DtFecFina = core::EncodeDate(2024, 3, 31);
        e.Datos.DtFecPago = core::EncodeDate(2024, 4, 5);
        e.Datos.StNombProg = kProg;
        e.Datos.Sesion = SesionActual();
        return e;
    }
};

class LiquidarTest : public TOnEveryBackend<TBasePrueba> {
protected:
    void Prepare() override
    {
        suite::LimpiarGlobalesSesion();
        LiberarEstadoProceso();
        FHome = std::make_unique<ScopedSettingsHome>();
        IntervalosDePrueba(*FHome, 1000);
    }
    void TearDown() override
    {
        FForma.reset();
        DeshacerCorrida();
        if (FServidor)
            FServidor->Matar();
    }
    // The server (with pIni as its servidor.ini), the session as the base form starts it,
    // and the form.
    void Iniciar(int16_t pSmMaxHilos, const QByteArray& pIni = {})
    {
        FServidor = ServidorDelModulo(*FBase, pIni);
        ASSERT_NE(FServidor->Puerto(), 0);
        FForma = std::make_unique<TFormaPrueba>();
        GlobalesDeSesion(IniciarSesion(FForma->Conexion));
        gSmMaxHilos = pSmMaxHilos;
    }
    void Correr()
    {
        TEnlaceCorrida e = FForma->Enlace();
        Liquidar(e);
    }
    QString Desenlace() const { return test::Desenlace(*FDialogos); }
    int Pendientes() { return MarcasPendientes(*FBase); }
    QStringList ListaDeErrores() { return LineasDeErrores(FForma->Libreria); }

    std::unique_ptr<ScopedSettingsHome> FHome;
    std::unique_ptr<TProcesoServidor> FServidor;
    std::unique_ptr<TFormaPrueba> FForma;
    ui::TRecordingDialogs FDialogos;
};

TEST_P(LiquidarTest, TreintaEmpleadosEnTresLotesDeDiezLiquidanTodo)
{
    FBase->Sembrar(30, 1);
    Iniciar(3);
    FForma->Errores->setEnabled(true);
    std::vector<int> lotesAlEntregar;
    FDialogos->SetObserver([&](const ui::TDialogEntry& d) {
        if (!EsLaEntrega(d))
            return;
        lotesAlEntregar = LotesConHilo();
        // A second Accept while the run waits does nothing.
        EXPECT_TRUE(CorridaEnCurso());
        EXPECT_FALSE(FForma->Acepta->isEnabled());
        Correr();
        EXPECT_TRUE(FForma->Paginas->TabVisible(FForma->TabProgreso));
        EXPECT_EQ(FForma->Paginas->ActivePage(), FForma->TabProgreso);
        EXPECT_TRUE(EstadoProceso()->TimerActivo()); // polling started with the run
    });
    Correr();
    EXPECT_EQ(lotesAlEntregar, (std::vector<int>{10, 10, 10}));
    ASSERT_EQ(FDialogos->Count(), 2);
    const ui::TDialogEntry& entrega = FDialogos->Entries()[0];
    EXPECT_EQ(entrega.StCaption, kTituloCorrida);
    EXPECT_EQ(entrega.Icon, ui::TMsgIcon::Information);
    EXPECT_EQ(entrega.StText, QStringLiteral("Podrá consultar el estado del proceso en la pestaña \"Estadísticas del Proceso\".\r"
                                             "Una vez terminado el proceso se indicará la finalización del mismo."));
    const ui::TDialogEntry& fin = FDialogos->Entries()[1];
    EXPECT_TRUE(fin.StText.startsWith(kExito + QStringLiteral("\n\rTiempo Total de Liquidación: \n\r"))) << fin.StText.toStdString();
    EXPECT_TRUE(fin.StText.endsWith(QStringLiteral("S."))) << fin.StText.toStdString();
    EXPECT_EQ(fin.Icon, ui::TMsgIcon::Information);
    EXPECT_EQ(Pendientes(), 0);
    EXPECT_FALSE(FForma->Errores->isEnabled());
    EXPECT_TRUE(FForma->Acepta->isEnabled());
    EXPECT_FALSE(CorridaEnCurso());
    EXPECT_FALSE(FForma->Paginas->TabVisible(FForma->TabProgreso));
    EXPECT_EQ(FForma->Lista.CommandText(), SentenciaEmpleados()); // no ordering clause left behind
    EXPECT_FALSE(FForma->Lista.Active());
    EXPECT_TRUE(ListaDeErrores().isEmpty());
    ASSERT_NE(EstadoProceso(), nullptr);
    EXPECT_FALSE(EstadoProceso()->TimerActivo());
    EXPECT_EQ(FForma->Gauge->MaxValue(), 30);
    for (int k = 1; k <= kMaxHilos; ++k)
        EXPECT_EQ(gArHilos[size_t(k)], nullptr);
    // The run's registrations are gone from the server.
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM GN_RGPRO WHERE RMT_IPRO = ?"), {suite::gInSessionID}).toInt(), 0);
}

TEST_P(LiquidarTest, TreintaFilasDeVeintisieteEmpleadosYUnContratoConComilla)
{
    SembrarVeintisieteEnTreintaFilas(*FBase);
    Iniciar(3);
    std::vector<int> cantidades;
    FDialogos->SetObserver([&](const ui::TDialogEntry& d) {
        if (EsLaEntrega(d))
            cantidades = LotesConHilo();
    });
    Correr();
    EXPECT_EQ(Desenlace(), kExito);
    EXPECT_EQ(cantidades, (std::vector<int>{10, 10, 7}));
    // Each employee counts once, and every contract of its rows goes with it.
    EXPECT_EQ(Pendientes(), 0);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT LIQ_UIDA FROM NM_CTRRE WHERE COD_EMPL = 105")).toString(), QStringLiteral("S"));
}

TEST_P(LiquidarTest, UnaSesionRechazadaHaceFallarSusLotes)
{
    FBase->Sembrar(30, 1);
    Iniciar(3);
    TEnlaceCorrida e = FForma->Enlace();
    e.Datos.Sesion.StPassUsua = QStringLiteral("no-es-un-ticket");
    Liquidar(e);
    EXPECT_EQ(Desenlace(), kErrores);
    EXPECT_EQ(FDialogos->Entries().back().Icon, ui::TMsgIcon::Error);
    EXPECT_TRUE(FForma->Errores->isEnabled());
    EXPECT_EQ(Pendientes(), 30);
    const QStringList errores = ListaDeErrores();
    ASSERT_EQ(errores.size(), 1);
    EXPECT_FALSE(errores[0].startsWith(QStringLiteral("Error en el Proceso"))) << errores[0].toStdString(); // the login's own reason
}

TEST_P(LiquidarTest, UnTicketCambiadoDuranteLaCorridaNoLlegaASusLotes)
{
    FBase->Sembrar(30, 1);
    Iniciar(3);
    {
        TTicketCambiadoTrasElSegundoLote cambio;
        Correr();
    }
    EXPECT_EQ(Desenlace(), kExito) << ListaDeErrores().join(u'|').toStdString();
    EXPECT_EQ(Pendientes(), 0);
}

TEST_P(LiquidarTest, LotesQueRespondenDosUnoYCeroDejanUnaLineaConLosDosPrimeros)
{
    FBase->Sembrar(30, 1);
    Iniciar(3);
    TServidorGuion::Registrar({{1, {2, QStringLiteral("A")}}, {2, {1, QStringLiteral("B")}}, {3, {0, QStringLiteral("C")}}});
    Correr();
    EXPECT_EQ(Desenlace(), kErrores);
    EXPECT_TRUE(FForma->Errores->isEnabled());
    EXPECT_EQ(ListaDeErrores(), QStringList{QStringLiteral("A\r\nB")});
}

TEST_P(LiquidarTest, UnServidorDetenidoHaceSaltarAlVigilanteYNoHayExito)
{
    FBase->Sembrar(12, 1);
    IntervalosDePrueba(*FHome, 50);
    Iniciar(1, "[Pruebas]\nPausaProcesarMs=60000\n");
    const int antes = TThLiquidador::Vivos();
    QElapsedTimer reloj;
    reloj.start();
    Correr();
    EXPECT_LT(reloj.elapsed(), 30000);
    EXPECT_EQ(Desenlace(), kErrores);
    EXPECT_EQ(ListaDeErrores(),
              QStringList{QStringLiteral("El proceso se detuvo por falta de avance: el lote 1 no confirmó su terminación.")});
    EXPECT_TRUE(FForma->Acepta->isEnabled());
    EsperarHilosLiberados(antes); // its connection was aborted
    EXPECT_EQ(gArResultados[1], 0);
}

TEST_P(LiquidarTest, ElProtocoloDelPuente)
{
    FBase->Sembrar(12, 1);
    Iniciar(2);
    // The bridge forwards only to the servers its settings name.
    const auto puente = PuenteHacia(*FBase, *FServidor);
    ASSERT_NE(puente->Puerto(), 0);
    Correr();
    EXPECT_EQ(Desenlace(), kExito) << (ListaDeErrores().isEmpty() ? std::string() : ListaDeErrores()[0].toStdString());
    EXPECT_EQ(Pendientes(), 0);
}

TEST_P(LiquidarTest, ElServidorMuereDuranteLaEsperaYElErrorLlegaTrasLaLimpieza)
{
    FBase->Sembrar(12, 1);
    Iniciar(1, "[Pruebas]\nPausaProcesarMs=3000\n");
    const int antes = TThLiquidador::Vivos();
    FDialogos->SetObserver([&](const ui::TDialogEntry& d) {
        if (EsLaEntrega(d))
            FServidor->Matar();
    });
    EXPECT_THROW(Correr(), remote::ERemoteError);
    EXPECT_EQ(Desenlace(), QString());
    EXPECT_FALSE(CorridaEnCurso());
    EXPECT_TRUE(FForma->Acepta->isEnabled());
    ASSERT_NE(EstadoProceso(), nullptr);
    EXPECT_FALSE(EstadoProceso()->TimerActivo());
    EXPECT_EQ(FForma->Lista.CommandText(), SentenciaEmpleados());
    EsperarHilosLiberados(antes);
}

TEST_P(LiquidarTest, UnaListaVaciaSeRechazaConUnMensajeClaro)
{
    // PlanDeLotes would give one batch of size 0 for no rows, so the run has to refuse an empty
    // list itself.
    FBase->Sembrar(0, 1);
    Iniciar(3);
    try {
        Correr();
        FAIL() << "no exception";
    } catch (const core::Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("No hay registros que procesar"))) << e.what();
    }
    // The refusal comes before the hand-over, so not even the first dialog is shown.
    EXPECT_EQ(FDialogos->Count(), 0);
    EXPECT_TRUE(FForma->Acepta->isEnabled());
    EXPECT_EQ(FForma->Lista.CommandText(), SentenciaEmpleados());
    // A second run starts afresh: still one ordering clause.
    EXPECT_THROW(Correr(), core::Exception);
    EXPECT_EQ(FForma->Lista.CommandText(), SentenciaEmpleados());
}

ZAFIRO_ON_EVERY_BACKEND(LiquidarTest);

} // namespace
} // namespace zafiro::test
