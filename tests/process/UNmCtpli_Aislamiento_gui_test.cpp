// A run owns the window until it ends. The module loaded through its export as a host
// loads it, on a zafiro-appserver process (SQLite and PostgreSQL); the person (or the host)
// does something during the run, through the widgets' own input events, at each stage:
// the walk, the start of the first thread, the wait, the closing message (closing the
// window, unloading the module and the application's end of the window included). Afterwards:
// only the listed company's listed marks settled, each once; the closing message and
// "&Errores"; the inputs as they were before; the host still standing.
#include "contracts/FrmFormaProcesos.h"
#include "contracts/GlobalesSesion.h"
#include "contracts/QbeConsulta.h"
#include "contracts/SesionSuite.h"
#include "contracts/ZFDBQbe.h"
#include "host/CNmCtpli.h"
#include "host/ObjetosModulo.h"
#include "library/UGnLibre.h"
#include "monitor/UEstProc.h"
#include "monitor/UINFOP50.h"
#include "platform/ui/Application.h"
#include "platform/ui/DialogRecorder.h"
#include "platform/ui/PageControl.h"
#include "process/DNmCtpli.h"
#include "process/UNmCtpli.h"
#include "process/UNmCtpli_Hilo.h"
#include "process/UNmCtpli_Liquidar.h"
#include "tests/process/CorridaPrueba.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <tuple>

namespace zafiro::test {
namespace {

enum class TAccion { Empresa, Filtro, Consultar, TeclaConsultar, Fechas, Cancelar, Cerrar, Descargar, FinDeLaAplicacion };
enum class TMomento { Recorrido, InicioHilo, Espera, Cierre };

const char* Nombre(TAccion a)
{
    switch (a) {
    case TAccion::Empresa: return "Empresa";
    case TAccion::Filtro: return "FiltroGrupo";
    case TAccion::Consultar: return "Consultar";
    case TAccion::TeclaConsultar: return "ConsultaPorTecla";
    case TAccion::Fechas: return "Fechas";
    case TAccion::Cancelar: return "Cancelar";
    case TAccion::Cerrar: return "Cerrar";
    case TAccion::Descargar: return "Descargar";
    case TAccion::FinDeLaAplicacion: return "FinDeLaAplicacion";
    }
    return "";
}

const char* Nombre(TMomento m)
{
    switch (m) {
    case TMomento::Recorrido: return "Recorrido";
    case TMomento::InicioHilo: return "InicioDeHilo";
    case TMomento::Espera: return "Espera";
    case TMomento::Cierre: return "MensajeDeCierre";
    }
    return "";
}

// The inputs a run locks, by their names.
const char* const kEntradas[] = {"cmbEmpresa", "EdtFecInic", "ZfFecha1", "EdtFecFina",  "ZfFecha2",     "EdtFecPago",
                                 "ZfFecha3",   "CBVErErrores", "ChKActCalendario", "ChkFiltrargrutr", "CBValFecFina",
                                 "CBSeleTurno", "ZFDBQbe1",   "BttTurnos",   "BitBtnCancela"};

using TCaso = std::tuple<TBackend, TAccion, TMomento>;

class AislamientoTest : public TInvariantFormatTest, public ::testing::WithParamInterface<TCaso> {
protected:
    void SetUp() override
    {
        TInvariantFormatTest::SetUp();
        ZAFIRO_REQUIRE_BACKEND(std::get<0>(GetParam()));
        ASSERT_TRUE(FBase.Disponible());
        core::SetClockForTesting([] { return core::EncodeDateTime(2024, 3, 15, 10, 0, 0, 0); });
        suite::LimpiarGlobalesSesion();
        LiberarEstadoProceso();
        IntervalosDePrueba(FHome, 1000);
    }
    void TearDown() override
    {
        ZOpUnLoadDll();
        DeshacerCorrida();
        if (FServidor)
            FServidor->Matar();
        core::SetClockForTesting({});
        TInvariantFormatTest::TearDown();
    }

    TAccion Accion() const { return std::get<1>(GetParam()); }
    TMomento Momento() const { return std::get<2>(GetParam()); }
    TFrmNmCtpli& Forma() const { return *FrmPrincipal; }
    template <typename T>
    T* Control(const char* pNombre) const
    {
        T* c = FrmPrincipal ? FrmPrincipal->findChild<T*>(QString::fromLatin1(pNombre)) : nullptr;
        EXPECT_NE(c, nullptr) << pNombre;
        return c;
    }

    // ANA may use companies 1 and 2; company 1 lists 30 employees, each with a work group
    // (the filter box switches the list's statement), company 2 has one mark. Three
    // threads, and a server whose Procesar takes a moment, so that the wait lasts.
    void Iniciar()
    {
        FBase.Sembrar(30, 1);
        for (int e = 101; e <= 130; ++e)
            FBase.Sql(QStringLiteral("INSERT INTO NM_EMPGT (COD_EMPR, COD_EMPL, NRO_CONT, COD_GRUT) VALUES (1, ?, '1', 7)"), {double(e)});
        FBase.Sql(QStringLiteral("INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) VALUES ('ANA', 2)"));
        FBase.Sql(QStringLiteral("UPDATE GN_PROGR SET TIP_DOCU = 3 WHERE COD_PROG = 'ZNmCtpli'"));
        FServidor = ServidorDelModulo(FBase, "[Pruebas]\nPausaProcesarMs=700\n");
        ASSERT_NE(FServidor->Puerto(), 0);
        const auto w = [](const QString& s) { return reinterpret_cast<const char16_t*>(s.utf16()); };
        const QString dcom = QStringLiteral("DCOM"), alias = QStringLiteral("ZAFIRO"), servidor = QStringLiteral("127.0.0.1"),
                      usuario = QStringLiteral("ANA"), clave = kClaveAna, empresa = QStringLiteral("1"), nada,
                      version = QStringLiteral("7.1;2024-03-15");
        ZOpLoadDllW(0, w(dcom), w(alias), w(servidor), w(usuario), w(clave), w(empresa), w(nada), w(version));
        ASSERT_NE(FrmPrincipal, nullptr);
        Forma().resize(1100, 660);
        Forma().show();
        ASSERT_TRUE(Forma().SesionIniciada());
        ASSERT_EQ(Forma().cmbEmpresa->count(), 2);
        suite::TDialogoQbeGuard todos([](suite::TQbeCondiciones&, QWidget*) { return true; });
        Control<QPushButton>("ZFDBQbe1")->click();
        ASSERT_EQ(FrmPrincipal->Dtm().QryNmCtrre->RecordCount(), 30);
        for (const char* nombre : kEntradas)
            FHabilitadas.push_back(Control<QWidget>(nombre)->isEnabled());
        FInExcepciones = ui::Application().ExceptionCount();
    }

    // What the person (or the host) does, by the widgets' input events: a disabled
    // widget ignores them, as it ignores a person.
    void Actuar()
    {
        FBoHecho = true;
        switch (Accion()) {
        case TAccion::Empresa:
            QTest::keyClick(Control<QComboBox>("cmbEmpresa"), Qt::Key_Down);
            break;
        case TAccion::Filtro:
            QTest::mouseClick(Control<QCheckBox>("ChkFiltrargrutr"), Qt::LeftButton);
            break;
        case TAccion::Consultar: {
            suite::TDialogoQbeGuard todos([](suite::TQbeCondiciones&, QWidget*) { return true; });
            QTest::mouseClick(Control<QPushButton>("ZFDBQbe1"), Qt::LeftButton);
            break;
        }
        case TAccion::TeclaConsultar: {
            suite::TDialogoQbeGuard todos([](suite::TQbeCondiciones&, QWidget*) { return true; });
            QTest::keyClick(&Forma(), Qt::Key_O, Qt::AltModifier);
            break;
        }
        case TAccion::Fechas:
            QTest::keyClicks(Control<QLineEdit>("EdtFecInic"), QStringLiteral("9"));
            QTest::keyClicks(Control<QLineEdit>("EdtFecPago"), QStringLiteral("9"));
            break;
        case TAccion::Cancelar:
            QTest::mouseClick(Control<QPushButton>("BitBtnCancela"), Qt::LeftButton);
            break;
        case TAccion::Cerrar:
            Forma().close();
            break;
        case TAccion::Descargar:
            ZOpUnLoadDll();
            break;
        case TAccion::FinDeLaAplicacion:
            // What the application object's end does with the window it owns, without an unload.
            ui::Application().Release(FrmPrincipal);
            break;
        }
        // While the run waits, the progress tab stays and "&Errores" stays off, whatever
        // refreshes the form (the list's own refresh included).
        if (Momento() == TMomento::Espera && FrmPrincipal && CorridaEnCurso()) {
            Forma().Reglas().DtsNmCtrreStateChange();
            FBoTabDuranteLaEspera = Forma().pgeProceso->TabVisible(Forma().TbsGrdProgreso);
            FBoErroresDuranteLaEspera = Control<QPushButton>("BitBtnErrores")->isEnabled();
        }
    }

    // Arms the action at its stage and presses Accept.
    void Correr()
    {
        QTimer vigia;
        bool entregado = false;
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            if (FBoHecho)
                return;
            const bool caminando = FrmInfoP50 && FrmInfoP50->isVisible() && FrmInfoP50->ItemActual() >= 2;
            if ((Momento() == TMomento::Recorrido && caminando && !gArHilos[1])
                || (Momento() == TMomento::InicioHilo && caminando && gArHilos[1])
                || (Momento() == TMomento::Espera && entregado))
                Actuar();
        });
        FCajas->SetObserver([&](const ui::TDialogEntry& d) {
            if (EsLaEntrega(d)) {
                entregado = true;
                FLotes = LotesConHilo();
            }
            else if (Momento() == TMomento::Cierre && d.StText.startsWith(QStringLiteral("Proceso terminado")) && !FBoHecho)
                Actuar();
        });
        vigia.start(0);
        FInHilosAntes = TThLiquidador::Vivos();
        QTest::mouseClick(Control<QPushButton>("BitBtnAcepta"), Qt::LeftButton);
        vigia.stop();
        FCajas->SetObserver({});
    }

    // Company 1's listed marks settled at most once each, nothing of company 2.
    void BaseSana()
    {
        EsperarHilosLiberados(FInHilosAntes); // abandoned threads end as their connections are aborted
        EXPECT_EQ(FBase.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 2 AND LIQ_UIDA = 'N'")).toInt(), 1);
        EXPECT_EQ(FBase.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_PRELI WHERE COD_EMPR = 2")).toInt(), 0);
        EXPECT_EQ(FBase.Valor(QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT RMT_CTRR) FROM NM_PRELI")).toInt(), 0);
        EXPECT_EQ(FBase.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_PRELI WHERE COD_EMPR = 1")).toInt(),
                  FBase.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'S'")).toInt());
    }

    ScopedSettingsHome FHome;
    TBasePrueba FBase{std::get<0>(GetParam())};
    std::unique_ptr<TProcesoServidor> FServidor;
    ui::TRecordingDialogs FCajas;
    std::vector<bool> FHabilitadas;
    std::vector<int> FLotes; // the batches handed out, as the hand-over saw them
    int FInExcepciones = 0;
    int FInHilosAntes = 0;
    bool FBoHecho = false;
    bool FBoTabDuranteLaEspera = true;
    bool FBoErroresDuranteLaEspera = false;
};

TEST_P(AislamientoTest, LaCorridaNoSeEnteraYLaBaseQuedaSana)
{
    Iniciar();
    Correr();
    ASSERT_TRUE(FBoHecho) << "the stage was never reached";
    BaseSana();
    EXPECT_FALSE(CorridaEnCurso());
    const bool libera = Accion() == TAccion::Descargar || Accion() == TAccion::FinDeLaAplicacion;
    const bool detiene = Accion() == TAccion::Cerrar || libera;
    if (!detiene || Momento() == TMomento::Cierre) {
        // Nothing reached the run: three batches of ten, each employee once, every listed
        // mark settled, the usual message.
        EXPECT_EQ(FLotes, (std::vector<int>{10, 10, 10}));
        EXPECT_EQ(Desenlace(*FCajas), kExito);
        EXPECT_EQ(MarcasPendientes(FBase), 0);
    } else {
        // Closed or unloaded mid-run: stopped, no message, nothing used after it was freed.
        EXPECT_EQ(Desenlace(*FCajas), QString());
    }
    if (Momento() == TMomento::Espera && !detiene) {
        EXPECT_TRUE(FBoTabDuranteLaEspera);
        EXPECT_FALSE(FBoErroresDuranteLaEspera);
    }
    EXPECT_EQ(ui::Application().ExceptionCount(), FInExcepciones);
    if (libera) {
        EXPECT_EQ(FrmPrincipal, nullptr);
        EXPECT_EQ(EstadoProceso(), nullptr);
        return;
    }
    ASSERT_NE(FrmPrincipal, nullptr);
    if (Accion() == TAccion::Cerrar) {
        EXPECT_EQ(EstadoProceso(), nullptr); // the tracker went with the stopped run
    }
    // The inputs come back as they were, and none of the person's changes took.
    for (size_t i = 0; i < std::size(kEntradas); ++i)
        EXPECT_EQ(Control<QWidget>(kEntradas[i])->isEnabled(), FHabilitadas[i]) << kEntradas[i];
    EXPECT_TRUE(Control<QPushButton>("BitBtnAcepta")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("BitBtnErrores")->isEnabled());
    EXPECT_EQ(suite::EmpresaActual(), 1);
    EXPECT_EQ(Forma().cmbEmpresa->currentIndex(), 0);
    EXPECT_FALSE(Control<QCheckBox>("ChkFiltrargrutr")->isChecked());
    EXPECT_EQ(Control<QLineEdit>("EdtFecInic")->text(), QStringLiteral("01/03/2024"));
    EXPECT_EQ(Control<QLineEdit>("EdtFecPago")->text(), QStringLiteral("31/03/2024"));
    if (Accion() != TAccion::Cerrar) {
        EXPECT_TRUE(Forma().isVisible());
    }
}

INSTANTIATE_TEST_SUITE_P(Tabla, AislamientoTest,
                         ::testing::Combine(::testing::Values(TBackend::SQLite, TBackend::PG),
                                            ::testing::Values(TAccion::Empresa, TAccion::Filtro, TAccion::Consultar,
                                                              TAccion::TeclaConsultar, TAccion::Fechas, TAccion::Cancelar,
                                                              TAccion::Cerrar, TAccion::Descargar, TAccion::FinDeLaAplicacion),
                                            ::testing::Values(TMomento::Recorrido, TMomento::InicioHilo, TMomento::Espera,
                                                              TMomento::Cierre)),
                         [](const ::testing::TestParamInfo<TCaso>& i) {
                             return BackendName(::testing::TestParamInfo<TBackend>(std::get<0>(i.param), i.index)) + "_"
                                    + Nombre(std::get<1>(i.param)) + "_" + Nombre(std::get<2>(i.param));
                         });

} // namespace
} // namespace zafiro::test
