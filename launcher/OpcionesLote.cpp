#include "launcher/OpcionesLote.h"

#include "launcher/OpcionesHost.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/FormatSettings.h"
#include "platform/report/ReportExport.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace {

constexpr int kMaxHilos = 20;

using zafiro::core::TDateTime;

[[noreturn]] void Rechazar(const QString& pStTexto)
{
    throw zafiro::core::Exception(pStTexto);
}

// The date of option pChNombre, or pDtOmision when it is not given.
TDateTime Fecha(const TOpcionesHost& pOpciones, const char* pChNombre, TDateTime pDtOmision, QString& pStTexto)
{
    if (!pOpciones.Activa(pChNombre)) {
        pStTexto.clear();
        return pDtOmision;
    }
    pStTexto = pOpciones.Valor(pChNombre).trimmed();
    const QString ejemplo = zafiro::core::DateToStr(pDtOmision);
    if (pStTexto.isEmpty())
        Rechazar(QStringLiteral("--%1 está vacía: se espera una fecha %2 (por ejemplo %3), o no dar la opción.")
                     .arg(QLatin1String(pChNombre), FormatoFechaLegible(), ejemplo));
    TDateTime fecha;
    if (!zafiro::core::TryStrToDate(pStTexto, fecha) || double(fecha) != double(int64_t(double(fecha))))
        Rechazar(QStringLiteral("--%1 \"%2\" no es una fecha: se espera %3 (por ejemplo %4).")
                     .arg(QLatin1String(pChNombre), pStTexto, FormatoFechaLegible(), ejemplo));
    return fecha;
}

void RevisarSalida(const QString& pStCarpeta)
{
    if (pStCarpeta.trimmed().isEmpty())
        Rechazar(QStringLiteral("--salida está vacía: se espera la carpeta del reporte de errores."));
    try {
        zafiro::report::CheckExportFolder(pStCarpeta);
    } catch (const zafiro::core::EInOutError& e) {
        Rechazar(QStringLiteral("--salida: ") + e.Message());
    }
}

} // namespace

QString FormatoFechaLegible()
{
    return zafiro::core::FormatSettings().ShortDateFormat.toLower().replace(QLatin1Char('y'), QLatin1Char('a'));
}

void RevisarEmpresa(const TOpcionesHost& pOpciones)
{
    if (!pOpciones.Activa("company"))
        return;
    const QString texto = pOpciones.Valor("company").trimmed();
    bool ok = false;
    const int codigo = texto.toInt(&ok);
    if (!ok || codigo < 1 || codigo > 32767)
        Rechazar(QStringLiteral("--company \"%1\" no es un código de empresa: se espera un número de 1 a 32767 "
                                "(o no dar la opción para la primera empresa del usuario).")
                     .arg(pOpciones.Valor("company")));
}

TOpcionesLote LeerOpcionesLote(const TOpcionesHost& pOpciones)
{
    TOpcionesLote o;
    o.BoFiltroGrupo = pOpciones.Activa("filtro-grupo");
    o.BoMedir = pOpciones.Activa("medir");
    o.BoSimular = pOpciones.Activa("simular");
    o.BoVentana = pOpciones.Activa("ventana");

    // The form's own dates: the current month, paid on its last day.
    const QDate hoy = QDate::currentDate();
    const TDateTime primero = zafiro::core::FromQDate(QDate(hoy.year(), hoy.month(), 1));
    const TDateTime ultimo = zafiro::core::FromQDate(QDate(hoy.year(), hoy.month(), hoy.daysInMonth()));
    const TDateTime desde = Fecha(pOpciones, "desde", primero, o.StDesde);
    const TDateTime hasta = Fecha(pOpciones, "hasta", ultimo, o.StHasta);
    const TDateTime pago = Fecha(pOpciones, "pago", ultimo, o.StPago);
    using zafiro::core::DateToStr;
    if (double(hasta) < double(desde))
        Rechazar(QStringLiteral("--hasta (%1) es anterior a --desde (%2): el periodo va de la fecha inicial a la final.")
                     .arg(DateToStr(hasta), DateToStr(desde)));
    if (double(pago) < double(desde))
        Rechazar(QStringLiteral("--pago (%1) es anterior al inicio del periodo (%2): la fecha de pago va en el periodo o después.")
                     .arg(DateToStr(pago), DateToStr(desde)));

    if (pOpciones.Activa("hilos")) {
        const QString texto = pOpciones.Valor("hilos");
        bool ok = false;
        o.InHilos = texto.trimmed().toInt(&ok);
        if (!ok || o.InHilos < 1 || o.InHilos > kMaxHilos)
            Rechazar(QStringLiteral("--hilos debe ser un número de 1 a %1: %2").arg(kMaxHilos).arg(texto));
    }
    if (pOpciones.Activa("salida")) {
        o.StSalida = pOpciones.Valor("salida");
        RevisarSalida(o.StSalida);
    }
    return o;
}
