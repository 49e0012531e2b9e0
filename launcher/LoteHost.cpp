#include "launcher/LoteHost.h"

#include "contracts/ZFDBQbe.h"
#include "platform/core/Exceptions.h"
#include "platform/report/PreviewHandler.h"
#include "platform/report/ReportExport.h"
#include "platform/ui/ConnectHandler.h"
#include "platform/ui/DialogRecorder.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/Gauge.h"
#include "platform/ui/ProcessMessages.h"
#include "process/PropiedadesLote.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <ctime>
#include <functional>

namespace {

constexpr int kIntervaloAvanceMs = 250;
// The longest a batch job stays silent while the run lasts.
constexpr int kSilencioMaximoMs = 5000;
const QString kExito = QStringLiteral("Proceso terminado Exitosamente.");
const QString kErrores = QStringLiteral("Proceso terminado con Errores.");
// The hand-over message: the run's wait follows it.
const QString kEntrega = QStringLiteral("Podrá consultar el estado del proceso");

// CPU time of the calling thread, in nanoseconds.
qint64 CpuDelHiloNs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// What --medir prints: instants on the batch job's clock and on this thread's CPU clock.
struct TMedidaLote {
    qint64 InListaMs = -1;
    qint64 InEntregaNs = -1, InCpuEntregaNs = 0; // at the hand-over message
    qint64 InCierreNs = -1, InCpuCierreNs = 0;   // at the closing message
    int InVentanasVisibles = 0;                  // the most top-level windows visible at once
};

// A box's text, each of its lines indented under the caption.
QString Sangrado(const QString& pStTexto)
{
    QString t = pStTexto;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lineas = t.split(QLatin1Char('\n'));
    // Blank lines are dropped, so two paragraphs come out as adjacent lines. The first line gets
    // no indent because it follows the caption.
    lineas.removeAll(QString());
    return lineas.join(QStringLiteral("\n    "));
}

template <typename T>
T* Control(QWidget& pForma, const char* pChNombre)
{
    T* c = pForma.findChild<T*>(QString::fromLatin1(pChNombre));
    if (!c)
        throw zafiro::core::Exception(QStringLiteral("El formulario no tiene el control %1.").arg(QString::fromLatin1(pChNombre)));
    return c;
}

// As typing does, so that the form hears the edit.
void Escribir(QLineEdit& pEdit, const QString& pStTexto)
{
    // An empty option keeps the value the form already shows.
    if (pStTexto.isEmpty())
        return;
    pEdit.selectAll();
    // insert() replaces the selection and signals textEdited, which setText() does not.
    pEdit.insert(pStTexto);
}

int VentanasVisibles()
{
    const QWidgetList ventanas = QApplication::topLevelWidgets();
    return int(std::count_if(ventanas.begin(), ventanas.end(), [](const QWidget* w) { return w->isVisible(); }));
}

// The progress lines of a run: the walk over the list as the information window counts
// it, then the wait as the progress tab shows it; a line whenever they change, and at
// least every kSilencioMaximoMs.
class TAvanceLote {
public:
    TAvanceLote(QWidget& pForma, QTextStream& pOut, const bool& pBoEntregado, TMedidaLote& pMedida)
        : FForma(pForma), FOut(pOut), FBoEntregado(pBoEntregado), FMedida(pMedida),
          FItem(Control<QLabel>(pForma, "LblItemActual")), FNombre(Control<QLabel>(pForma, "LblNomEmpl")),
          FTiempo(Control<QLabel>(pForma, "LblEllapsed"))
    {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Turno(); });
    }
    void Iniciar()
    {
        FAceptado.start();
        FSilencio.start();
        FTimer.start(kIntervaloAvanceMs);
    }
    void Detener() { FTimer.stop(); }
    // pBoForzar: a line even when nothing changed (at the hand-over and the closing message).
    void Turno(bool pBoForzar = false)
    {
        FMedida.InVentanasVisibles = std::max(FMedida.InVentanasVisibles, VentanasVisibles());
        // The counts and labels, without the rate, which moves with the clock alone.
        QString estado;
        const QString linea = FBoEntregado ? Espera(estado) : Recorrido(estado);
        if (linea.isEmpty() || (!pBoForzar && estado == FStUltimo && FSilencio.elapsed() < kSilencioMaximoMs))
            return;
        FStUltimo = estado;
        FSilencio.restart();
        FOut << linea << '\n';
        FOut.flush();
    }

private:
    // The information window's gauge counts the list's rows as the batches are cut.
    QString Recorrido(QString& pStEstado)
    {
        QWidget* info = FForma.findChild<QWidget*>(QStringLiteral("FrmInfoP50"));
        auto* barra = info ? info->findChild<zafiro::ui::TGauge*>(QStringLiteral("GBarraDeAvance")) : nullptr;
        if (!barra || barra->MaxValue() <= 0)
            return QString();
        if (!FRecorrido.isValid())
            FRecorrido.start();
        auto* nombre = info->findChild<QLabel*>(QStringLiteral("LNombreItemActual"));
        QString linea = LineaDeAvance(barra->Progress(), barra->MaxValue(), FRecorrido.elapsed() / 1000.0,
                                      QStringLiteral("Preparando los lotes"), QStringLiteral("filas"));
        pStEstado = QStringLiteral("%1/%2").arg(barra->Progress()).arg(barra->MaxValue());
        if (nombre && !nombre->text().trimmed().isEmpty()) {
            linea += QStringLiteral(" · ") + nombre->text().simplified();
            pStEstado += nombre->text();
        }
        return linea;
    }
    QString Espera(QString& pStEstado)
    {
        static const QRegularExpression cuenta(QStringLiteral("^\\s*(\\d+) de (\\d+)\\s*$"));
        const QRegularExpressionMatch m = cuenta.match(FItem->text());
        if (!m.hasMatch() || m.captured(2).toInt() == 0)
            return QString();
        QString linea = LineaDeAvance(m.captured(1).toInt(), m.captured(2).toInt(), FAceptado.elapsed() / 1000.0);
        pStEstado = FItem->text() + QLatin1Char('|') + FNombre->text() + QLatin1Char('|') + FTiempo->text();
        for (const QLabel* l : {FNombre, FTiempo})
            if (!l->text().trimmed().isEmpty())
                linea += QStringLiteral(" · ") + l->text().simplified();
        return linea;
    }

    QWidget& FForma;
    QTextStream& FOut;
    const bool& FBoEntregado;
    TMedidaLote& FMedida;
    QLabel* FItem;
    QLabel* FNombre;
    QLabel* FTiempo;
    QTimer FTimer;
    QElapsedTimer FAceptado, FRecorrido, FSilencio;
    QString FStUltimo;
};

} // namespace

struct TLoteHost::TEstado {
    TOpcionesLote Opciones;
    QTextStream& Out;
    zafiro::ui::TDialogRecorder* Dialogos = nullptr;
    std::unique_ptr<zafiro::ui::TDialogServiceGuard> Guardia;
    QElapsedTimer Reloj;
    TMedidaLote Medida;
    bool BoEntregado = false;
    std::function<void()> FnAvance; // a progress line now, while a run lasts

    TEstado(TOpcionesLote pOpciones, QTextStream& pOut) : Opciones(std::move(pOpciones)), Out(pOut) {}
};

TLoteHost::TLoteHost(TOpcionesLote pOpciones, QTextStream& pOut) : d(std::make_unique<TEstado>(std::move(pOpciones), pOut))
{
    auto grabador = std::make_unique<zafiro::ui::TDialogRecorder>();
    d->Dialogos = grabador.get();
    d->Reloj.start();
    TEstado& e = *d;
    grabador->SetObserver([&e](const zafiro::ui::TDialogEntry& pDialogo) {
        // Taken first: the dialogs run on the user-interface thread, whose CPU is measured.
        if (pDialogo.StText.startsWith(kEntrega)) {
            e.BoEntregado = true;
            e.Medida.InEntregaNs = e.Reloj.nsecsElapsed();
            e.Medida.InCpuEntregaNs = CpuDelHiloNs();
        } else if (pDialogo.StText.startsWith(kExito) || pDialogo.StText.startsWith(kErrores)) {
            e.Medida.InCierreNs = e.Reloj.nsecsElapsed();
            e.Medida.InCpuCierreNs = CpuDelHiloNs();
            if (e.FnAvance)
                e.FnAvance(); // where the wait ended
        }
        e.Out << QStringLiteral("[%1] %2\n").arg(pDialogo.StCaption, Sangrado(pDialogo.StText));
        e.Out.flush();
        if (e.BoEntregado && pDialogo.StText.startsWith(kEntrega) && e.FnAvance)
            e.FnAvance(); // where the wait begins
    });
    d->Guardia = std::make_unique<zafiro::ui::TDialogServiceGuard>(std::move(grabador));
}

TLoteHost::~TLoteHost() = default;

QString TLoteHost::MotivoSinIniciar() const
{
    for (const zafiro::ui::TDialogEntry& e : d->Dialogos->Entries())
        if (e.Icon == zafiro::ui::TMsgIcon::Error)
            return e.StText;
    return QString();
}

int TLoteHost::SinIniciar(const QString& pStMotivo)
{
    d->Out << QStringLiteral("Resultado: la preliquidación no se pudo iniciar");
    if (!pStMotivo.trimmed().isEmpty())
        d->Out << QStringLiteral(": ") << Sangrado(pStMotivo);
    d->Out << '\n';
    d->Out.flush();
    return kLoteSinIniciar;
}

int TLoteHost::Correr(QWidget& pForma)
{
    const TOpcionesLote& o = d->Opciones;
    QTextStream& out = d->Out;
    QPushButton* acepta = nullptr;
    QPushButton* errores = nullptr;
    QGroupBox* lista = nullptr;
    const bool listo = zafiro::ui::RunProtected([&] {
        QLineEdit* inicio = Control<QLineEdit>(pForma, "EdtFecInic");
        QLineEdit* fin = Control<QLineEdit>(pForma, "EdtFecFina");
        QLineEdit* pago = Control<QLineEdit>(pForma, "EdtFecPago");
        acepta = Control<QPushButton>(pForma, "BitBtnAcepta");
        errores = Control<QPushButton>(pForma, "BitBtnErrores");
        lista = Control<QGroupBox>(pForma, "GbQBEGrid");
        Escribir(*inicio, o.StDesde);
        Escribir(*fin, o.StHasta);
        Escribir(*pago, o.StPago);
        out << QStringLiteral("Periodo: %1 a %2, pago %3\n").arg(inicio->text(), fin->text(), pago->text());
        if (o.BoSimular)
            out << QStringLiteral("Simulación: lo liquidado se deshace al final de cada empleado; la base de datos no cambia.\n");
        out.flush();
        QCheckBox* grupo = Control<QCheckBox>(pForma, "ChkFiltrargrutr");
        if (o.BoFiltroGrupo && !grupo->isChecked())
            grupo->click();
        pForma.setProperty(kPropHilosLote, o.InHilos);
        pForma.setProperty(kPropSimularLote, o.BoSimular);
        // Every employee with pending marks: the query without conditions.
        QElapsedTimer reloj;
        reloj.start();
        Control<zafiro::suite::TZFDBQbe>(pForma, "ZFDBQbe1")->Kquery();
        zafiro::ui::ProcessMessages();
        d->Medida.InListaMs = reloj.elapsed();
    });
    if (!listo)
        return SinIniciar(MotivoSinIniciar());
    static const QRegularExpression ningunRegistro(QStringLiteral("Registros:\\s*0\\s*$"));
    if (!acepta->isEnabled() || ningunRegistro.match(lista->title()).hasMatch()) {
        out << QStringLiteral("No hay empleados con marcaciones pendientes en el periodo: no hay nada que liquidar.\n")
            << QStringLiteral("Resultado: nada pendiente en el periodo.\n");
        out.flush();
        return kLoteExito;
    }

    TAvanceLote avance(pForma, out, d->BoEntregado, d->Medida);
    d->FnAvance = [&avance] { avance.Turno(true); };
    avance.Iniciar();
    acepta->click();
    avance.Detener();
    d->FnAvance = nullptr;

    int estado = -1;
    for (const zafiro::ui::TDialogEntry& e : d->Dialogos->Entries()) {
        if (e.StText.startsWith(kExito))
            estado = kLoteExito;
        else if (e.StText.startsWith(kErrores))
            estado = kLoteErrores;
    }
    const int lanzados = pForma.property(kPropHilosCorrida).toInt();
    if (estado < 0) {
        // No closing message: batches that were handed out may have settled marks.
        if (lanzados <= 0 && !d->BoEntregado)
            return SinIniciar(MotivoSinIniciar());
        estado = kLoteInterrumpido;
        out << QStringLiteral("Resultado: La preliquidación se interrumpió: %1 de %2 lotes terminados; vuelva a ejecutarla para "
                              "liquidar lo pendiente.\n")
                   .arg(pForma.property(kPropLotesTerminados).toInt())
                   .arg(lanzados);
    } else {
        out << QStringLiteral("Resultado: %1%2\n").arg(estado == kLoteExito ? kExito : kErrores,
                                                       o.BoSimular ? QStringLiteral(" (simulación: nada se guardó)") : QString());
    }
    const QStringList conciliacion = pForma.property(kPropConciliacionLineas).toStringList();
    if (!conciliacion.isEmpty()) {
        out << (o.BoSimular ? QStringLiteral("Conciliación que el servidor habría escrito:\n") : QStringLiteral("Conciliación del servidor:\n"));
        for (const QString& l : conciliacion)
            out << QStringLiteral("  ") << l << '\n';
    }
    if (estado == kLoteErrores && errores->isEnabled()) {
        std::shared_ptr<const zafiro::report::TPreparedReport> reporte;
        const bool hecho = zafiro::ui::RunProtected([&] {
            {
                zafiro::report::TScopedPreviewHandler vista(
                    [&](std::shared_ptr<const zafiro::report::TPreparedReport> pReporte) { reporte = std::move(pReporte); });
                errores->click();
            }
            if (!reporte)
                return;
            const QString carpeta = o.StSalida.isEmpty() ? QDir::currentPath() : o.StSalida;
            if (!QDir().mkpath(carpeta))
                throw zafiro::core::EInOutError(QStringLiteral("No se pudo crear la carpeta %1.").arg(carpeta));
            for (const QString& a : zafiro::report::ExportReport(*reporte, carpeta, QStringLiteral("RptErrores")))
                out << QStringLiteral("Reporte de errores: %1\n").arg(a);
        });
        if (!hecho || !reporte)
            out << QStringLiteral("El reporte de errores no se pudo exportar.\n");
    }
    if (o.BoMedir) {
        const TMedidaLote& m = d->Medida;
        out << QStringLiteral("Medición: hilos=%1 sondeos=%2 lista_ms=%3").arg(lanzados).arg(pForma.property(kPropSondeosCorrida).toInt()).arg(m.InListaMs);
        if (m.InEntregaNs >= 0 && m.InCierreNs >= m.InEntregaNs)
            out << QStringLiteral(" espera_ms=%1 cpu_ui_espera_ms=%2")
                       .arg(double(m.InCierreNs - m.InEntregaNs) / 1e6, 0, 'f', 3)
                       .arg(double(m.InCpuCierreNs - m.InCpuEntregaNs) / 1e6, 0, 'f', 3);
        out << QStringLiteral(" filas=%1 recorrido_ms=%2")
                   .arg(pForma.property(kPropFilasRecorridas).toInt())
                   .arg(pForma.property(kPropRecorridoMs).toDouble(), 0, 'f', 3);
        out << '\n' << QStringLiteral("Medición: conciliacion=%1\n").arg(pForma.property(kPropConciliacion).toString().simplified());
        out << QStringLiteral("Medición: ventanas_visibles=%1\n").arg(m.InVentanasVisibles);
    }
    out.flush();
    return estado;
}

QString LineaDeAvance(int pInHechos, int pInTotal, double pDoSegundos, const QString& pStLema, const QString& pStQue)
{
    const int porcentaje = pInTotal > 0 ? int(100.0 * pInHechos / pInTotal) : 0;
    QString linea = QStringLiteral("%1: %2 de %3 %4 (%5 %)").arg(pStLema).arg(pInHechos).arg(pInTotal).arg(pStQue).arg(porcentaje);
    if (pInHechos <= 0 || pDoSegundos <= 0)
        return linea;
    const double ritmo = pInHechos / pDoSegundos;
    const double faltan = std::max(0, pInTotal - pInHechos) / ritmo;
    return linea + QStringLiteral(", %1 %2/s, faltan unos %3 s").arg(ritmo, 0, 'f', 1).arg(pStQue).arg(qRound(faltan));
}
