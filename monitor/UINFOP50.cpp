#include "monitor/UINFOP50.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Formatting.h"
#include "platform/ui/ConnectHandler.h"
#include "platform/ui/FramePacer.h"
#include "platform/ui/Gauge.h"
#include "platform/ui/ProcessMessages.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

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
constexpr int kAltoPInferior1 = 17;
// Where the statistics box's panels start: below its caption, as the design has them. The
// style's own contents margins are larger, and would not leave room for both panels.
constexpr int kTopeGBTiempos = 15;

QLabel* Etiqueta(QWidget* pPadre, const char* pChNombre, const QString& pStTexto)
{
    auto* l = new QLabel(pStTexto, pPadre);
    if (pChNombre)
        l->setObjectName(QString::fromLatin1(pChNombre));
    return l;
}

// A label whose text may outgrow it: it is cut at its own edge instead of pushing its
// neighbours out of the fixed-size window. pStMuestra: the longest text it usually shows.
QLabel* Valor(QWidget* pPadre, const char* pChNombre, const QString& pStMuestra = QString())
{
    QLabel* l = Etiqueta(pPadre, pChNombre, QString());
    if (pStMuestra.isEmpty()) {
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    } else {
        l->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(pStMuestra) + 4);
    }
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
    FPintor = new zafiro::ui::TFramePacer([this](bool pBoInmediato) { PintarTextos(pBoInmediato); }, this);
    QFont fuente = font();
    fuente.setPointSize(8);
    setFont(fuente);

    auto* columna = new QVBoxLayout(this);
    columna->setContentsMargins(0, 0, 0, 0);
    columna->setSpacing(0);

    // The rows are laid out by the captions' own widths: fixed positions cut them with
    // the fonts of this platform.
    PSuperior = Panel(this, "PSuperior", kAltoPSuperior);
    auto* detalle = new QGridLayout(PSuperior);
    detalle->setContentsMargins(8, 5, 8, 3);
    detalle->setHorizontalSpacing(6);
    detalle->setVerticalSpacing(2);
    LNombreItemActual = Valor(PSuperior, "LNombreItemActual");
    LItemActual = Etiqueta(PSuperior, "LItemActual", QString());
    LItemActual->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont negrita = LItemActual->font();
    negrita.setBold(true);
    LItemActual->setFont(negrita);
    LItemActual->setMinimumWidth(QFontMetrics(negrita).horizontalAdvance(QStringLiteral("000000 de 000000")));
    LItemActual->setStyleSheet(QStringLiteral("color: #000080;"));
    detalle->addWidget(LNombreItemActual, 0, 0, 1, 2);
    detalle->addWidget(LItemActual, 0, 2);
    detalle->addWidget(Etiqueta(PSuperior, nullptr, QStringLiteral("Mensaje del Proceso:")), 1, 0);
    LMensajeDelProceso = Valor(PSuperior, "LMensajeDelProceso");
    detalle->addWidget(LMensajeDelProceso, 1, 1, 1, 2);
    detalle->addWidget(Etiqueta(PSuperior, nullptr, QStringLiteral("Ultimo Error:")), 2, 0, Qt::AlignLeft | Qt::AlignTop);
    LUltimoError = Valor(PSuperior, "LUltimoError");
    LUltimoError->setWordWrap(true);
    LUltimoError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LUltimoError->setFixedHeight(2 * LUltimoError->fontMetrics().lineSpacing());
    detalle->addWidget(LUltimoError, 2, 1, 1, 2);
    detalle->addWidget(Etiqueta(PSuperior, nullptr, QStringLiteral("Número de errores producidos:")), 3, 0);
    LNumeroDeErroresProducidos = Valor(PSuperior, "LNumeroDeErroresProducidos");
    detalle->addWidget(LNumeroDeErroresProducidos, 3, 1, 1, 2);
    detalle->setColumnStretch(1, 1);
    detalle->setRowStretch(4, 1);
    columna->addWidget(PSuperior);

    GBTiempos = new QGroupBox(QStringLiteral(" Estadísticas "), this);
    GBTiempos->setObjectName(QStringLiteral("GBTiempos"));
    GBTiempos->setFixedHeight(60);
    // The panels stack from the top of this area, which SBVerDetallesClick resizes with them.
    FCuerpoTiempos = new QWidget(GBTiempos);
    FCuerpoTiempos->setGeometry(3, kTopeGBTiempos, 507 - 6, kAltoPSuperior1 + kAltoPInferior1);
    auto* tiempos = new QVBoxLayout(FCuerpoTiempos);
    tiempos->setContentsMargins(0, 0, 0, 0);
    tiempos->setSpacing(0);
    PSuperior1 = Panel(FCuerpoTiempos, "PSuperior1", kAltoPSuperior1);
    auto* lapsos = new QHBoxLayout(PSuperior1);
    lapsos->setContentsMargins(5, 0, 5, 0);
    lapsos->setSpacing(4);
    lapsos->addWidget(Etiqueta(PSuperior1, nullptr, QStringLiteral("Ultimo tiempo Registrado:")));
    LUltimoTiempo = Valor(PSuperior1, "LUltimoTiempo", QStringLiteral("00m:00s:000ms"));
    lapsos->addWidget(LUltimoTiempo);
    lapsos->addStretch(1);
    lapsos->addWidget(Etiqueta(PSuperior1, nullptr, QStringLiteral("Tiempo Transcurrido:")));
    LTiempoTranscurrido = Valor(PSuperior1, "LTiempoTranscurrido", QStringLiteral("00h:00m:00s"));
    lapsos->addWidget(LTiempoTranscurrido);
    tiempos->addWidget(PSuperior1);
    PInferior1 = Panel(FCuerpoTiempos, "PInferior1", kAltoPInferior1);
    GBarraDeAvance = new zafiro::ui::TGauge(PInferior1);
    GBarraDeAvance->setObjectName(QStringLiteral("GBarraDeAvance"));
    GBarraDeAvance->setGeometry(1, 3, 493, 11);
    GBarraDeAvance->SetBorder(false);
    GBarraDeAvance->SetForeColor(zafiro::ui::clLime);
    GBarraDeAvance->SetMaxValue(0);
    tiempos->addWidget(PInferior1);
    tiempos->addStretch(1);
    columna->addWidget(GBTiempos);

    PInferior = Panel(this, "PInferior", 31);
    SBVerDetalles = Boton(PInferior, "SBVerDetalles", QStringLiteral("&Ver Detalles"), 8);
    BDetenerProceso = Boton(PInferior, "BDetenerProceso", QStringLiteral("Detener Proceso"), 198);
    BSalir = Boton(PInferior, "BSalir", QStringLiteral("&Salir"), 389);
    columna->addWidget(PInferior);

    zafiro::ui::ConnectHandler(SBVerDetalles, &QPushButton::clicked, this, &TFrmInfoP50::SBVerDetallesClick);
    zafiro::ui::ConnectHandler(BDetenerProceso, &QPushButton::clicked, this, &TFrmInfoP50::BDetenerProcesoClick);
    zafiro::ui::ConnectHandler(BSalir, &QPushButton::clicked, this, &TFrmInfoP50::BSalirClick);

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

// The labels used to repaint at once, as the window promised; fed by a walk over
// thousands of employees, that cost a repaint per employee, most of them never seen, and
// slowed the run more than its own work. They now take their texts at the screen's pace,
// always the latest, and every message box shows over the latest state (FramePacer.h).
void TFrmInfoP50::Mostrar(QLabel* pLabel, const QString& pStTexto)
{
    const auto it = std::find_if(FTextos.begin(), FTextos.end(), [pLabel](const auto& p) { return p.first == pLabel; });
    if (it != FTextos.end())
        it->second = pStTexto;
    else
        FTextos.emplace_back(pLabel, pStTexto);
    FPintor->Request();
}

QString TFrmInfoP50::Texto(const QLabel* pLabel) const
{
    const auto it = std::find_if(FTextos.begin(), FTextos.end(), [pLabel](const auto& p) { return p.first == pLabel; });
    return it != FTextos.end() ? it->second : pLabel->text();
}

void TFrmInfoP50::PintarTextos(bool pBoInmediato)
{
    for (const auto& [etiqueta, texto] : FTextos) {
        etiqueta->setText(texto);
        if (pBoInmediato)
            etiqueta->repaint();
    }
    FTextos.clear();
}

void TFrmInfoP50::Pintar()
{
    FPintor->Flush();
    GBarraDeAvance->repaint();
}

void TFrmInfoP50::Inicializar(int32_t pCantidadDeRegistros, bool pResetAll)
{
    if (pCantidadDeRegistros < 1)
        throw zafiro::core::Exception(
            QStringLiteral("No hay registros que procesar: la lista está vacía. Consulte de nuevo los empleados con "
                           "marcaciones pendientes en el periodo."));
    NombreItemActual(QString());
    FItemsAProcesar = pCantidadDeRegistros;
    AsignarItemActual(0);
    if (pResetAll) {
        AsignarNumeroDeErrores(0);
        UltimoError(QString());
        Mostrar(LUltimoTiempo, QStringLiteral("00m:00s:00ms"));
        Mostrar(LTiempoTranscurrido, QStringLiteral("0h:00m:00s"));
        BSalir->setEnabled(false);
        BDetenerProceso->setEnabled(true);
        FHoraDeInicioTransAsignada = false;
        FContinuarProceso = true;
    }
    MensajeDelProceso(QString());
    GBarraDeAvance->SetMaxValue(pCantidadDeRegistros);
    GBarraDeAvance->SetProgress(0);
    FColor = TColorAvance{};
    PintarColor();
    FPasosDeColor = ::PasosDeColor(pCantidadDeRegistros);
    Pintar();
    // Nobody looks at a batch job's window: the walk would pay for painting every row.
    if (!parentWidget() || parentWidget()->window()->isVisible())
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
    Mostrar(LUltimoError, Texto(LNombreItemActual) + QStringLiteral(": ") + Value);
    AsignarNumeroDeErrores(FNumeroDeErroresProducidos + 1);
}

void TFrmInfoP50::Finalizar()
{
    MostrarTiempoTranscurrido();
    MensajeDelProceso(QStringLiteral("PROCESO TERMINADO"));
    BSalir->setEnabled(true);
    BDetenerProceso->setEnabled(false);
    GBarraDeAvance->SetForeColor(zafiro::ui::clBlue);
    Pintar();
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
    FVerDetalles = !FVerDetalles;
    PSuperior->setVisible(FVerDetalles);
    PSuperior1->setVisible(FVerDetalles);
    const int signo = FVerDetalles ? 1 : -1;
    // Fixed sizes: the maxima are the heights in force, shown or not.
    GBTiempos->setFixedHeight(GBTiempos->maximumHeight() + signo * kAltoPSuperior1);
    FCuerpoTiempos->resize(FCuerpoTiempos->width(), FCuerpoTiempos->height() + signo * kAltoPSuperior1);
    setFixedSize(maximumWidth(), maximumHeight() + signo * (kAltoPSuperior + kAltoPSuperior1));
}
