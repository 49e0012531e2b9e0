/*
 * Splits marked-up text into runs of one style each. ParseMarkup scans once from left to right and
 * gathers plain characters and decoded entities in a pending string; a well-formed tag flushes
 * that string under the style in force and then changes the style. What the two length functions
 * reject is taken as a plain character. StripMarkup joins the runs of the same parser, so stripped
 * and printed words agree.
 */
#include "platform/report/ReportMarkup.h"

namespace zafiro::report {

namespace {

// Open-tag depths rather than flags: after two opening bold tags and one closing tag the depth is
// 1, and the text is still bold.
struct TEstado {
    int Negrita = 0;
    int Cursiva = 0;
    int Subrayado = 0;
};

// Length of the tag that starts at pInPos ('<'), or 0 when no well-formed tag does.
int LargoEtiqueta(const QString& pSt, int pInPos, QString& pStNombre, bool& pBoCierre)
{
    int i = pInPos + 1;
    pBoCierre = i < pSt.size() && pSt[i] == u'/';
    if (pBoCierre)
        ++i;
    const int inicioNombre = i;
    while (i < pSt.size() && pSt[i].isLetterOrNumber() && pSt[i].unicode() < 128)
        ++i;
    // The name must begin with an ASCII letter, so the sign in 3 < 4 stays plain text.
    if (i == inicioNombre || !pSt[inicioNombre].isLetter())
        return 0;
    pStNombre = pSt.mid(inicioNombre, i - inicioNombre).toLower();
    // Attributes and a self-closing slash may follow; quotes may hide a '>'.
    QChar comilla;
    for (; i < pSt.size(); ++i) {
        const QChar c = pSt[i];
        if (!comilla.isNull()) {
            if (c == comilla)
                comilla = QChar();
        } else if (c == u'"' || c == u'\'') {
            comilla = c;
        } else if (c == u'>') {
            return i - pInPos + 1;
        } else if (c == u'<') {
            // Another '<' outside quotes shows that the first one opened no tag; giving up here
            // lets the scan find the tag that may start at the second.
            return 0;
        }
    }
    return 0;
}

// Length of the entity at pInPos ('&') and its text, or 0.
int LargoEntidad(const QString& pSt, int pInPos, QString& pStTexto)
{
    const int fin = pSt.indexOf(u';', pInPos + 1);
    // Keeps a lone '&' from pairing with a distant ';'. Up to nine characters fit between them,
    // enough for #x10FFFF.
    if (fin < 0 || fin - pInPos > 10)
        return 0;
    const QString nombre = pSt.mid(pInPos + 1, fin - pInPos - 1);
    static const std::pair<const char*, char16_t> conocidas[] = {
        {"amp", u'&'}, {"lt", u'<'}, {"gt", u'>'}, {"quot", u'"'}, {"apos", u'\''}, {"nbsp", u'\u00A0'}};
    for (const auto& [n, c] : conocidas)
        if (nombre == QLatin1String(n)) {
            pStTexto = QChar(c);
            return fin - pInPos + 1;
        }
    if (nombre.startsWith(u'#')) {
        bool ok = false;
        const uint codigo = nombre.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? nombre.mid(2).toUInt(&ok, 16)
                                                                                        : nombre.mid(1).toUInt(&ok, 10);
        // Zero, surrogates and values beyond the Unicode range are refused, and the reference then
        // prints as typed.
        if (!ok || codigo == 0 || codigo > 0x10FFFF || (codigo >= 0xD800 && codigo <= 0xDFFF))
            return 0;
        const char32_t c = char32_t(codigo);
        pStTexto = QString::fromUcs4(&c, 1);
        return fin - pInPos + 1;
    }
    return 0;
}

// Extends the last run when the style is the same, so a tag that changes nothing does not split
// the text.
void Agregar(std::vector<TTextRun>& pRuns, const TEstado& pEstado, const QString& pStTexto)
{
    if (pStTexto.isEmpty())
        return;
    const bool b = pEstado.Negrita > 0, i = pEstado.Cursiva > 0, u = pEstado.Subrayado > 0;
    if (!pRuns.empty() && pRuns.back().Bold == b && pRuns.back().Italic == i && pRuns.back().Underline == u) {
        pRuns.back().Text += pStTexto;
        return;
    }
    pRuns.push_back({pStTexto, b, i, u});
}

void Cambiar(int& pInNivel, bool pBoCierre)
{
    // An unmatched closing tag must not turn the style off for good.
    pInNivel = pBoCierre ? std::max(0, pInNivel - 1) : pInNivel + 1;
}

} // namespace

std::vector<TTextRun> ParseMarkup(const QString& pStText)
{
    std::vector<TTextRun> runs;
    TEstado estado;
    QString pendiente;
    for (int i = 0; i < pStText.size();) {
        const QChar c = pStText[i];
        if (c == u'<') {
            QString nombre;
            bool cierre = false;
            if (const int largo = LargoEtiqueta(pStText, i, nombre, cierre)) {
                // Flushed before the style changes, because the pending text belongs to the style
                // in force before the tag.
                Agregar(runs, estado, pendiente);
                pendiente.clear();
                if (nombre == u"b" || nombre == u"strong")
                    Cambiar(estado.Negrita, cierre);
                else if (nombre == u"i" || nombre == u"em")
                    Cambiar(estado.Cursiva, cierre);
                else if (nombre == u"u")
                    Cambiar(estado.Subrayado, cierre);
                else if (nombre == u"br" && !cierre)
                    pendiente += u'\n';
                i += largo;
                continue;
            }
        } else if (c == u'&') {
            QString texto;
            if (const int largo = LargoEntidad(pStText, i, texto)) {
                // Decoded text is not scanned again, so an escaped '<' can't open a tag.
                pendiente += texto;
                i += largo;
                continue;
            }
        }
        pendiente += c;
        ++i;
    }
    Agregar(runs, estado, pendiente);
    return runs;
}

QString StripMarkup(const QString& pStText)
{
    QString texto;
    for (const TTextRun& run : ParseMarkup(pStText))
        texto += run.Text;
    return texto;
}

} // namespace zafiro::report
