/*
 * Breaks styled text into lines and reports where each piece of a line stands. MedirTexto joins
 * the runs into one string with a format range for each, lets QTextLayout break it in layout
 * units, then cuts the lines back into fragments by run and divides by kUnidadesPorMm to get
 * millimetres. FuenteDe sizes the fonts with the same constant, so text and line width stay in one
 * scale.
 */
#include "platform/report/TextLayout_p.h"

#include <QTextLayout>
#include <QTextOption>
#include <cmath>

namespace zafiro::report::detail {

QFont FuenteDe(const TReportFont& pFuente, bool pBoNegrita, bool pBoCursiva, bool pBoSubrayado)
{
    QFont f(pFuente.Family);
    // Points to millimetres to layout units: 10 pt is 3.528 mm, so 353 units. The floor of 1 is
    // there because setPixelSize needs a size above zero.
    f.setPixelSize(std::max(1, int(std::lround(pFuente.Points * 25.4 / 72.0 * kUnidadesPorMm))));
    f.setBold(pFuente.Bold || pBoNegrita);
    f.setItalic(pFuente.Italic || pBoCursiva);
    f.setUnderline(pBoSubrayado);
    // Widths must scale with the size alone, whatever device paints them later.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(false);
    return f;
}

TTextoMedido MedirTexto(const std::vector<TTextRun>& pRuns, const TReportFont& pFuente, double pDoAncho,
                        THAlign pAlineacion, bool pBoAjustar)
{
    QString texto;
    QList<QTextLayout::FormatRange> formatos;
    for (const TTextRun& run : pRuns) {
        QString parte = run.Text;
        parte.replace(QLatin1String("\r\n"), QStringLiteral("\n"));
        parte.replace(u'\r', u'\n');
        // QTextLayout breaks at the line separator character, not at a line feed.
        parte.replace(u'\n', QChar::LineSeparator);
        parte.replace(u'\t', u' ');
        // Empty runs get a range too, since the loop further down pairs ranges with pRuns by
        // position.
        QTextLayout::FormatRange rango;
        rango.start = int(texto.size());
        rango.length = int(parte.size());
        rango.format.setFont(FuenteDe(pFuente, run.Bold, run.Italic, run.Underline));
        formatos.push_back(rango);
        texto += parte;
    }

    QTextLayout layout(texto, FuenteDe(pFuente, false, false, false));
    QTextOption opcion;
    opcion.setWrapMode(pBoAjustar ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    opcion.setAlignment(pAlineacion == THAlign::Right    ? Qt::AlignRight
                        : pAlineacion == THAlign::Center ? Qt::AlignHCenter
                                                         : Qt::AlignLeft);
    layout.setTextOption(opcion);
    layout.setFormats(formatos);
    layout.setCacheEnabled(true);

    const double ancho = std::max(1.0, pDoAncho) * kUnidadesPorMm;
    layout.beginLayout();
    double y = 0;
    for (QTextLine linea = layout.createLine(); linea.isValid(); linea = layout.createLine()) {
        linea.setLineWidth(ancho);
        linea.setPosition(QPointF(0, y));
        y += linea.height();
    }
    layout.endLayout();

    TTextoMedido medido;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine linea = layout.lineAt(i);
        TLineaTexto salida;
        salida.Top = linea.y() / kUnidadesPorMm;
        salida.Height = linea.height() / kUnidadesPorMm;
        const int inicio = linea.textStart();
        const int fin = inicio + linea.textLength();
        const double base = (linea.y() + linea.ascent()) / kUnidadesPorMm;
        size_t r = 0;
        for (const QTextLayout::FormatRange& rango : formatos) {
            const TTextRun& run = pRuns[r++];
            // The part of the run that lies on this line: a line over 10 to 20 and a run over 15
            // to 25 leave 15 to 20.
            const int desde = std::max(inicio, rango.start);
            const int hasta = std::min(fin, rango.start + rango.length);
            if (desde >= hasta)
                continue;
            QString parte = texto.mid(desde, hasta - desde);
            // The separator belongs to the line's text but must not print.
            parte.remove(QChar::LineSeparator);
            if (parte.isEmpty())
                continue;
            TPreparedFragment fragmento;
            // The y is the baseline, not the line's top; cursorToX already holds the shift of the
            // alignment.
            fragmento.Position = QPointF(linea.cursorToX(desde) / kUnidadesPorMm, base);
            fragmento.Text = parte;
            fragmento.Bold = run.Bold;
            fragmento.Italic = run.Italic;
            fragmento.Underline = run.Underline;
            salida.Fragments.push_back(std::move(fragmento));
        }
        medido.Lineas.push_back(std::move(salida));
    }
    return medido;
}

} // namespace zafiro::report::detail
