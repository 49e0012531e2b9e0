#include "launcher/LoteHost.h"

#include "contracts/ZFDBQbe.h"
#include "platform/core/Exceptions.h"
#include "platform/report/PreviewHandler.h"
#include "platform/report/ReportExport.h"
#include "platform/ui/ConnectHandler.h"
#include "platform/ui/DialogRecorder.h"
#include "platform/ui/DialogService.h"
#include "platform/ui/ProcessMessages.h"
#include "process/PropiedadesLote.h"
#include "server/Conciliacion.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <ctime>

namespace {

constexpr int kIntervaloAvanceMs = 250;
constexpr int kMaxHilos = 20;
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
};

// A box's text, each of its lines indented under the caption.
QString Sangrado(const QString& pStTexto)
{
    QString t = pStTexto;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lineas = t.split(QLatin1Char('\n'));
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
    if (pStTexto.isEmpty())
        return;
    pEdit.selectAll();
    pEdit.insert(pStTexto);
}

} // namespace

TOpcionesLote OpcionesLote(const QString& pStDesde, const QString& pStHasta, const QString& pStPago, bool pBoFiltroGrupo,
                           const QString& pStHilos, const QString& pStSalida, bool pBoMedir)
{
    TOpcionesLote o;
    o.BoMedir = pBoMedir;
    o.StDesde = pStDesde;
    o.StHasta = pStHasta;
    o.StPago = pStPago;
    o.BoFiltroGrupo = pBoFiltroGrupo;
    o.StSalida = pStSalida;
    if (!pStHilos.isEmpty()) {
        bool ok = false;
        o.InHilos = pStHilos.toInt(&ok);
        if (!ok || o.InHilos < 1 || o.InHilos > kMaxHilos)
            throw zafiro::core::Exception(QStringLiteral("--hilos debe ser un número de 1 a %1: %2").arg(kMaxHilos).arg(pStHilos));
    }
    return o;
}

QString LineaDeAvance(int pInHechos, int pInTotal, double pDoSegundos)
{
    const int porcentaje = pInTotal > 0 ? int(100.0 * pInHechos / pInTotal) : 0;
    QString linea = QStringLiteral("Avance: %1 de %2 empleados (%3 %)").arg(pInHechos).arg(pInTotal).arg(porcentaje);
    if (pInHechos <= 0 || pDoSegundos <= 0)
        return linea;
    const double ritmo = pInHechos / pDoSegundos;
    const double faltan = std::max(0, pInTotal - pInHechos) / ritmo;
    return linea + QStringLiteral(", %1 empleados/s, faltan unos %2 s").arg(ritmo, 0, 'f', 1).arg(qRound(faltan));
}

int CorrerLote(QWidget& pForma, const TOpcionesLote& pOpciones, QTextStream& pOut)
{
    auto grabador = std::make_unique<zafiro::ui::TDialogRecorder>();
    zafiro::ui::TDialogRecorder& dialogos = *grabador;
    QElapsedTimer reloj;
    reloj.start();
    TMedidaLote medida;
    dialogos.SetObserver([&pOut, &reloj, &medida](const zafiro::ui::TDialogEntry& d) {
        // Taken first: the dialogs run on the user-interface thread, whose CPU is measured.
        if (d.StText.startsWith(kEntrega)) {
            medida.InEntregaNs = reloj.nsecsElapsed();
            medida.InCpuEntregaNs = CpuDelHiloNs();
        } else if (d.StText.startsWith(kExito) || d.StText.startsWith(kErrores)) {
            medida.InCierreNs = reloj.nsecsElapsed();
            medida.InCpuCierreNs = CpuDelHiloNs();
        }
        pOut << QStringLiteral("[%1] %2\n").arg(d.StCaption, Sangrado(d.StText));
        pOut.flush();
    });
    zafiro::ui::TDialogServiceGuard guardia(std::move(grabador));

    QPushButton* acepta = nullptr;
    QPushButton* errores = nullptr;
    QLabel* item = nullptr;
    QLabel* nombre = nullptr;
    QLabel* tiempo = nullptr;
    const bool listo = zafiro::ui::RunProtected([&] {
        QLineEdit* inicio = Control<QLineEdit>(pForma, "EdtFecInic");
        QLineEdit* fin = Control<QLineEdit>(pForma, "EdtFecFina");
        QLineEdit* pago = Control<QLineEdit>(pForma, "EdtFecPago");
        acepta = Control<QPushButton>(pForma, "BitBtnAcepta");
        errores = Control<QPushButton>(pForma, "BitBtnErrores");
        item = Control<QLabel>(pForma, "LblItemActual");
        nombre = Control<QLabel>(pForma, "LblNomEmpl");
        tiempo = Control<QLabel>(pForma, "LblEllapsed");
        Escribir(*inicio, pOpciones.StDesde);
        Escribir(*fin, pOpciones.StHasta);
        Escribir(*pago, pOpciones.StPago);
        pOut << QStringLiteral("Periodo: %1 a %2, pago %3\n").arg(inicio->text(), fin->text(), pago->text());
        pOut.flush();
        QCheckBox* grupo = Control<QCheckBox>(pForma, "ChkFiltrargrutr");
        if (pOpciones.BoFiltroGrupo && !grupo->isChecked())
            grupo->click();
        pForma.setProperty(kPropHilosLote, pOpciones.InHilos);
        // Every employee with pending marks: the query without conditions.
        QElapsedTimer lista;
        lista.start();
        Control<zafiro::suite::TZFDBQbe>(pForma, "ZFDBQbe1")->Kquery();
        zafiro::ui::ProcessMessages();
        medida.InListaMs = lista.elapsed();
    });
    if (!listo)
        return kLoteSinIniciar;
    if (!acepta->isEnabled()) {
        pOut << QStringLiteral("No hay empleados con marcaciones pendientes en el periodo.\n");
        pOut.flush();
        return kLoteSinIniciar;
    }

    // Progress: a line whenever the tab's labels change, while Accept's run waits.
    QElapsedTimer aceptado;
    QString ultimo;
    QTimer avance;
    const QRegularExpression cuenta(QStringLiteral("^\\s*(\\d+) de (\\d+)\\s*$"));
    QObject::connect(&avance, &QTimer::timeout, [&] {
        const QString estado = item->text() + QLatin1Char('|') + nombre->text() + QLatin1Char('|') + tiempo->text();
        if (estado == ultimo)
            return;
        ultimo = estado;
        const QRegularExpressionMatch m = cuenta.match(item->text());
        if (!m.hasMatch() || m.captured(2).toInt() == 0)
            return;
        pOut << LineaDeAvance(m.captured(1).toInt(), m.captured(2).toInt(), aceptado.elapsed() / 1000.0) << QStringLiteral(" · ")
             << nombre->text() << QStringLiteral(" · ") << tiempo->text() << '\n';
        pOut.flush();
    });
    aceptado.start();
    avance.start(kIntervaloAvanceMs);
    acepta->click();
    avance.stop();

    int estado = kLoteSinIniciar;
    for (const zafiro::ui::TDialogEntry& d : dialogos.Entries()) {
        if (d.StText.startsWith(kExito))
            estado = kLoteExito;
        else if (d.StText.startsWith(kErrores))
            estado = kLoteErrores;
    }
    pOut << QStringLiteral("Resultado: %1\n")
                .arg(estado == kLoteExito     ? kExito
                     : estado == kLoteErrores ? kErrores
                                              : QStringLiteral("la preliquidación no se pudo iniciar."));
    const QString conciliacion = pForma.property(kPropConciliacion).toString();
    if (estado != kLoteSinIniciar && !conciliacion.trimmed().isEmpty()) {
        pOut << QStringLiteral("Conciliación del servidor:\n");
        for (const QString& l : zafiro::server::TConciliacion::DeFila(conciliacion).Lineas())
            pOut << QStringLiteral("  ") << l << '\n';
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
            const QString carpeta = pOpciones.StSalida.isEmpty() ? QDir::currentPath() : pOpciones.StSalida;
            if (!QDir().mkpath(carpeta))
                throw zafiro::core::EInOutError(QStringLiteral("No se pudo crear la carpeta %1.").arg(carpeta));
            for (const QString& a : zafiro::report::ExportReport(*reporte, carpeta, QStringLiteral("RptErrores")))
                pOut << QStringLiteral("Reporte de errores: %1\n").arg(a);
        });
        if (!hecho || !reporte)
            pOut << QStringLiteral("El reporte de errores no se pudo exportar.\n");
    }
    if (pOpciones.BoMedir) {
        pOut << QStringLiteral("Medición: hilos=%1 sondeos=%2 lista_ms=%3")
                    .arg(pForma.property(kPropHilosCorrida).toInt())
                    .arg(pForma.property(kPropSondeosCorrida).toInt())
                    .arg(medida.InListaMs);
        if (medida.InEntregaNs >= 0 && medida.InCierreNs >= medida.InEntregaNs)
            pOut << QStringLiteral(" espera_ms=%1 cpu_ui_espera_ms=%2")
                        .arg(double(medida.InCierreNs - medida.InEntregaNs) / 1e6, 0, 'f', 3)
                        .arg(double(medida.InCpuCierreNs - medida.InCpuEntregaNs) / 1e6, 0, 'f', 3);
        pOut << '\n' << QStringLiteral("Medición: conciliacion=%1\n").arg(conciliacion.simplified());
    }
    pOut.flush();
    return estado;
}
