// The run through the real main form (offscreen): its query-by-example button lists the
// period and its Accept settles it, against a zafiro-appserver process on SQLite and on
// PostgreSQL, with the dialogs answered by a recorder. What the form shows during and after
// each run, and what the server's tables hold.
#include "contracts/GlobalesSesion.h"
#include "contracts/QbeConsulta.h"
#include "contracts/ZafiroDBgrid.h"
#include "host/ParametrosHost.h"
#include "library/UGnLibre.h"
#include "monitor/UEstProc.h"
#include "monitor/UINFOP50.h"
#include "platform/data/Field.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/PreviewHandler.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogRecorder.h"
#include "platform/ui/PageControl.h"
#include "process/DNmCtpli.h"
#include "process/UNmCtpli.h"
#include "process/PropiedadesLote.h"
#include "process/UNmCtpli_Hilo.h"
#include "process/UNmCtpli_Liquidar.h"
#include "tests/process/CorridaPrueba.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace zafiro::test {
namespace {

class CorridaFormaTest : public TInvariantFormatTest, public ::testing::WithParamInterface<TBackend> {
protected:
    void SetUp() override
    {
        TInvariantFormatTest::SetUp();
        ZAFIRO_REQUIRE_BACKEND(GetParam());
        ASSERT_TRUE(FBase.Disponible());
        // The form's period is the clock's month: the seeded marks are of March 2024.
        core::SetClockForTesting([] { return core::EncodeDateTime(2024, 3, 15, 10, 0, 0, 0); });
        suite::LimpiarGlobalesSesion();
        LiberarEstadoProceso();
        IntervalosDePrueba(FHome, 1000);
    }
    void TearDown() override
    {
        FForma.reset();
        FDtm.reset();
        FLibre.reset();
        DeshacerCorrida();
        if (FServidor)
            FServidor->Matar();
        core::SetClockForTesting({});
        TInvariantFormatTest::TearDown();
    }
    // The program allows pInHilos threads; the server (pIni its servidor.ini), the form as
    // the load creates it, logged in as ANA, and the period listed through its button.
    void Iniciar(int pInHilos, const QByteArray& pIni = {})
    {
        FBase.Sql(QStringLiteral("UPDATE GN_PROGR SET TIP_DOCU = ? WHERE COD_PROG = 'ZNmCtpli'"), {pInHilos});
        FServidor = ServidorDelModulo(FBase, pIni);
        ASSERT_NE(FServidor->Puerto(), 0);
        using namespace suite;
        gStParSrv = QStringLiteral("127.0.0.1");
        gStParUsu = QStringLiteral("ANA");
        gStParPas = kClaveAna;
        gStParEmp = QStringLiteral("1");
        gStProtocolo = QStringLiteral("DCOM");
        FDtm = std::make_unique<TDtmNmCtpli>();
        FLibre = std::make_unique<TDtmGnLibre>();
        FForma = std::make_unique<TFrmNmCtpli>(*FDtm, FLibre.get());
        FForma->resize(1100, 660);
        FForma->show();
        ASSERT_TRUE(FForma->SesionIniciada());
        // The worker threads reach the module's remote data module, as the load names it.
        gStServerGUID = QString::fromUtf16(IdentidadesNmCtpli::kServerGUID);
        gStServerName = QString::fromUtf16(IdentidadesNmCtpli::kServerName);
        FInExcepciones = ui::Application().ExceptionCount();
        suite::TDialogoQbeGuard todos([](suite::TQbeCondiciones&, QWidget*) { return true; });
        Boton("ZFDBQbe1")->click();
        FStLista = FDtm->QryNmCtrre->CommandText();
    }
    QPushButton* Boton(const char* pNombre)
    {
        auto* b = FForma->findChild<QPushButton*>(QString::fromLatin1(pNombre));
        EXPECT_NE(b, nullptr) << pNombre;
        return b;
    }
    QString Desenlace() const { return test::Desenlace(*FCajas); }
    // The batch sizes handed over, read when the hand-over message shows.
    void AnotarLotes(std::vector<int>& pLotes)
    {
        FCajas->SetObserver([&pLotes](const ui::TDialogEntry& d) {
            if (EsLaEntrega(d))
                pLotes = LotesConHilo();
        });
    }
    int Pendientes() { return MarcasPendientes(FBase); }
    QStringList ListaDeErrores() { return LineasDeErrores(*FLibre); }
    // After a run: Accept offered again, the list with its own statement (closed when the
    // run ended normally), no polling, and pInExcepciones errors shown.
    void FormaEnReposo(int pInExcepciones = 0)
    {
        EXPECT_FALSE(CorridaEnCurso());
        EXPECT_TRUE(Boton("BitBtnAcepta")->isEnabled());
        EXPECT_EQ(FDtm->QryNmCtrre->CommandText(), FStLista);
        if (pInExcepciones == 0) {
            EXPECT_FALSE(FDtm->QryNmCtrre->Active());
        }
        ASSERT_NE(EstadoProceso(), nullptr);
        EXPECT_FALSE(EstadoProceso()->TimerActivo());
        EXPECT_EQ(ui::Application().ExceptionCount(), FInExcepciones + pInExcepciones);
    }

    ScopedSettingsHome FHome;
    TBasePrueba FBase{GetParam()};
    std::unique_ptr<TProcesoServidor> FServidor;
    ui::TRecordingDialogs FCajas;
    std::unique_ptr<TDtmNmCtpli> FDtm;
    std::unique_ptr<TDtmGnLibre> FLibre;
    std::unique_ptr<TFrmNmCtpli> FForma;
    QString FStLista;
    int FInExcepciones = 0;
};

TEST_P(CorridaFormaTest, TreintaEmpleadosEnTresLotesDeDiezYLuegoNadaQueLiquidar)
{
    FBase.Sembrar(30, 1);
    Iniciar(3);
    ASSERT_EQ(FDtm->QryNmCtrre->RecordCount(), 30);
    std::vector<int> lotes;
    bool entregado = false;
    FCajas->SetObserver([&](const ui::TDialogEntry& d) {
        if (!EsLaEntrega(d))
            return;
        entregado = true;
        lotes = LotesConHilo();
        EXPECT_FALSE(Boton("BitBtnAcepta")->isEnabled());
        EXPECT_TRUE(FForma->pgeProceso->TabVisible(FForma->TbsGrdProgreso));
        EXPECT_EQ(FForma->pgeProceso->ActivePage(), FForma->TbsGrdProgreso);
        // The handler itself refuses a second run while this one waits.
        FForma->Reglas().BitBtnAceptaClick();
    });
    Boton("BitBtnAcepta")->click();
    EXPECT_TRUE(entregado);
    EXPECT_EQ(lotes, (std::vector<int>{10, 10, 10}));
    ASSERT_EQ(FCajas->Count(), 2);
    EXPECT_EQ(Desenlace(), kExito);
    EXPECT_EQ(FCajas->Entries().back().Icon, ui::TMsgIcon::Information);
    EXPECT_EQ(Pendientes(), 0);
    EXPECT_FALSE(Boton("BitBtnErrores")->isEnabled());
    // The tab stays, with the outcome, after the closing message.
    EXPECT_TRUE(FForma->pgeProceso->TabVisible(FForma->TbsGrdProgreso));
    EXPECT_TRUE(FForma->property(kPropConciliacionLineas).toStringList().contains(QStringLiteral("Marcaciones liquidadas: 30")));
    EXPECT_TRUE(ListaDeErrores().isEmpty());
    FormaEnReposo();
    EXPECT_EQ(FBase.Valor(QStringLiteral("SELECT COUNT(*) FROM GN_RGPRO WHERE RMT_IPRO = ?"), {suite::gInSessionID}).toInt(), 0);

    // Accept stays offered; the period has nothing left, and the information window's
    // refusal reaches the exception display.
    FCajas->Clear();
    Boton("BitBtnAcepta")->click();
    ASSERT_EQ(FCajas->Count(), 1);
    EXPECT_TRUE(FCajas->Entries()[0].StText.contains(QStringLiteral("No hay registros que procesar"))) << FCajas->Entries()[0].StText.toStdString();
    EXPECT_EQ(FCajas->Entries()[0].Icon, ui::TMsgIcon::Error);
    FormaEnReposo(1);
}

TEST_P(CorridaFormaTest, TreintaFilasDeVeintisieteEmpleadosYUnContratoConComilla)
{
    SembrarVeintisieteEnTreintaFilas(FBase);
    Iniciar(3);
    ASSERT_EQ(FDtm->QryNmCtrre->RecordCount(), 30);
    std::vector<int> lotes;
    AnotarLotes(lotes);
    Boton("BitBtnAcepta")->click();
    EXPECT_EQ(Desenlace(), kExito);
    EXPECT_EQ(lotes, (std::vector<int>{10, 10, 7}));
    // Each employee counts once, and every contract of its rows goes with it.
    EXPECT_EQ(Pendientes(), 0);
    EXPECT_EQ(FBase.Valor(QStringLiteral("SELECT LIQ_UIDA FROM NM_CTRRE WHERE COD_EMPL = 105")).toString(), QStringLiteral("S"));
    FormaEnReposo();
}

TEST_P(CorridaFormaTest, UnaSesionRechazadaTerminaConErroresYSuReporte)
{
    FBase.Sembrar(30, 1);
    Iniciar(3);
    // The form's own session stays; the threads' logins take the ticket as it is at Accept.
    suite::gStPassUsua = QStringLiteral("no-es-un-ticket");
    Boton("BitBtnAcepta")->click();
    EXPECT_EQ(Desenlace(), kErrores);
    EXPECT_EQ(FCajas->Entries().back().Icon, ui::TMsgIcon::Error);
    EXPECT_EQ(Pendientes(), 30);
    EXPECT_EQ(ListaDeErrores().size(), 1);
    FormaEnReposo();
    ASSERT_TRUE(Boton("BitBtnErrores")->isEnabled());
    std::shared_ptr<const report::TPreparedReport> reporte;
    {
        report::TScopedPreviewHandler vista([&](std::shared_ptr<const report::TPreparedReport> r) { reporte = std::move(r); });
        Boton("BitBtnErrores")->click();
    }
    ASSERT_NE(reporte, nullptr);
    EXPECT_GT(reporte->PageCount(), 0);
    EXPECT_EQ(ui::Application().ExceptionCount(), FInExcepciones);
}

TEST_P(CorridaFormaTest, LotesQueRespondenDosUnoYCeroDejanUnaLineaConLosDosPrimeros)
{
    FBase.Sembrar(30, 1);
    Iniciar(3);
    TServidorGuion::Registrar({{1, {2, QStringLiteral("A")}}, {2, {1, QStringLiteral("B")}}, {3, {0, QStringLiteral("C")}}});
    Boton("BitBtnAcepta")->click();
    EXPECT_EQ(Desenlace(), kErrores);
    EXPECT_TRUE(Boton("BitBtnErrores")->isEnabled());
    EXPECT_EQ(ListaDeErrores(), QStringList{QStringLiteral("A\r\nB")});
    FormaEnReposo();
}

TEST_P(CorridaFormaTest, UnServidorDetenidoHaceSaltarAlVigilanteYNoHayExito)
{
    FBase.Sembrar(12, 1);
    IntervalosDePrueba(FHome, 50);
    Iniciar(1, "[Pruebas]\nPausaProcesarMs=60000\n");
    const int antes = TThLiquidador::Vivos();
    QElapsedTimer reloj;
    reloj.start();
    Boton("BitBtnAcepta")->click();
    EXPECT_LT(reloj.elapsed(), 30000);
    EXPECT_EQ(Desenlace(), kErrores);
    EXPECT_EQ(ListaDeErrores(),
              QStringList{QStringLiteral("El proceso se detuvo por falta de avance: el lote 1 no confirmó su terminación.")});
    EXPECT_TRUE(Boton("BitBtnErrores")->isEnabled());
    FormaEnReposo();
    EsperarHilosLiberados(antes); // its connection was aborted
}

TEST_P(CorridaFormaTest, ElProtocoloDelPuente)
{
    FBase.Sembrar(12, 1);
    Iniciar(2);
    // The bridge forwards only to the servers its settings name.
    const auto puente = PuenteHacia(FBase, *FServidor);
    ASSERT_NE(puente->Puerto(), 0);
    Boton("BitBtnAcepta")->click();
    EXPECT_EQ(Desenlace(), kExito) << ListaDeErrores().join(u'|').toStdString();
    EXPECT_EQ(Pendientes(), 0);
    FormaEnReposo();
}

TEST_P(CorridaFormaTest, ElServidorMuereDuranteLaEsperaYElErrorSeMuestraTrasLaLimpieza)
{
    FBase.Sembrar(12, 1);
    Iniciar(1, "[Pruebas]\nPausaProcesarMs=3000\n");
    const int antes = TThLiquidador::Vivos();
    FCajas->SetObserver([&](const ui::TDialogEntry& d) {
        if (EsLaEntrega(d))
            FServidor->Matar();
    });
    Boton("BitBtnAcepta")->click();
    EXPECT_EQ(Desenlace(), QString());
    ASSERT_FALSE(FCajas->Entries().empty());
    EXPECT_EQ(FCajas->Entries().back().Icon, ui::TMsgIcon::Error);
    FormaEnReposo(1);
    EsperarHilosLiberados(antes);
}

TEST_P(CorridaFormaTest, UnEmpleadoDeCodigoCeroSeLiquidaComoLosDemas)
{
    FBase.Sembrar(12, 1);
    FBase.Sql(QStringLiteral("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, APE_EMPL, NOM_EMPL, COD_INTE) VALUES (1, 0, 'Cero', 'Nadie', 'I0')"));
    FBase.Sql(QStringLiteral("INSERT INTO NM_CTRRE (COD_EMPR, RMT_CTRR, COD_EMPL, NRO_CONT, NUM_CARN, COD_CCOS, COD_TURN, FEC_SIST,"
                             " HOR_ENTR, HOR_SALI, VAL_IDAD, LIQ_UIDA) VALUES (1, 999, 0, '1', 'C0', 10, 1, ?, ?, ?, 'S', 'N')"),
              {FBase.Fecha(2024, 3, 6), FBase.Fecha(2024, 3, 6, 8), FBase.Fecha(2024, 3, 6, 17)});
    Iniciar(1);
    ASSERT_EQ(FDtm->QryNmCtrre->RecordCount(), 13);
    std::vector<int> lotes;
    AnotarLotes(lotes);
    Boton("BitBtnAcepta")->click();
    EXPECT_EQ(Desenlace(), kExito) << ListaDeErrores().join(u'|').toStdString();
    EXPECT_EQ(lotes, std::vector<int>{13});
    EXPECT_EQ(Pendientes(), 0);
    FormaEnReposo();
}

TEST_P(CorridaFormaTest, DetenerProcesoNoEnviaMasLotesEsperaLosEnviadosYTerminaConErrores)
{
    FBase.Sembrar(30, 1);
    Iniciar(3);
    // Pressed as soon as the first batch has its thread (the walk is then at employee 112).
    bool pulsado = false;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (pulsado || !gArHilos[1] || !FrmInfoP50)
            return;
        auto* detener = FrmInfoP50->findChild<QPushButton*>(QStringLiteral("BDetenerProceso"));
        ASSERT_NE(detener, nullptr);
        QTest::mouseClick(detener, Qt::LeftButton);
        pulsado = true;
    });
    vigia.start(0);
    Boton("BitBtnAcepta")->click();
    vigia.stop();
    ASSERT_TRUE(pulsado);
    EXPECT_EQ(Desenlace(), kErrores);
    EXPECT_TRUE(Boton("BitBtnErrores")->isEnabled());
    // The first batch was waited for and settled; nothing else was sent.
    EXPECT_EQ(Pendientes(), 20);
    QStringList codigos;
    for (int c = 111; c <= 130; ++c)
        codigos << QString::number(c);
    EXPECT_EQ(ListaDeErrores(), QStringList{QStringLiteral("Proceso detenido por el usuario: no se enviaron a liquidar 20 empleados: ")
                                            + codigos.join(QStringLiteral(", ")) + QLatin1Char('.')});
    FormaEnReposo();
}

// The wait's tick count, as the test moves it: every reading one interval after the
// wait's reference is a stall check, so the readings go reference, check 1, new
// reference, check 2, … (reading 2k - 1 is check k). At one chosen reading the batches
// that the scripted server holds answer, and the reading returns once their threads
// have ended: the batch ends exactly there, before or after the ninth check.
struct TRelojDeLaEspera {
    static inline bool Armado = false;
    static inline int Lecturas = 0;
    static inline int Soltar = -1;
    static inline std::vector<int> Lotes;
    static constexpr uint32_t kIntervalo = 100;
    static uint32_t Tick()
    {
        if (!Armado)
            return 0;
        const int i = Lecturas++;
        if (i == Soltar) {
            for (int k : Lotes) {
                TServidorGuion::Soltar(k);
                QElapsedTimer reloj;
                reloj.start();
                while (gArHilos[size_t(k)] && !gArHilos[size_t(k)]->Terminated() && reloj.elapsed() < 10000)
                    core::Sleep(1);
            }
        }
        return uint32_t((i + 1) / 2) * kIntervalo;
    }
};

// The watchdog fires at the ninth stall check. A batch that answers code 1 before it, just
// after the loop's last look at the threads and before that check (the race), or never:
// the run is never a success, and every answer that came in is in the error list.
TEST_P(CorridaFormaTest, ElVigilanteNuncaConvierteEnExitoUnLoteQueFallo)
{
    FBase.Sembrar(30, 1);
    IntervalosDePrueba(FHome, int(TRelojDeLaEspera::kIntervalo));
    Iniciar(1);
    TServidorGuion::Registrar({{1, {1, QStringLiteral("FALLO DEL LOTE 1")}}, {2, {1, QStringLiteral("FALLO DEL LOTE 2")}}});
    const auto sinConfirmar = [](int k) {
        return QStringLiteral("El proceso se detuvo por falta de avance: el lote %1 no confirmó su terminación.").arg(k);
    };
    const struct {
        const char* Caso;
        int16_t SmHilos;
        int InSoltar; // the reading at which the held batches answer (-1: after the run)
        std::vector<int> Lotes;
        QString StLinea;
    } casos[] = {
        {"TrasLaSeptima", 1, 14, {1}, QStringLiteral("FALLO DEL LOTE 1")},
        {"TrasLaOctava", 1, 16, {1}, QStringLiteral("FALLO DEL LOTE 1")},
        {"EntreLaUltimaMiradaYLaNovena", 1, 17, {1}, QStringLiteral("FALLO DEL LOTE 1")},
        {"Nunca", 1, -1, {1}, sinConfirmar(1)},
        // One batch failed early, the other never answers: both are told.
        {"UnoFallaYOtroNuncaResponde", 2, 4, {1}, QStringLiteral("FALLO DEL LOTE 1\r\n") + sinConfirmar(2)},
    };
    core::SetTickSourceForTesting(&TRelojDeLaEspera::Tick);
    const int antes = TThLiquidador::Vivos();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.Caso);
        FBase.Sql(QStringLiteral("UPDATE GN_PROGR SET TIP_DOCU = ? WHERE COD_PROG = 'ZNmCtpli'"), {int(c.SmHilos)});
        TServidorGuion::Retener(1);
        TServidorGuion::Retener(2);
        TRelojDeLaEspera::Soltar = c.InSoltar;
        TRelojDeLaEspera::Lotes = c.Lotes;
        FCajas->Clear();
        FCajas->SetObserver([](const ui::TDialogEntry& d) {
            if (EsLaEntrega(d)) {
                TRelojDeLaEspera::Lecturas = 0;
                TRelojDeLaEspera::Armado = true;
            }
        });
        {
            suite::TDialogoQbeGuard todos([](suite::TQbeCondiciones&, QWidget*) { return true; });
            Boton("ZFDBQbe1")->click();
        }
        Boton("BitBtnAcepta")->click();
        TRelojDeLaEspera::Armado = false;
        TServidorGuion::Soltar(1);
        TServidorGuion::Soltar(2);
        EXPECT_EQ(Desenlace(), kErrores);
        EXPECT_TRUE(Boton("BitBtnErrores")->isEnabled());
        EXPECT_EQ(ListaDeErrores(), QStringList{c.StLinea});
        FormaEnReposo();
    }
    core::SetTickSourceForTesting(nullptr);
    EsperarHilosLiberados(antes);
}

TEST_P(CorridaFormaTest, UnaFilaBorradaDeLaRejillaQuedaFueraDeLaCorridaYNoDelServidor)
{
    FBase.Sembrar(12, 1);
    Iniciar(1);
    auto* rejilla = FForma->ZafiroDBgrid1;
    const auto borrar = [&](int pInFila) {
        rejilla->setCurrentIndex(rejilla->model()->index(pInFila, 1));
        QTest::keyClick(rejilla, Qt::Key_Delete, Qt::ControlModifier);
    };
    // Answered "No": the row stays.
    FCajas->QueueAnswer(ui::TMsgResult::No);
    borrar(2);
    ASSERT_EQ(FCajas->Count(), 1);
    EXPECT_EQ(FCajas->Entries()[0].StText, QStringLiteral("¿Eliminar el registro?"));
    EXPECT_EQ(FDtm->QryNmCtrre->RecordCount(), 12);
    // Answered "Sí": employee 103 leaves the list, and the count follows.
    borrar(2);
    EXPECT_EQ(FDtm->QryNmCtrre->RecordCount(), 11);
    EXPECT_EQ(FForma->GbQBEGrid->title(), QStringLiteral(" Nro. Registros: 11 "));
    FCajas->Clear();
    // During the run the grid is read-only: no question, no row less.
    FCajas->SetObserver([&](const ui::TDialogEntry& d) {
        if (EsLaEntrega(d))
            borrar(0);
    });
    Boton("BitBtnAcepta")->click();
    EXPECT_EQ(Desenlace(), kExito);
    EXPECT_EQ(FCajas->Count(), 2);
    EXPECT_EQ(Pendientes(), 1);
    EXPECT_EQ(FBase.Valor(QStringLiteral("SELECT LIQ_UIDA FROM NM_CTRRE WHERE COD_EMPL = 103")).toString(), QStringLiteral("N"));
    EXPECT_EQ(FBase.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1")).toInt(), 12);
    FormaEnReposo();
}

ZAFIRO_ON_EVERY_BACKEND(CorridaFormaTest);

} // namespace
} // namespace zafiro::test
