// The report texts' simple markup: bold runs, harmless other tags, entities.
#include "platform/report/ReportMarkup.h"

#include <gtest/gtest.h>

namespace zafiro::report {
namespace {

// Runs written as "text|b" (bold), "text|i", "text|u" or "text".
std::vector<std::string> Describir(const QString& pSt)
{
    std::vector<std::string> salida;
    for (const TTextRun& r : ParseMarkup(pSt)) {
        std::string s = r.Text.toStdString();
        if (r.Bold)
            s += "|b";
        if (r.Italic)
            s += "|i";
        if (r.Underline)
            s += "|u";
        salida.push_back(s);
    }
    return salida;
}

struct TCaso {
    const char* Entrada;
    std::vector<std::string> Runs;
};

class MarkupTest : public ::testing::TestWithParam<TCaso> {};

TEST_P(MarkupTest, RunsDelTexto)
{
    EXPECT_EQ(Describir(QString::fromUtf8(GetParam().Entrada)), GetParam().Runs);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, MarkupTest,
    ::testing::Values(
        // The entry text of the error log: bold code, two blanks, regular message.
        TCaso{"<b>13:</b>  Empleado sin turno", {"13:|b", "  Empleado sin turno"}},
        TCaso{"<B>E01:</B> x", {"E01:|b", " x"}},
        TCaso{"sin marcas", {"sin marcas"}},
        TCaso{"<strong>a</strong><i>b</i><em>c</em><u>d</u>", {"a|b", "bc|i", "d|u"}},
        TCaso{"<b>a<i>b</i></b>c", {"a|b", "b|b|i", "c"}},
        // Other tags print their words only, and fetch nothing.
        TCaso{"<font color=\"red\">rojo</font> <img src='file:///etc/passwd'>fin", {"rojo fin"}},
        TCaso{"<a href=\"http://x/?a>b\">enlace</a>", {"enlace"}},
        // A '<' that opens no tag, and unknown entities, are text.
        TCaso{"a < b y c <= d, x<3", {"a < b y c <= d, x<3"}},
        TCaso{"<b sin cierre", {"<b sin cierre"}},
        TCaso{"&amp; &lt;b&gt; &quot;&apos; &#65;&#x42; &nada; &#0;", {"& <b> \"' AB &nada; &#0;"}},
        // An unmatched closing tag does not switch bold off for the rest.
        TCaso{"</b>a<b>b</b>c", {"a", "b|b", "c"}},
        TCaso{"<b>abierta", {"abierta|b"}},
        TCaso{"uno<br>dos<br/>tres", {"uno\ndos\ntres"}},
        TCaso{"", {}}));

TEST(StripMarkupTest, QuitaEtiquetasYDecodificaEntidades)
{
    EXPECT_EQ(StripMarkup(QStringLiteral("<b>13:</b>  Falla &amp; más")), QStringLiteral("13:  Falla & más"));
}

} // namespace
} // namespace zafiro::report
