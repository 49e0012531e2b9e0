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
#include <QTimer>

namespace zafiro::test {
namespace {

using core::Variant;
using data::TFieldType;
using data::TParamType;

const QString kExito = QStringLiteral("Proceso terminado Exitosamente.");
const QString kErrores = QStringLiteral("Proceso terminado con Errores.");
const QString kFalso = QStringLiteral("Prueba.Liquidar.Falso");

// Answers of the scripted server by batch number: code and message.
std::map<int, std::pair<int, QString>> gGuion;

class TServidorGuion : public remote::IServerSession {
public:
    Variant Invoke(const QString& pStMetodo, std::vector<Variant>& pArgs) override
    {
        if (pStMetodo == u"ProgramLogin")
            return Variant(int32_t(0));
        const auto r = gGuion.at(pArgs[0][8].ToInt());
        pArgs[1] = Variant::ArrayOf({Variant(int32_t(1)), Variant(QStringLiteral("0D:0H:0M:0S."))});
        pArgs[2] = Variant(r.second);
        return Variant(int32_t(r.first));
    }
};

// The controls and datasets a main form would bind.
struct TFormaPrueba {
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
        return e;
    }
};

class LiquidarTest : public ::testing::TestWithParam<TBackend> {
protected:
    void SetUp() override
    {
        if (GetParam() == TBackend::PG)
            ZAFIRO_REQUIRE_PG();
        suite::LimpiarGlobalesSesion();
        LiberarEstadoProceso();
        FHome = std::make_unique<ScopedSettingsHome>();
        Intervalos(1000);
        FBase = std::make_unique<TBasePrueba>(GetParam());
        ASSERT_TRUE(FBase->Disponible());
    }
    void TearDown() override
    {
        FForma.reset();
        LiberarEstadoProceso();
        LimpiarHilos(kMaxHilos);
        auto& registro = remote::TClassRegistry::Instance();
        registro.SetEndpointOverride(QString::fromLatin1(server::kRemoteDataModuleProgId), QString());
        registro.SetEndpointOverride(QString::fromLatin1(server::kBridgeProgId), QString());
        registro.Unregister(kFalso);
        suite::LimpiarGlobalesSesion();
        if (FServidor)
            FServidor->Matar();
    }
    void Intervalos(int pInVigilanciaMs)
    {
        FHome->WriteFile(QStringLiteral("zafiro.ini"),
                         QStringLiteral("[Proceso]\nIntervaloSondeoMs=200\nPausaSondeoMs=5\nIntervaloVigilanciaMs=%1\n").arg(pInVigilanciaMs).toUtf8());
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
    // The closing message's first line ("" when there was none).
    QString Desenlace() const
    {
        for (const ui::TDialogEntry& d : FDialogos->Entries())
            if (d.StText.startsWith(QStringLiteral("Proceso terminado")))
                return d.StText.left(d.StText.indexOf(QLatin1Char('\n')));
        return QString();
    }
    int Pendientes() { return FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'N'")).toInt(); }
    QStringList ListaDeErrores()
    {
        QStringList l;
        data::TClientDataSet& c = *FForma->Libreria.CdsRptErrores;
        for (c.First(); !c.Eof(); c.Next())
            l << c.FieldByName(QStringLiteral("TXT_ERRO")).AsString();
        return l;
    }
    void EsperarHilosLiberados(int pInAntes)
    {
        QElapsedTimer reloj;
        reloj.start();
        while (TThLiquidador::Vivos() > pInAntes && reloj.elapsed() < 20000)
            core::Sleep(10);
        EXPECT_EQ(TThLiquidador::Vivos(), pInAntes);
    }

    std::unique_ptr<ScopedSettingsHome> FHome;
    std::unique_ptr<TBasePrueba> FBase;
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
        if (!d.StText.startsWith(QStringLiteral("Podrá consultar")))
            return;
        for (int k = 1; k <= kMaxHilos; ++k)
            if (gArHilos[size_t(k)])
                lotesAlEntregar.push_back(int(gArCantidades[size_t(k)]));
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
    FBase->Sembrar(27, 1);
    // Three employees listed twice (a second contract), one contract with a quote.
    FBase->Sql(QStringLiteral("UPDATE NM_CTRRE SET NRO_CONT = 'O''1' WHERE COD_EMPL = 105"));
    int rmt = 1000;
    for (int codigo : {110, 111, 112})
        FBase->Sql(QStringLiteral("INSERT INTO NM_CTRRE (COD_EMPR, RMT_CTRR, COD_EMPL, NRO_CONT, NUM_CARN, COD_CCOS, COD_TURN, FEC_SIST,"
                                  " HOR_ENTR, HOR_SALI, VAL_IDAD, LIQ_UIDA) VALUES (1, ?, ?, '2', 'X', 10, 1, ?, ?, ?, 'S', 'N')"),
                   {++rmt, double(codigo), FBase->Fecha(2024, 3, 5), FBase->Fecha(2024, 3, 5, 8), FBase->Fecha(2024, 3, 5, 17)});
    Iniciar(3);
    std::vector<int> cantidades;
    FDialogos->SetObserver([&](const ui::TDialogEntry& d) {
        if (d.StText.startsWith(QStringLiteral("Podrá consultar")))
            for (int k = 1; k <= kMaxHilos; ++k)
                if (gArHilos[size_t(k)])
                    cantidades.push_back(int(gArCantidades[size_t(k)]));
    });
    Correr();
    EXPECT_EQ(Desenlace(), kExito);
    EXPECT_EQ(cantidades, (std::vector<int>{10, 10, 7}));
    // Each employee entered one batch with one contract: one of each pair stays pending.
    EXPECT_EQ(Pendientes(), 3);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(DISTINCT COD_EMPL) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'N'")).toInt(), 3);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT LIQ_UIDA FROM NM_CTRRE WHERE COD_EMPL = 105")).toString(), QStringLiteral("S"));
}

TEST_P(LiquidarTest, UnLoteConLaSesionRechazadaTerminaConErrores)
{
    FBase->Sembrar(30, 1);
    Iniciar(3);
    // Once the second batch has started, the third one logs in with a bad ticket.
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (gArHilos[2])
            suite::gStPassUsua = QStringLiteral("no-es-un-ticket");
    });
    vigia.start(0);
    Correr();
    vigia.stop();
    EXPECT_EQ(Desenlace(), kErrores);
    EXPECT_EQ(FDialogos->Entries().back().Icon, ui::TMsgIcon::Error);
    EXPECT_TRUE(FForma->Errores->isEnabled());
    EXPECT_EQ(Pendientes(), 10);
    const QStringList errores = ListaDeErrores();
    ASSERT_EQ(errores.size(), 1);
    EXPECT_FALSE(errores[0].startsWith(QStringLiteral("Error en el Proceso"))) << errores[0].toStdString(); // the login's own reason
}

TEST_P(LiquidarTest, LotesQueRespondenDosUnoYCeroDejanUnaLineaConLosDosPrimeros)
{
    FBase->Sembrar(30, 1);
    Iniciar(3);
    gGuion = {{1, {2, QStringLiteral("A")}}, {2, {1, QStringLiteral("B")}}, {3, {0, QStringLiteral("C")}}};
    remote::TClassRegistry::Instance().RegisterInProcess(kFalso, [](const remote::TPeerInfo&) {
        return std::unique_ptr<remote::IServerSession>(std::make_unique<TServidorGuion>());
    });
    suite::gStServerGUID.clear();
    suite::gStServerName = kFalso; // the threads' class; the form keeps the real server
    Correr();
    EXPECT_EQ(Desenlace(), kErrores);
    EXPECT_TRUE(FForma->Errores->isEnabled());
    EXPECT_EQ(ListaDeErrores(), QStringList{QStringLiteral("A\r\nB")});
}

TEST_P(LiquidarTest, UnServidorDetenidoHaceSaltarAlVigilanteYNoHayExito)
{
    FBase->Sembrar(12, 1);
    Intervalos(50);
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
    QFile ini(FBase->Carpeta() + QStringLiteral("/puente.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Puente]\nServidores=127.0.0.1:%1\n").arg(FServidor->Puerto()).toUtf8());
    ini.close();
    TProcesoServidor puente({QStringLiteral("bridge"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                             QStringLiteral("--config"), ini.fileName()});
    ASSERT_NE(puente.Puerto(), 0);
    remote::TClassRegistry::Instance().SetEndpointOverride(QString::fromLatin1(server::kBridgeProgId), puente.Endpoint());
    using namespace suite;
    gStProtocolo = QStringLiteral("SOCKET");
    gStParSrv = QStringLiteral("127.0.0.1:%1").arg(FServidor->Puerto());
    gStServerGUIDNet = QString::fromLatin1(server::kBridgeGuid);
    gStServerNameNet = QString::fromLatin1(server::kBridgeProgId);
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
        if (d.StText.startsWith(QStringLiteral("Podrá consultar")))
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
    FBase->Sembrar(0, 1);
    Iniciar(3);
    try {
        Correr();
        FAIL() << "no exception";
    } catch (const core::Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("No hay registros que procesar"))) << e.what();
    }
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
