#include "platform/report/ReportExport.h"

#include "platform/report/ExportFile_p.h"
#include "platform/report/ReportMarkup.h"


namespace zafiro::report {

namespace {

QString Linea(const QString& pStTexto, bool pBoMarkup, bool pBoQuitarBlancosFinales)
{
    QString texto = pBoMarkup ? StripMarkup(pStTexto) : pStTexto;
    // CR LF goes first so that the pair becomes one blank: "A", CR LF, "B" gives "A B" and not two
    // blanks.
    texto.replace(QLatin1String("\r\n"), QStringLiteral(" "));
    texto.replace(u'\r', u' ');
    texto.replace(u'\n', u' ');
    texto.replace(QChar::LineSeparator, u' ');
    if (pBoQuitarBlancosFinales) {
        qsizetype fin = texto.size();
        while (fin > 0 && texto[fin - 1].isSpace())
            --fin;
        texto.truncate(fin);
    }
    return texto;
}

} // namespace

QStringList TextLines(const TPreparedReport& pReport, const TTextExportSettings& pSettings)
{
    QStringList lineas;
    const auto agregar = [&](const QString& pStTexto, bool pBoMarkup) {
        const QString linea = Linea(pStTexto, pBoMarkup, pSettings.DeleteEmptyColumns);
        // A line of blanks alone counts as empty even when its trailing blanks were kept.
        if (pSettings.EmptyLines || !linea.trimmed().isEmpty())
            lineas << linea;
    };
    if (!pSettings.DataOnly)
        for (const TReportFact& hecho : pReport.HeaderFacts)
            agregar(hecho.Text, hecho.Markup);
    for (const TReportRow& fila : pReport.Rows)
        agregar(fila.Text, fila.Markup);
    if (!pSettings.DataOnly)
        for (const TReportFact& hecho : pReport.FooterFacts)
            agregar(hecho.Text, hecho.Markup);
    return lineas;
}

void ExportText(const TPreparedReport& pReport, const QString& pStPath, const TTextExportSettings& pSettings,
                const TExportProgress& pProgress)
{
    detail::TArchivoExportado archivo(pStPath);
    const QStringList lineas = TextLines(pReport, pSettings);
    for (int i = 0; i < lineas.size(); ++i) {
        if (archivo.Salida().write((lineas[i] + u'\n').toUtf8()) < 0)
            break; // Confirmar names the reason
        if (pProgress)
            pProgress(i + 1, int(lineas.size()));
    }
    archivo.Confirmar();
}

} // namespace zafiro::report
