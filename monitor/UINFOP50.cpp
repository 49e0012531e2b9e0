/*
 * Drives a fixed-size progress window fed by a loop on the user-interface thread. Inicializar
 * resets it; for each item the caller then gives its name, which stamps the start time, and
 * reports its end, which updates times, gauge and colour through Terminar; Finalizar ends the run.
 * Texts go through Mostrar, which paints at once because the loop does not return to the event
 * loop. FContinuarProceso links the stop button, the caller and MensajeDelProceso, which writes
 * nothing while it is false.
 */
#include "monitor/UINFOP50.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"
#include "platform/ui/ConnectHandler.h"
#include "platform/ui/Gauge.h"
#include "platform/ui/ProcessMessages.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using zafiro::core::TDateTime;

QPointer<TFrmInfoP50> FrmInfoP50;

QString TextoUltimoTiempo(TDateTime pDtLapso)
{
    uint16_t h = 0, m = 0, s = 0, ms = 0;
    // The hour is decoded but not shown, so an item of 61 minutes reads "1m:0s:0ms".
    zafiro::core::DecodeTime(pDtLapso, h, m, s, ms);
    return QStringLiteral("%1m:%2s:%3ms").arg(m).arg(s).arg(ms);
}

QString TextoTiempoTranscurrido(TDateTime pDtLapso)
{
    return zafiro::core::FormatDateTime(QStringLiteral("h'h':nn'm':ss's'"), pDtLapso);
}

QString TextoEmpleado(long double pIdentificacion, const QString& pNombre)
{
    // The conversion to double keeps whole identifications exact up to 2^53, about 9 x 10^15.
    return zafiro::core::FormatFloat(QStringLiteral("0"), double(pIdentificacion)) + QStringLiteral("   ") + pNombre;
}

namespace {

constexpr int kAltoPSuperior = 89;
constexpr int kAltoPSuperior1 = 26;

// pChNombre may be null, as for the fixed captions, which then get no object name. The parent
// widget owns and deletes the label.
QLabel* Etiqueta(QWidget* pPadre, const char* pChNombre, const QString& pStTexto, QRect pGeometria)
{
    auto* l = new QLabel(pStTexto, pPadre);
    if (pChNombre)
        l->setObjectName(QString::fromLatin1(pChNombre));
    l->setGeometry(pGeometria);
    return l;
}

QWidget* Panel(QWidget* pPadre, const char* pChNombre, int pInAlto)
{
    auto* p = new QWidget(pPadre);
    p->setObjectName(QString::fromLatin1(pChNombre));
    p->setFixedHeight(pInAlto);
    return p;
}

QPushButton* Boton(QWidget* pPadre, const char* pChNombre, const QString& pStTexto, int pInX)
{
    auto* b = new QPushButton(pStTexto, pPadre);
    b->setObjectName(QString::fromLatin1(pChNombre));
    b->setFlat(true);
    b->setGeometry(pInX, 3, 110, 25);
    return b;
}

} // namespace

TFrmInfoP50::TFrmInfoP50(QWidget* pOwner) : QWidget(pOwner, Qt::Window | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("FrmInfoP50"));
    setWindowTitle(QStringLiteral("Información del Proceso"));
    QFont fuente = font();
    fuente.setPointSize(8);
    setFont(fuente);

    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    PSuperior = Panel(this, "PSuperior", kAltoPSuperior);
    LNombreItemActual = Etiqueta(PSuperior, "LNombreItemActual", QString(), QRect(8, 6, 331, 16));
    LItemActual = Etiqueta(PSuperior, "LItemActual", QString(), QRect(345, 6, 154, 16));
    LItemActual->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont negrita = LItemActual->font();
    negrita.setBold(true);
    LItemActual->setFont(negrita);
    LItemActual->setStyleSheet(QStringLiteral("color: #000080;"));
    Etiqueta(PSuperior, nullptr, QStringLiteral("Mensaje del Proceso:"), QRect(8, 26, 110, 16));
    LMensajeDelProceso = Etiqueta(PSuperior, "LMensajeDelProceso", QString(), QRect(120, 26, 379, 16));
    Etiqueta(PSuperior, nullptr, QStringLiteral("Ultimo Error:"), QRect(8, 44, 110, 16));
    LUltimoError = Etiqueta(PSuperior, "LUltimoError", QString(), QRect(120, 44, 379, 26));
    LUltimoError->setWordWrap(true);
    LUltimoError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Etiqueta(PSuperior, nullptr, QStringLiteral("Número de errores producidos:"), QRect(8, 70, 160, 16));
    LNumeroDeErroresProducidos = Etiqueta(PSuperior, "LNumeroDeErroresProducidos", QString(), QRect(170, 70, 100, 16));
    columna->addWidget(PSuperior);

    GBTiempos = new QGroupBox(QStringLiteral(" Estadísticas "), this);
    GBTiempos->setObjectName(QStringLiteral("GBTiempos"));
    GBTiempos->setFixedHeight(60);
    auto* tiempos = new QVBoxLayout(GBTiempos);
    tiempos->setContentsMargins(3, 15, 3, 2);
    tiempos->setSpacing(0);
    PSuperior1 = Panel(GBTiempos, "PSuperior1", kAltoPSuperior1);
    Etiqueta(PSuperior1, nullptr, QStringLiteral("Ultimo tiempo Registrado:"), QRect(5, 5, 130, 16));
    LUltimoTiempo = Etiqueta(PSuperior1, "LUltimoTiempo", QString(), QRect(137, 5, 100, 16));
    Etiqueta(PSuperior1, nullptr, QStringLiteral("Tiempo Transcurrido:"), QRect(255, 5, 110, 16));
    LTiempoTranscurrido = Etiqueta(PSuperior1, "LTiempoTranscurrido", QString(), QRect(367, 5, 120, 16));
    tiempos->addWidget(PSuperior1);
    PInferior1 = Panel(GBTiempos, "PInferior1", 17);
    GBarraDeAvance = new zafiro::ui::TGauge(PInferior1);
    GBarraDeAvance->setObjectName(QStringLiteral("GBarraDeAvance"));
    GBarraDeAvance->setGeometry(4, 3, 493, 11);
    GBarraDeAvance->SetBorder(false);
    GBarraDeAvance->SetForeColor(zafiro::ui::clLime);
    GBarraDeAvance->SetMaxValue(0);
    tiempos->addWidget(PInferior1);
    columna->addWidget(GBTiempos);

    PInferior = Panel(this, "PInferior", 31);
    SBVerDetalles = Boton(PInferior, "SBVerDetalles", QStringLiteral("&Ver Detalles"), 8);
    BDetenerProceso = Boton(PInferior, "BDetenerProceso", QStringLiteral("Detener Proceso"), 198);
    BSalir = Boton(PInferior, "BSalir", QStringLiteral("&Salir"), 389);
    columna->addWidget(PInferior);

    zafiro::ui::ConnectHandler(SBVerDetalles, &QPushButton::clicked, this, &TFrmInfoP50::SBVerDetallesClick);
    zafiro::ui::ConnectHandler(BDetenerProceso, &QPushButton::clicked, this, &TFrmInfoP50::BDetenerProcesoClick);
    zafiro::ui::ConnectHandler(BSalir, &QPushButton::clicked, this, &TFrmInfoP50::BSalirClick);

    // The height covers the stacked blocks, 89 + 60 + 31 = 180, plus one pixel. SBVerDetallesClick
    // computes from these sizes, so change them together with the panel heights.
    setFixedSize(507, 181);
    if (const QScreen* pantalla = screen())
        move(pantalla->availableGeometry().center() - rect().center());
    FormCreate();
}

TFrmInfoP50::~TFrmInfoP50() = default;

void TFrmInfoP50::FormCreate()
{
    FVerDetalles = true;
}

// setText alone only schedules a paint, which a busy loop would delay until messages are next
// processed; repaint draws the label immediately.
void TFrmInfoP50::Mostrar(QLabel* pLabel, const QString& pStTexto)
{
    pLabel->setText(pStTexto);
    pLabel->repaint();
}

void TFrmInfoP50::Inicializar(int32_t pCantidadDeRegistros, bool pResetAll)
{
    if (pCantidadDeRegistros < 1)
        throw zafiro::core::Exception(
            QStringLiteral("No hay registros que procesar: la lista está vacía. Consulte de nuevo los empleados con "
                           "marcaciones pendientes en el periodo."));
    // This call also advances FItemActual, paints the old total and processes messages, so the
    // total and the zero index must be set after it.
    NombreItemActual(QString());
    FItemsAProcesar = pCantidadDeRegistros;
    AsignarItemActual(0);
    // Without pResetAll a further phase keeps the error count, the times, the button states and a
    // stop already requested; the item, gauge and colour start again.
    if (pResetAll) {
        AsignarNumeroDeErrores(0);
        UltimoError(QString());
        Mostrar(LUltimoTiempo, QStringLiteral("00m:00s:00ms"));
        Mostrar(LTiempoTranscurrido, QStringLiteral("0h:00m:00s"));
        BSalir->setEnabled(false);
        BDetenerProceso->setEnabled(true);
        // The next named item, not this call, starts the total clock.
        FHoraDeInicioTransAsignada = false;
        FContinuarProceso = true;
    }
    // Has to follow the reset of FContinuarProceso: while that flag is false the old message is
    // not cleared.
    MensajeDelProceso(QString());
    GBarraDeAvance->SetMaxValue(pCantidadDeRegistros);
    GBarraDeAvance->SetProgress(0);
    FColor = TColorAvance{};
    PintarColor();
    // The qualifier is needed: the member PasosDeColor, which takes no argument, hides the free
    // function.
    FPasosDeColor = ::PasosDeColor(pCantidadDeRegistros);
    show();
    zafiro::ui::ProcessMessages();
}

void TFrmInfoP50::NombreItemActual(const QString& Value)
{
    // Counts on from the last index: after Inicializar left 0, the first item is shown as 1.
    NombreItemActual(Value, FItemActual + 1);
}

void TFrmInfoP50::NombreItemActual(const QString& Value, int32_t pInRegActu)
{
    Mostrar(LNombreItemActual, Value);
    AsignarItemActual(pInRegActu);
    // Read once, so that the first item and the whole run start at the same instant. Messages are
    // processed after the stamp, so the time spent in them counts towards the item.
    const TDateTime ahora = zafiro::core::Now();
    if (!FHoraDeInicioTransAsignada) {
        FHoraDeInicioTrans = ahora;
        FHoraDeInicioTransAsignada = true;
    }
    FHoraDeInicioItem = ahora;
    zafiro::ui::ProcessMessages();
}

void TFrmInfoP50::EmpleadoActual(long double pIdentificacion, const QString& pNombre)
{
    NombreItemActual(TextoEmpleado(pIdentificacion, pNombre));
}

void TFrmInfoP50::EmpleadoActual(long double pIdentificacion, const QString& pNombre, int32_t pInRegActu)
{
    NombreItemActual(TextoEmpleado(pIdentificacion, pNombre), pInRegActu);
}

void TFrmInfoP50::ItemActualTerminado()
{
    // Moves on from the gauge's own position, not from FItemActual, so progress does not depend on
    // the numbers given when naming items.
    Terminar(GBarraDeAvance->Progress() + 1);
}

void TFrmInfoP50::EmpleadoActualTerminado()
{
    ItemActualTerminado();
}

void TFrmInfoP50::EmpleadoActualTerminado(int32_t pInRegActu)
{
    Terminar(pInRegActu);
}

void TFrmInfoP50::Terminar(int pInPosicion)
{
    MostrarUltimoTiempo();
    MostrarTiempoTranscurrido();
    // The position is set before the colour step, which reads it back from the gauge.
    GBarraDeAvance->SetProgress(pInPosicion);
    DarPasoDeColor(FColor, GBarraDeAvance->Progress(), GBarraDeAvance->MaxValue(), FPasosDeColor);
    PintarColor();
}

void TFrmInfoP50::PintarColor()
{
    GBarraDeAvance->SetForeColor(ColorDeAvance(FColor));
}

void TFrmInfoP50::MensajeDelProceso(const QString& Value)
{
    // While a stop is pending the text stays as BDetenerProcesoClick left it; even Finalizar's
    // closing message is then dropped.
    if (FContinuarProceso)
        Mostrar(LMensajeDelProceso, Value);
}

void TFrmInfoP50::UltimoError(const QString& Value)
{
    if (Value.isEmpty()) {
        Mostrar(LUltimoError, QString());
        return;
    }
    // The item's name is taken from its label, so an error must be reported before the next item
    // is named, or it is shown under the wrong one.
    Mostrar(LUltimoError, LNombreItemActual->text() + QStringLiteral(": ") + Value);
    AsignarNumeroDeErrores(FNumeroDeErroresProducidos + 1);
}

void TFrmInfoP50::Finalizar()
{
    MostrarTiempoTranscurrido();
    MensajeDelProceso(QStringLiteral("PROCESO TERMINADO"));
    BSalir->setEnabled(true);
    BDetenerProceso->setEnabled(false);
    // Bypasses FColor: a later Terminar would paint the progress colour over the blue.
    GBarraDeAvance->SetForeColor(zafiro::ui::clBlue);
}

void TFrmInfoP50::AsignarItemActual(int32_t pInValor)
{
    FItemActual = pInValor;
    Mostrar(LItemActual, TextoDeAvance(FItemActual, FItemsAProcesar));
}

void TFrmInfoP50::AsignarNumeroDeErrores(int32_t pInValor)
{
    FNumeroDeErroresProducidos = pInValor;
    Mostrar(LNumeroDeErroresProducidos, QString::number(pInValor));
}

void TFrmInfoP50::MostrarUltimoTiempo()
{
    Mostrar(LUltimoTiempo, TextoUltimoTiempo(zafiro::core::Now() - FHoraDeInicioItem));
}

void TFrmInfoP50::MostrarTiempoTranscurrido()
{
    Mostrar(LTiempoTranscurrido, TextoTiempoTranscurrido(zafiro::core::Now() - FHoraDeInicioTrans));
}

void TFrmInfoP50::BDetenerProcesoClick()
{
    // The message goes first, because MensajeDelProceso ignores its text once the flag is false.
    // The loop itself goes on until the caller reads ContinuarProceso.
    MensajeDelProceso(QStringLiteral("DETENIENDO EL PROCESO..."));
    FContinuarProceso = false;
}

void TFrmInfoP50::BSalirClick()
{
    // close() hides the window without deleting it, as the constructor does not set
    // WA_DeleteOnClose; a new Inicializar can show it again.
    close();
}

void TFrmInfoP50::SBVerDetallesClick()
{
    // Hiding takes 26 from the group box (60 to 34) and 89 + 26 = 115 from the window (181 to 66);
    // showing adds the same amounts back, so two clicks cancel out.
    FVerDetalles = !FVerDetalles;
    PSuperior->setVisible(FVerDetalles);
    PSuperior1->setVisible(FVerDetalles);
    const int signo = FVerDetalles ? 1 : -1;
    // Fixed sizes: the maxima are the heights in force, shown or not.
    GBTiempos->setFixedHeight(GBTiempos->maximumHeight() + signo * kAltoPSuperior1);
    setFixedSize(maximumWidth(), maximumHeight() + signo * (kAltoPSuperior + kAltoPSuperior1));
}
