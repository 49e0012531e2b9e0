// The banded report engine: rows in order, shading per band, bold markup, growing and
// shifting elements, page breaks inside a long row, header and footer on every page.
#include "ReportPrueba.h"

#include "platform/core/Exceptions.h"
#include "platform/report/PreviewHandler.h"
#include "platform/report/ReportMarkup.h"

#include <QPainter>
#include <QRegularExpression>
#include <map>

namespace zafiro::test {
namespace {

using report::TBandKind;
using report::TPreparedItem;
using report::TPreparedReport;

// Picks the items of one page, in page order, by name and by band; a filter left out lets
// everything through. The pointers lead into pR's own pages, so the report must outlive the
// returned vector. A page number out of range throws from at() instead of reading past the end.
std::vector<const TPreparedItem*> Items(const TPreparedReport& pR, int pInPagina, const QString& pStNombre = {},
                                        const QString& pStBanda = {})
{
    std::vector<const TPreparedItem*> salida;
    for (const TPreparedItem& i : pR.Pages.at(size_t(pInPagina)).Items)
        if ((pStNombre.isEmpty() || i.Name == pStNombre) && (pStBanda.isEmpty() || i.BandName == pStBanda))
            salida.push_back(&i);
    return salida;
}

// For elements that print once per page. The size check is an EXPECT because a function that
// returns a value cannot use ASSERT: several matches mark the test failed and the first one is
// returned, while no match ends in the exception thrown by at(0).
const TPreparedItem& Item(const TPreparedReport& pR, int pInPagina, const QString& pStNombre)
{
    const auto items = Items(pR, pInPagina, pStNombre);
    EXPECT_EQ(items.size(), 1u) << pStNombre.toStdString();
    return *items.at(0);
}

// Takes out all whitespace, so that two texts compare equal wherever the engine wrapped the lines
// and whatever spaces it dropped at a break.
QString Unido(const QString& pSt)
{
    QString s = pSt;
    s.remove(QRegularExpression(QStringLiteral("\\s")));
    return s;
}

const QStringList kClientes{QStringLiteral("<b>13:</b>  Empleado 101 sin turno asignado"), QStringLiteral("Lote 2: tiempo agotado"),
                            QStringLiteral("<b>E01:</b>  Contrato 7 sin grupo")};
const QStringList kServidor{QStringLiteral("<b>2:</b>  Marca incompleta del empleado 102"),
                            QStringLiteral("<b>3:</b>  Turno nocturno sin cierre")};

TEST(ReportTest, FilasDeAmbasBandasEnOrdenConSombreadoPorBanda)
{
    TInformePrueba informe(kClientes, kServidor);
    const auto r = informe.Reporte.Prepare();
    ASSERT_EQ(r->PageCount(), 1);

    QStringList textos;
    for (const report::TReportRow& fila : r->Rows)
        textos << fila.Text;
    // The Rows list keeps the text as it was given, with its bold tags; the tags are gone only
    // from the prepared items' fragments.
    EXPECT_EQ(textos, kClientes + kServidor);

    // Numbering restarts with each band: lines 1 and 3 of the first, line 1 of the second.
    const QImage pagina = r->RenderPage(0, 100);
    // Pixels per millimetre at the 100 dpi asked of RenderPage, about 3.94. Item rectangles are in
    // millimetres and must be scaled before they are looked up in the image.
    const double k = 100 / 25.4;
    const std::vector<std::tuple<QString, int, bool>> esperado{
        {QStringLiteral("Clientes"), 1, true}, {QStringLiteral("Clientes"), 2, false}, {QStringLiteral("Clientes"), 3, true},
        {QStringLiteral("Servidor"), 1, true}, {QStringLiteral("Servidor"), 2, false}};
    const auto datos = Items(*r, 0, QStringLiteral("Texto"));
    ASSERT_EQ(datos.size(), esperado.size());
    // Carries the top of the previous row. Each row must start strictly lower, also where the
    // second band follows the first, which proves the printed order and not just the order of the
    // vector.
    double arriba = 0;
    for (size_t i = 0; i < datos.size(); ++i) {
        const auto& [banda, linea, sombreada] = esperado[i];
        SCOPED_TRACE(banda.toStdString() + " " + std::to_string(linea));
        EXPECT_EQ(datos[i]->BandName, banda);
        EXPECT_EQ(datos[i]->Line, linea);
        // An invalid colour stands for an unshaded row, which is why the pixel check below expects
        // white paper for it.
        EXPECT_EQ(datos[i]->Fill.isValid(), sombreada);
        if (sombreada) {
            EXPECT_EQ(datos[i]->Fill, kGris);
        }
        EXPECT_GT(datos[i]->Rect.top(), arriba);
        EXPECT_DOUBLE_EQ(datos[i]->Rect.height(), 5);
        EXPECT_NEAR(datos[i]->Rect.width(), 195.9, 1e-9);
        arriba = datos[i]->Rect.top();
        // The pixels at the row's right end, where no text reaches.
        const QPoint punto(int((datos[i]->Rect.right() - 2) * k), int(datos[i]->Rect.center().y() * k));
        EXPECT_EQ(pagina.pixelColor(punto), sombreada ? kGris : QColor(Qt::white));
    }
}

TEST(ReportTest, CodigoEnNegritaYMensajeRegularSinLasEtiquetas)
{
    TInformePrueba informe({kClientes[0]});
    const auto r = informe.Reporte.Prepare();
    const TPreparedItem& fila = *Items(*r, 0, QStringLiteral("Texto")).at(0);
    // At least two, not exactly two: the engine is free to cut the regular text into more pieces,
    // and then the comparison of fragment 1 below tells.
    ASSERT_GE(fila.Fragments.size(), 2u);
    EXPECT_EQ(fila.Fragments[0].Text, QStringLiteral("13:"));
    EXPECT_TRUE(fila.Fragments[0].Bold);
    // The two spaces after the closing tag belong to the regular fragment; they are neither
    // trimmed nor made bold.
    EXPECT_EQ(fila.Fragments[1].Text, QStringLiteral("  Empleado 101 sin turno asignado"));
    EXPECT_FALSE(fila.Fragments[1].Bold);
    EXPECT_GT(fila.Fragments[1].Position.x(), fila.Fragments[0].Position.x());
    // Equal heights on the page and a growing x show that the change of weight did not start a new
    // line.
    EXPECT_EQ(fila.Fragments[0].Position.y(), fila.Fragments[1].Position.y());
    EXPECT_EQ(fila.PlainText(), QStringLiteral("13:  Empleado 101 sin turno asignado"));
}

TEST(ReportTest, TextoLargoHaceCrecerSuFilaYSigueEnLaPaginaSiguiente)
{
    QStringList palabras;
    // Numbered words, palabra0 to palabra899, make each one unique, so a word lost, repeated or
    // swapped at a page cut changes the joined text.
    for (int i = 0; i < 900; ++i)
        palabras << QStringLiteral("palabra%1").arg(i);
    const QString largo = QStringLiteral("<b>99:</b>  ") + palabras.join(u' ');
    // The server band's memo holds it whole (the client list keeps 1024 characters).
    TInformePrueba informe({kClientes[0]}, {largo, kServidor[1]});
    const auto r = informe.Reporte.Prepare();
    ASSERT_GE(r->PageCount(), 2);

    const auto pagina1 = Items(*r, 0, QStringLiteral("Texto"));
    // The client's row and the first piece of the long one. A long row therefore starts in the
    // space left on the page and is not moved whole to the next.
    ASSERT_EQ(pagina1.size(), 2u);
    const TPreparedItem& inicio = *pagina1[1];
    EXPECT_EQ(inicio.BandName, QStringLiteral("Servidor"));
    EXPECT_EQ(inicio.Line, 1);
    EXPECT_FALSE(inicio.Continued);
    EXPECT_GT(inicio.Rect.height(), 5);
    // It fills the page down to the footer.
    EXPECT_NEAR(inicio.Rect.bottom(), Item(*r, 0, QStringLiteral("Programa")).Rect.top(), 5);

    QString completo = inicio.PlainText();
    int pagina = 1;
    for (; pagina < r->PageCount(); ++pagina) {
        const auto piezas = Items(*r, pagina, QStringLiteral("Texto"));
        ASSERT_FALSE(piezas.empty());
        EXPECT_TRUE(piezas[0]->Continued);
        EXPECT_EQ(piezas[0]->Line, 1);
        EXPECT_EQ(piezas[0]->Fill, kGris) << "a continued row keeps its shading";
        // Right below the page header.
        EXPECT_NEAR(piezas[0]->Rect.top(), 10 + 25, 1e-6);
        completo += piezas[0]->PlainText();
        if (piezas.size() > 1) {
            EXPECT_EQ(piezas[1]->Line, 2);
            EXPECT_FALSE(piezas[1]->Fill.isValid());
            break;
        }
    }
    // Every word printed once, in order, nothing lost at the cuts.
    EXPECT_EQ(Unido(completo), Unido(report::StripMarkup(largo)));
}

TEST(ReportTest, CabeceraYPieEnCadaPaginaConSuNumero)
{
    QStringList muchas;
    // arg() replaces both %1 marks with the same number, so row 130 reads "130:" in bold and then
    // "Error número 130".
    for (int i = 1; i <= 130; ++i)
        muchas << QStringLiteral("<b>%1:</b>  Error número %1").arg(i);
    TInformePrueba informe(muchas, kServidor);
    const auto r = informe.Reporte.Prepare();
    ASSERT_GE(r->PageCount(), 3);
    int filas = 0;
    for (int p = 0; p < r->PageCount(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Item(*r, p, QStringLiteral("Pagina")).PlainText(), QStringLiteral("Página: %1").arg(p + 1));
        EXPECT_EQ(Item(*r, p, QStringLiteral("Nombre")).PlainText(), QStringLiteral("Empresa Demo S.A."));
        EXPECT_EQ(Item(*r, p, QStringLiteral("Fecha")).PlainText(), QStringLiteral("Fecha: 05/03/2024"));
        EXPECT_EQ(Item(*r, p, QStringLiteral("Hora")).PlainText(), QStringLiteral("Hora: 14:30:15"));
        const TPreparedItem& pie = Item(*r, p, QStringLiteral("Marca"));
        // The footer ends at 269.4 mm, the page height less the 10 mm margin, however few rows the
        // last page holds.
        EXPECT_NEAR(pie.Rect.bottom(), 279.4 - 10, 1e-6);
        for (const TPreparedItem* fila : Items(*r, p, QStringLiteral("Texto"))) {
            // Rows must lie between the end of the header at 35 mm and the top of the footer; the
            // small allowance absorbs rounding in the added heights.
            EXPECT_GE(fila->Rect.top(), 35 - 1e-6);
            EXPECT_LE(fila->Rect.bottom(), pie.Rect.top() + 1e-6);
            ++filas;
        }
    }
    // 130 client rows plus 2 of the server. Pieces are counted here, so the sum also shows that no
    // row was dropped, printed twice or split between pages.
    EXPECT_EQ(filas, 132);
}

TEST(ReportTest, SinLogoElAreaQuedaVaciaYLosTextosEnSuLugar)
{
    TInformePrueba conLogo(kClientes);
    TInformePrueba sinLogo(kClientes, {}, QStringLiteral("Empresa Demo S.A."), false);
    const auto a = conLogo.Reporte.Prepare();
    const auto b = sinLogo.Reporte.Prepare();
    EXPECT_FALSE(Item(*a, 0, QStringLiteral("Logo")).Picture.isNull());
    // The item is still there without a logo, only its picture is null. That keeps the place
    // reserved, and the loop below checks that the neighbours' rectangles are identical in both
    // reports.
    EXPECT_TRUE(Item(*b, 0, QStringLiteral("Logo")).Picture.isNull());
    for (const char* nombre : {"Nombre", "Nit", "Titulo", "Pagina"}) {
        SCOPED_TRACE(nombre);
        EXPECT_EQ(Item(*a, 0, QString::fromLatin1(nombre)).Rect, Item(*b, 0, QString::fromLatin1(nombre)).Rect);
        EXPECT_EQ(Item(*a, 0, QString::fromLatin1(nombre)).PlainText(), Item(*b, 0, QString::fromLatin1(nombre)).PlainText());
    }
    EXPECT_EQ(Item(*b, 0, QStringLiteral("Nit")).PlainText(), QStringLiteral("NIT: 900123456"));
    // The logo's centre: the company's blue with the logo, paper without.
    const QPoint centro(int(30 * 100 / 25.4), int(22.5 * 100 / 25.4));
    EXPECT_EQ(a->RenderPage(0, 100).pixelColor(centro), QColor(11, 79, 138));
    EXPECT_EQ(b->RenderPage(0, 100).pixelColor(centro), QColor(Qt::white));
}

TEST(ReportTest, NombreLargoEmpujaHaciaAbajoLoQueSolapa)
{
    // Two lines of the 120 mm name, within the field's 80 characters.
    const QString largo = QStringLiteral("Compañía de Servicios Temporales y Asesorías Integrales del Valle S.A.S.");
    TInformePrueba corto(kClientes);
    TInformePrueba crecido(kClientes, {}, largo);
    const auto a = corto.Reporte.Prepare();
    const auto b = crecido.Reporte.Prepare();
    const double crece = Item(*b, 0, QStringLiteral("Nombre")).Rect.height() - Item(*a, 0, QStringLiteral("Nombre")).Rect.height();
    // Makes sure the long name really wrapped. With no growth the shifts checked below would all
    // be zero and the test would pass without proving anything.
    ASSERT_GT(crece, 3);
    EXPECT_EQ(Unido(Item(*b, 0, QStringLiteral("Nombre")).PlainText()), Unido(largo));
    // These three must move down by exactly the name's growth, so the distances among them stay as
    // designed.
    for (const char* nombre : {"Nit", "Titulo", "Definicion"})
        EXPECT_NEAR(Item(*b, 0, QString::fromLatin1(nombre)).Rect.top() - Item(*a, 0, QString::fromLatin1(nombre)).Rect.top(),
                    crece, 1e-6)
            << nombre;
    // The page column does not overlap the name and stays; what moved still fits the
    // header's 25 mm, so the rows start where they did.
    EXPECT_EQ(Item(*b, 0, QStringLiteral("Pagina")).Rect, Item(*a, 0, QStringLiteral("Pagina")).Rect);
    EXPECT_LE(Item(*b, 0, QStringLiteral("Definicion")).Rect.bottom(), 10 + 25);
    EXPECT_EQ(Items(*b, 0, QStringLiteral("Texto")).at(0)->Rect.top(), 10 + 25);
}

TEST(ReportTest, VariablesConValorPorDefectoYDelManejador)
{
    TInformePrueba informe;
    QStringList pedidas;
    // The engine hands over the variable's name with its default already in pValor; what the
    // handler leaves there is what gets printed.
    informe.Reporte.OnGetValue = [&](const QString& pStNombre, core::Variant& pValor) {
        pedidas << pStNombre;
        // Comparing with the default as well proves that it arrives: with another value the title
        // would stay unreplaced and the check below would fail.
        if (pStNombre == u"Titulo" && pValor.ToString() == u"Reporte de prueba")
            pValor = core::Variant(QStringLiteral("Título del manejador"));
    };
    const auto r = informe.Reporte.Prepare();
    EXPECT_EQ(Item(*r, 0, QStringLiteral("Titulo")).PlainText(), QStringLiteral("Título del manejador"));
    // One request for the title in a whole preparation. It is checked before VariableValue is
    // called below, which can bring the handler into play again.
    EXPECT_EQ(pedidas, QStringList{QStringLiteral("Titulo")});
    // An unknown name prints nothing; the handler may leave it alone.
    EXPECT_TRUE(informe.Reporte.VariableValue(QStringLiteral("NoDeclarada")).IsEmpty());
}

TEST(ReportTest, SinFilasSoloCabeceraYPieYUnConjuntoCerradoNoImprime)
{
    TInformePrueba informe({}, kServidor);
    // The set was built with two rows, so the absence of rows below is due to its being closed. A
    // closed set skips its band without raising an error.
    informe.Servidor->Close();
    const auto r = informe.Reporte.Prepare();
    ASSERT_EQ(r->PageCount(), 1);
    EXPECT_TRUE(r->Rows.empty());
    EXPECT_TRUE(Items(*r, 0, QStringLiteral("Texto")).empty());
    EXPECT_EQ(Items(*r, 0, {}, QStringLiteral("PageFooter")).size(), 2u);
    EXPECT_EQ(r->HeaderFacts.front().Text, QStringLiteral("Empresa Demo S.A."));
}

TEST(ReportTest, UnCampoInexistenteFallaSinDejarPaginas)
{
    TInformePrueba informe(kClientes);
    // Assigning the expression raises nothing; the unknown field is found when Prepare evaluates
    // it.
    informe.Reporte.PageHeader().Elements[1].Text = QStringLiteral("[Empresa.NO_EXISTE]");
    EXPECT_THROW(informe.Reporte.Prepare(), core::EDatabaseError);
    // A failed preparation must leave nothing that could be shown or printed as if it were
    // complete.
    EXPECT_EQ(informe.Reporte.Prepared(), nullptr);
}

TEST(ReportTest, ElManejadorDeVistaPreviaRecibeLoPreparado)
{
    TInformePrueba informe(kClientes);
    std::shared_ptr<const TPreparedReport> recibido;
    {
        report::TScopedPreviewHandler manejador([&](std::shared_ptr<const TPreparedReport> pR) { recibido = std::move(pR); });
        informe.Reporte.ShowReport();
    }
    ASSERT_NE(recibido, nullptr);
    // The same pointer, not an equal copy: the handler shares ownership of the report that the
    // engine keeps.
    EXPECT_EQ(recibido, informe.Reporte.Prepared());
    EXPECT_EQ(recibido->Rows.size(), 3u);
    // The scope gave back the default (the window), which reports as no handler.
    EXPECT_FALSE(bool(report::SetPreviewHandler({})));
}

TEST(ReportTest, CabecerasDeBandaBarrasTotalDePaginasYHojaPropia)
{
    QStringList filas;
    for (int i = 1; i <= 120; ++i)
        filas << QStringLiteral("Error número %1").arg(i);
    TInformePrueba informe(filas);
    using namespace report;
    for (TReportElement& e : informe.Reporte.PageHeader().Elements)
        if (e.Name == u"Pagina")
            e.Text = QStringLiteral("Página [Page#] de [TotalPages#]");
    for (TReportBand& banda : informe.Reporte.DataBands()) {
        banda.HeaderHeight = 6;
        TReportElement t;
        t.Name = QStringLiteral("Titulo");
        t.Rect = QRectF(0, 0, 100, 6);
        t.Text = QStringLiteral("Título de ") + banda.Name;
        banda.HeaderElements.push_back(t);
    }
    TReportBand& clientes = informe.Reporte.DataBands()[0];
    clientes.SheetName = QStringLiteral("Clientes");
    clientes.Elements[0].SheetCaption = QStringLiteral("Texto");
    // Bars: half the width, more than the whole (cut to it), and no number (none).
    for (auto [nombre, valor] : {std::pair{"Media", "0.5"}, std::pair{"Toda", "7"}, std::pair{"Nada", "x"}}) {
        TReportElement b;
        b.Name = QString::fromLatin1(nombre);
        b.Kind = TElementKind::Bar;
        b.Rect = QRectF(150, 1, 40, 3);
        b.BarValue = QString::fromLatin1(valor);
        b.Fill = Qt::blue;
        clientes.Add(b);
    }
    const auto r = informe.Reporte.Prepare();
    ASSERT_GE(r->PageCount(), 3);

    std::map<QString, int> barras;
    for (int p = 0; p < r->PageCount(); ++p) {
        QStringList textos;
        for (const TPreparedItem& i : r->Pages[size_t(p)].Items) {
            textos << i.PlainText();
            if (i.Kind == TElementKind::Bar) {
                ++barras[i.Name];
                EXPECT_NEAR(i.Rect.width(), i.Name == u"Media" ? 20 : 40, 1e-9);
            }
        }
        EXPECT_TRUE(textos.contains(QStringLiteral("Página %1 de %2").arg(p + 1).arg(r->PageCount()))) << p;
    }
    EXPECT_EQ(barras[QStringLiteral("Media")], 120);
    EXPECT_EQ(barras[QStringLiteral("Toda")], 120);
    EXPECT_EQ(barras.count(QStringLiteral("Nada")), 0u);

    // A header prints once, above its band's first row; a band without rows has none.
    QStringList cabeceras;
    for (const TReportRow& f : r->Rows)
        if (f.Line == 0)
            cabeceras << f.BandName + u':' + f.Text;
    EXPECT_EQ(cabeceras, QStringList{QStringLiteral("ClientesCabecera:Título de Clientes")});
    EXPECT_EQ(r->Rows[0].BandName, QStringLiteral("ClientesCabecera"));
    ASSERT_EQ(r->Outline.size(), 1u);
    EXPECT_EQ(r->Outline[0].Page, 0);
    EXPECT_EQ(r->Outline[0].Text, QStringLiteral("Título de Clientes"));

    // Repeated on every page the band continues on, and still one row of the exports.
    informe.Reporte.DataBands()[0].RepeatHeader = true;
    const auto repetida = informe.Reporte.Prepare();
    for (int p = 0; p < repetida->PageCount(); ++p) {
        const auto& items = repetida->Pages[size_t(p)].Items;
        const auto titulo = std::find_if(items.begin(), items.end(), [](const TPreparedItem& i) { return i.BandName == u"ClientesCabecera"; });
        ASSERT_NE(titulo, items.end()) << p;
        for (const TPreparedItem& i : items) {
            if (i.BandName == u"Clientes") {
                EXPECT_GE(i.Rect.top(), titulo->Rect.bottom() - 1e-6) << p;
            }
        }
    }
    EXPECT_EQ(std::count_if(repetida->Rows.begin(), repetida->Rows.end(), [](const TReportRow& f) { return f.Line == 0; }), 1);

    // The band's own sheet: a column per captioned element, one row per record.
    ASSERT_EQ(r->Sheets.size(), 1u);
    EXPECT_EQ(r->Sheets[0].Name, QStringLiteral("Clientes"));
    EXPECT_EQ(r->Sheets[0].Captions, QStringList{QStringLiteral("Texto")});
    ASSERT_EQ(r->Sheets[0].Rows.size(), 120u);
    EXPECT_EQ(r->Sheets[0].Rows[119].at(0).toString(), QStringLiteral("Error número 120"));
}

} // namespace
} // namespace zafiro::test
