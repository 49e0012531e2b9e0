// The process information window on real widgets (offscreen): its operations, buttons,
// colour steps and times. The clock is replaced so that times are exact.
#include "monitor/UINFOP50.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Thread.h"
#include "platform/ui/DialogRecorder.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/FramePacer.h"
#include "platform/ui/Gauge.h"
#include "platform/ui/ProcessMessages.h"
#include "tests/support/TestSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

namespace zafiro::test {
namespace {

using core::TDateTime;

class FrmInfoP50Test : public TInvariantFormatTest {
protected:
    void SetUp() override
    {
        TInvariantFormatTest::SetUp();
        FAhora = core::EncodeDateTime(2024, 3, 4, 8, 0, 0, 0);
        core::SetClockForTesting([this] { return FAhora; });
        FVentana = std::make_unique<TFrmInfoP50>();
    }
    void TearDown() override
    {
        FVentana.reset();
        core::SetClockForTesting({});
        TInvariantFormatTest::TearDown();
    }
    void Avanzar(int pInMs) { FAhora = TDateTime(FAhora.Val + pInMs / core::MSecsPerDay); }
    QString Texto(const char* pChNombre) const
    {
        // What the window shows once it has painted its latest state.
        FVentana->Pintar();
        auto* l = FVentana->findChild<QLabel*>(QString::fromLatin1(pChNombre));
        EXPECT_NE(l, nullptr) << pChNombre;
        return l ? l->text() : QString();
    }
    QPushButton* Boton(const char* pChNombre) const { return FVentana->findChild<QPushButton*>(QString::fromLatin1(pChNombre)); }
    ui::TGauge* Barra() const { return FVentana->findChild<ui::TGauge*>(QStringLiteral("GBarraDeAvance")); }

    TDateTime FAhora;
    std::unique_ptr<TFrmInfoP50> FVentana;
};

// Before Inicializar the window is hidden and the gauge has a maximum of 0; details are shown from
// the start.
TEST_F(FrmInfoP50Test, CreadaOcultaConSusComponentes)
{
    EXPECT_FALSE(FVentana->isVisible());
    EXPECT_EQ(FVentana->windowTitle(), QStringLiteral("Información del Proceso"));
    EXPECT_TRUE(FVentana->VerDetalles());
    EXPECT_EQ(FVentana->size(), QSize(507, 181));
    ASSERT_NE(Barra(), nullptr);
    EXPECT_EQ(Barra()->MaxValue(), 0);
    EXPECT_EQ(Barra()->ForeColor(), ui::clLime);
    EXPECT_EQ(Boton("SBVerDetalles")->text(), QStringLiteral("&Ver Detalles"));
    EXPECT_EQ(Boton("BDetenerProceso")->text(), QStringLiteral("Detener Proceso"));
    EXPECT_EQ(Boton("BSalir")->text(), QStringLiteral("&Salir"));
    EXPECT_EQ(FVentana->findChild<QGroupBox*>(QStringLiteral("GBTiempos"))->title(), QStringLiteral(" Estadísticas "));
}

// A batch job's form is never shown: the window of its walk is not shown either, and
// counts all the same; under a form a person sees, it shows.
TEST_F(FrmInfoP50Test, InicializarNoMuestraLaVentanaDeUnDuenoOculto)
{
    QWidget dueno;
    auto* ventana = new TFrmInfoP50(&dueno);
    ventana->Inicializar(4, true);
    ventana->EmpleadoActual(101, QStringLiteral("Ana"));
    ventana->EmpleadoActualTerminado();
    EXPECT_FALSE(ventana->isVisible());
    EXPECT_EQ(ventana->findChild<ui::TGauge*>(QStringLiteral("GBarraDeAvance"))->Progress(), 1);
    dueno.show();
    ventana->Inicializar(4, true);
    EXPECT_TRUE(ventana->isVisible());
}

TEST_F(FrmInfoP50Test, InicializarConCuarentaDejaTodoEnCeroYMuestraLaVentana)
{
    // Leaves one error behind, so the empty text and the count of 0 below come from the full reset
    // and not from a fresh window.
    FVentana->UltimoError(QStringLiteral("antes"));
    FVentana->Inicializar(40, true);
    EXPECT_TRUE(FVentana->isVisible());
    EXPECT_EQ(Texto("LNombreItemActual"), QString());
    EXPECT_EQ(Texto("LItemActual"), QStringLiteral("0 de 40"));
    EXPECT_EQ(Texto("LMensajeDelProceso"), QString());
    EXPECT_EQ(Texto("LUltimoError"), QString());
    EXPECT_EQ(Texto("LNumeroDeErroresProducidos"), QStringLiteral("0"));
    // The starting text is padded with zeros, unlike the measured times, which read like
    // "0m:59s:999ms".
    EXPECT_EQ(Texto("LUltimoTiempo"), QStringLiteral("00m:00s:00ms"));
    EXPECT_EQ(Texto("LTiempoTranscurrido"), QStringLiteral("0h:00m:00s"));
    // While a process runs only stopping is possible; Finalizar swaps the two buttons.
    EXPECT_FALSE(Boton("BSalir")->isEnabled());
    EXPECT_TRUE(Boton("BDetenerProceso")->isEnabled());
    EXPECT_EQ(Barra()->Progress(), 0);
    EXPECT_EQ(Barra()->MaxValue(), 40);
    EXPECT_EQ(Barra()->ForeColor(), ui::RGB(0, 255, 0));
    EXPECT_DOUBLE_EQ(FVentana->PasosDeColor(), 12.75);
    EXPECT_TRUE(FVentana->ContinuarProceso());
}

// Uses try and catch instead of EXPECT_THROW to check the start of the message. The hidden window
// and the maximum of 0 show that the total is checked before anything changes.
TEST_F(FrmInfoP50Test, UnTotalDeCeroSeRechazaSinTocarLaVentana)
{
    try {
        FVentana->Inicializar(0, true);
        FAIL() << "no exception";
    } catch (const core::Exception& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("No hay registros que procesar"))) << e.what();
    }
    EXPECT_FALSE(FVentana->isVisible());
    EXPECT_EQ(Barra()->MaxValue(), 0);
}

// NombreItemActual advances the item number and ItemActualTerminado moves the gauge, so each pass
// needs both. The step is 255 / (4 / 2) = 127.5: red rises to 127 and 255, then green drops to 127
// and 0.
TEST_F(FrmInfoP50Test, CuatroItemsRecorrenDeVerdeARojoYTerminanEnAzul)
{
    FVentana->Inicializar(4, true);
    const std::pair<int, int> esperado[] = {{127, 255}, {255, 255}, {255, 127}, {255, 0}};
    for (int i = 0; i < 4; ++i) {
        FVentana->NombreItemActual(QStringLiteral("item %1").arg(i + 1));
        EXPECT_EQ(Texto("LItemActual"), QStringLiteral("%1 de 4").arg(i + 1));
        FVentana->ItemActualTerminado();
        EXPECT_EQ(Barra()->Progress(), i + 1);
        EXPECT_EQ(Barra()->ForeColor(), ui::RGB(esperado[i].first, esperado[i].second, 0)) << i;
    }
    FVentana->ItemActualTerminado(); // clamped at the maximum
    EXPECT_EQ(Barra()->Progress(), 4);
    FVentana->Finalizar();
    EXPECT_EQ(Barra()->ForeColor(), ui::clBlue);
    EXPECT_EQ(Texto("LMensajeDelProceso"), QStringLiteral("PROCESO TERMINADO"));
    EXPECT_TRUE(Boton("BSalir")->isEnabled());
    EXPECT_FALSE(Boton("BDetenerProceso")->isEnabled());
}

// The item number and the gauge position are independent: item 7 is current while the gauge goes
// to 6. A position past the total is clamped, so 99 of 10 ends at 10.
TEST_F(FrmInfoP50Test, LasFormasConNumeroFijanElItemYLaPosicion)
{
    FVentana->Inicializar(10, true);
    FVentana->EmpleadoActual(101.0L, QStringLiteral("ANA PEREZ"), 7);
    EXPECT_EQ(FVentana->ItemActual(), 7);
    EXPECT_EQ(Texto("LItemActual"), QStringLiteral("7 de 10"));
    FVentana->EmpleadoActualTerminado(6);
    EXPECT_EQ(Barra()->Progress(), 6);
    FVentana->EmpleadoActualTerminado(99);
    EXPECT_EQ(Barra()->Progress(), 10);
}

// The identification is a floating value shown as a whole number, so 12.6 reads 13. Without an
// explicit number each call advances the item by one, hence item 2 after two calls.
TEST_F(FrmInfoP50Test, EmpleadoActualMuestraLaIdentificacionRedondeadaTresBlancosYElNombre)
{
    FVentana->Inicializar(3, true);
    FVentana->EmpleadoActual(71234567.0L, QStringLiteral("ANA PEREZ"));
    EXPECT_EQ(Texto("LNombreItemActual"), QStringLiteral("71234567   ANA PEREZ"));
    FVentana->EmpleadoActual(12.6L, QStringLiteral("B"));
    EXPECT_EQ(Texto("LNombreItemActual"), QStringLiteral("13   B"));
    EXPECT_EQ(FVentana->ItemActual(), 2);
}

// The error text is prefixed with the current item's label, so the item has to be named before its
// error is reported. An empty text only clears the label and is not counted.
TEST_F(FrmInfoP50Test, UltimoErrorNombraElItemYCuenta)
{
    FVentana->Inicializar(3, true);
    FVentana->NombreItemActual(QStringLiteral("101   ANA"));
    FVentana->UltimoError(QStringLiteral("sin turno"));
    EXPECT_EQ(Texto("LUltimoError"), QStringLiteral("101   ANA: sin turno"));
    EXPECT_EQ(Texto("LNumeroDeErroresProducidos"), QStringLiteral("1"));
    FVentana->UltimoError(QString());
    EXPECT_EQ(Texto("LUltimoError"), QString());
    EXPECT_EQ(FVentana->NumeroDeErroresProducidos(), 1);
    // Without a full reset the count carries over.
    FVentana->Inicializar(3, false);
    EXPECT_EQ(FVentana->NumeroDeErroresProducidos(), 1);
    FVentana->Inicializar(3, true);
    EXPECT_EQ(FVentana->NumeroDeErroresProducidos(), 0);
}

// Stopping sets a flag that the running process must read through ContinuarProceso. Until a full
// reset, later messages are ignored, including the "PROCESO TERMINADO" of Finalizar.
TEST_F(FrmInfoP50Test, DetenerCallaLosMensajesHastaElSiguienteReinicio)
{
    FVentana->Inicializar(3, true);
    Boton("BDetenerProceso")->click();
    EXPECT_FALSE(FVentana->ContinuarProceso());
    EXPECT_EQ(Texto("LMensajeDelProceso"), QStringLiteral("DETENIENDO EL PROCESO..."));
    FVentana->MensajeDelProceso(QStringLiteral("otro"));
    FVentana->Finalizar();
    EXPECT_EQ(Texto("LMensajeDelProceso"), QStringLiteral("DETENIENDO EL PROCESO..."));
    FVentana->Inicializar(3, true);
    EXPECT_TRUE(FVentana->ContinuarProceso());
    EXPECT_EQ(Texto("LMensajeDelProceso"), QString());
}

// The last time covers a single item and the elapsed time the whole run. Elapsed seconds are cut
// and not rounded: 59999 ms reads 59s.
TEST_F(FrmInfoP50Test, TiemposDelItemYTranscurridoSegunElReloj)
{
    FVentana->Inicializar(5, true);
    FVentana->NombreItemActual(QStringLiteral("uno"));
    Avanzar(59999);
    FVentana->ItemActualTerminado();
    EXPECT_EQ(Texto("LUltimoTiempo"), QStringLiteral("0m:59s:999ms"));
    EXPECT_EQ(Texto("LTiempoTranscurrido"), QStringLiteral("0h:00m:59s"));
    FVentana->NombreItemActual(QStringLiteral("dos"));
    Avanzar(61000);
    FVentana->ItemActualTerminado();
    EXPECT_EQ(Texto("LUltimoTiempo"), QStringLiteral("1m:1s:0ms"));
    // The two items took 59999 + 61000 = 120999 ms. Subtracting that brings the run to exactly
    // 3907 s, which is 1h:05m:07s.
    Avanzar((3600 + 5 * 60 + 7) * 1000 - 120999);
    FVentana->Finalizar();
    EXPECT_EQ(Texto("LTiempoTranscurrido"), QStringLiteral("1h:05m:07s"));
}

uint32_t gInTics = 0;

// A walk of a thousand employees inside one frame: the window paints its texts once, and
// the message box that follows shows the last employee and count.
TEST_F(FrmInfoP50Test, UnRecorridoEnUnCuadroPintaUnaVezYLaCajaMuestraElUltimo)
{
    gInTics = 5000;
    core::SetTickSourceForTesting([] { return gInTics; });
    FVentana->Inicializar(1000, true);
    const auto* pintor = FVentana->findChild<ui::TFramePacer*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(pintor, nullptr);
    const int antes = pintor->Paints();
    auto* nombre = FVentana->findChild<QLabel*>(QStringLiteral("LNombreItemActual"));
    auto* item = FVentana->findChild<QLabel*>(QStringLiteral("LItemActual"));
    for (int i = 1; i <= 1000; ++i) {
        FVentana->EmpleadoActual(100 + i, QStringLiteral("EMPLEADO %1").arg(i));
        FVentana->EmpleadoActualTerminado();
    }
    EXPECT_LE(pintor->Paints() - antes, 1);
    EXPECT_EQ(Barra()->Progress(), 1000);

    ui::TRecordingDialogs dialogos;
    QString enLaCaja;
    dialogos->SetObserver([&](const ui::TDialogEntry&) { enLaCaja = nombre->text() + QStringLiteral(" | ") + item->text(); });
    ui::DialogService().ShowMessage(QStringLiteral("Podrá consultar el estado del proceso"));
    EXPECT_EQ(enLaCaja, QStringLiteral("1100   EMPLEADO 1000 | 1000 de 1000"));

    // A frame later the next employee is shown at once.
    gInTics += ui::TFramePacer::kFrameMs;
    FVentana->EmpleadoActual(2000, QStringLiteral("OTRO"));
    EXPECT_EQ(nombre->text(), QStringLiteral("2000   OTRO"));
    core::SetTickSourceForTesting(nullptr);
}

// Both texts drop their larger units: 1 h 2 m 3 s 4 ms loses the hour, and a run of one day and
// 1:05:07 loses the day.
TEST(TextosDeTiempoTest, HorasYDiasNoSeMuestranEnElUltimoTiempo)
{
    // No fixture prepares the format here, so the test sets the global settings itself.
    core::FormatSettings() = core::TFormatSettings::Invariant();
    const TDateTime lapso = core::EncodeTime(1, 2, 3, 4);
    EXPECT_EQ(TextoUltimoTiempo(lapso), QStringLiteral("2m:3s:4ms"));
    EXPECT_EQ(TextoUltimoTiempo(TDateTime(lapso.Val + 2)), QStringLiteral("2m:3s:4ms"));
    EXPECT_EQ(TextoTiempoTranscurrido(TDateTime(core::EncodeTime(1, 5, 7, 0).Val + 1)), QStringLiteral("1h:05m:07s"));
}

// Hiding the details takes 115 pixels off the window (181 to 66) and shrinks the statistics box
// from 60 to 34; a second click must restore both exactly.
TEST_F(FrmInfoP50Test, VerDetallesDosVecesVuelveALasAlturas)
{
    // Shows the window first, because Qt reports a child as visible only while its parents are
    // shown.
    FVentana->Inicializar(3, true);
    auto* tiempos = FVentana->findChild<QGroupBox*>(QStringLiteral("GBTiempos"));
    Boton("SBVerDetalles")->click();
    EXPECT_FALSE(FVentana->VerDetalles());
    EXPECT_EQ(FVentana->height(), 181 - 115);
    EXPECT_EQ(tiempos->height(), 34);
    EXPECT_FALSE(FVentana->findChild<QWidget*>(QStringLiteral("PSuperior"))->isVisible());
    EXPECT_TRUE(Barra()->isVisible());
    Boton("SBVerDetalles")->click();
    EXPECT_TRUE(FVentana->VerDetalles());
    EXPECT_EQ(FVentana->height(), 181);
    EXPECT_EQ(tiempos->height(), 60);
    EXPECT_EQ(Boton("SBVerDetalles")->text(), QStringLiteral("&Ver Detalles"));
}

// What the run shows fits: every caption and value within its label, no label over
// another, the statistics panels below the box's caption, with the details shown or not.
TEST_F(FrmInfoP50Test, LosTextosCabenSinMontarse)
{
    FVentana->Inicializar(169, true);
    QFont negrita = FVentana->EtiquetaMensaje()->font();
    negrita.setBold(true);
    FVentana->EtiquetaMensaje()->setFont(negrita);
    FVentana->MensajeDelProceso(QStringLiteral("GENERANDO INFORMACIÓN PARA PROCESAR..."));
    FVentana->EmpleadoActual(10940374, QStringLiteral("Martha Murillo Gutiérrez"));
    Avanzar(59999);
    FVentana->EmpleadoActualTerminado();
    FVentana->UltimoError(QStringLiteral("marcación incompleta"));
    ASSERT_EQ(Texto("LUltimoTiempo"), QStringLiteral("0m:59s:999ms"));
    auto* tiempos = FVentana->findChild<QGroupBox*>(QStringLiteral("GBTiempos"));
    const auto en = [&](const QWidget* w) { return QRect(w->mapTo(FVentana.get(), QPoint(0, 0)), w->size()); };
    for (bool detalles : {true, false}) {
        SCOPED_TRACE(detalles ? "con detalles" : "sin detalles");
        std::vector<QLabel*> etiquetas;
        for (QLabel* l : FVentana->findChildren<QLabel*>())
            if (l->isVisible() && !l->text().isEmpty())
                etiquetas.push_back(l);
        EXPECT_EQ(etiquetas.size(), detalles ? 12u : 0u);
        for (QLabel* l : etiquetas) {
            if (l->wordWrap())
                EXPECT_LE(l->heightForWidth(l->contentsRect().width()), l->contentsRect().height()) << l->text().toStdString();
            else
                EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width()) << l->text().toStdString();
            EXPECT_TRUE(FVentana->rect().contains(en(l))) << l->text().toStdString() << " " << en(l).x() << "," << en(l).y() << " " << en(l).width() << "x" << en(l).height() << " in " << FVentana->width() << "x" << FVentana->height();
            for (QLabel* otra : etiquetas)
                EXPECT_TRUE(l == otra || !en(l).intersects(en(otra))) << l->text().toStdString() << " / " << otra->text().toStdString();
        }
        const int caption = en(tiempos).top() + tiempos->fontMetrics().height();
        const QWidget* primero = detalles ? FVentana->findChild<QWidget*>(QStringLiteral("PSuperior1")) : Barra();
        EXPECT_GE(en(primero).top(), caption);
        EXPECT_TRUE(en(tiempos).contains(en(Barra())));
        if (detalles) {
            Boton("SBVerDetalles")->click();
            ui::ProcessMessages(); // the layout places the panels that remain
        }
    }
}

TEST_F(FrmInfoP50Test, SalirCierraLaVentana)
{
    // Finalizar has to come before the click: the exit button is disabled during a process, and
    // click() does nothing on a disabled button.
    FVentana->Inicializar(3, true);
    FVentana->Finalizar();
    Boton("BSalir")->click();
    EXPECT_FALSE(FVentana->isVisible());
}

} // namespace
} // namespace zafiro::test
