#pragma once
// A report laid out as the error report is: a page header with a logo, the company's
// name and tax identifier, a title and a definition, page, date and time; a footer; two
// data bands of full-width rows with bold markup and odd rows shaded. Plus readers of
// the exported files (pdftotext, the XLSX sheet's XML).
#include "platform/core/DateTime.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/report/Report.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <memory>

namespace zafiro::test {

// The shade for odd rows, named so that a test can refer to the same colour as the layout.
inline const QColor kGris(233, 233, 233);

// One record per text, in the given order, in the single field TXT_ERRO.
inline std::unique_ptr<data::TClientDataSet> Lista(const QStringList& pSlTextos, data::TFieldType pTipo = data::TFieldType::ftString)
{
    auto cds = std::make_unique<data::TClientDataSet>();
    // Only the string type gets a length, 1024; other types are defined with 0. The definition has
    // to come before CreateDataSet, which builds the data set from it.
    cds->FieldDefs().Add(QStringLiteral("TXT_ERRO"), pTipo, pTipo == data::TFieldType::ftString ? 1024 : 0);
    cds->CreateDataSet();
    for (const QString& t : pSlTextos) {
        cds->Append();
        cds->FieldByName(QStringLiteral("TXT_ERRO")).SetAsString(t);
        cds->Post();
    }
    return cds;
}

// A logo of the demo's proportions in one colour, as PNG.
inline QByteArray LogoPng(const QColor& pColor = QColor(11, 79, 138))
{
    // 200 by 125 is the ratio 1.6, the same as the 40 by 25 logo box, so the picture fits without
    // distortion or margins.
    QImage imagen(200, 125, QImage::Format_RGB32);
    // A new QImage has undefined pixels until it is filled.
    imagen.fill(pColor);
    QByteArray png;
    // Writes straight into png, which is declared first and so outlives the buffer.
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    imagen.save(&b, "PNG");
    return png;
}

struct TInformePrueba {
    std::unique_ptr<data::TClientDataSet> Empresa = std::make_unique<data::TClientDataSet>();
    std::unique_ptr<data::TClientDataSet> Clientes;
    std::unique_ptr<data::TClientDataSet> Servidor;
    // Declared last and therefore destroyed first, while the data sets it points to still exist.
    report::TReport Reporte;

    // The client rows are stored as strings and the server rows as memos, so one report covers
    // both field types. With pBoLogo false, the picture field is left unset.
    explicit TInformePrueba(const QStringList& pSlClientes = {}, const QStringList& pSlServidor = {},
                            const QString& pStNombre = QStringLiteral("Empresa Demo S.A."), bool pBoLogo = true)
        : Clientes(Lista(pSlClientes)), Servidor(Lista(pSlServidor, data::TFieldType::ftMemo))
    {
        Empresa->FieldDefs().Add(QStringLiteral("NOM_EMPR"), data::TFieldType::ftFixedChar, 80);
        Empresa->FieldDefs().Add(QStringLiteral("NIT_EMPR"), data::TFieldType::ftFloat);
        Empresa->FieldDefs().Add(QStringLiteral("BMP_REPO"), data::TFieldType::ftBlob);
        Empresa->CreateDataSet();
        Empresa->Append();
        Empresa->FieldByName(QStringLiteral("NOM_EMPR")).SetAsString(pStNombre);
        // Stored as a float, yet expected in the exports as plain digits: "NIT: 900123456".
        Empresa->FieldByName(QStringLiteral("NIT_EMPR")).SetAsFloat(900123456);
        if (pBoLogo)
            Empresa->FieldByName(QStringLiteral("BMP_REPO")).SetAsBytes(LogoPng());
        Empresa->Post();

        using namespace report;
        Reporte.SetDataSet(QStringLiteral("Empresa"), Empresa.get());
        Reporte.SetDataSet(QStringLiteral("Clientes"), Clientes.get());
        Reporte.SetDataSet(QStringLiteral("Servidor"), Servidor.get());
        Reporte.SetVariable(QStringLiteral("Titulo"), core::Variant(QStringLiteral("Reporte de prueba")));
        // A fixed moment makes the printed date predictable: "Fecha: 05/03/2024".
        Reporte.SetPrintDateTime(core::EncodeDateTime(2024, 3, 5, 14, 30, 15, 0));

        // Texts are read as UTF-8 because of their accents; the element names are plain ASCII.
        const auto texto = [](const char* pNombre, QRectF pRect, const char* pTexto, double pPuntos, bool pBoNegrita) {
            TReportElement e;
            e.Name = QString::fromLatin1(pNombre);
            e.Rect = pRect;
            e.Text = QString::fromUtf8(pTexto);
            e.Font.Points = pPuntos;
            e.Font.Bold = pBoNegrita;
            return e;
        };
        TReportBand& cab = Reporte.PageHeader();
        cab.Height = 25;
        TReportElement logo;
        logo.Name = QStringLiteral("Logo");
        logo.Kind = TElementKind::Picture;
        logo.Rect = QRectF(0, 0, 40, 25);
        logo.PictureField = QStringLiteral("Empresa.BMP_REPO");
        cab.Add(logo);
        // Add returns the element held by the band, so the flags set afterwards take effect.
        // Nombre covers 3 to 8 and Nit starts at 8: a name that wraps to a second line would reach
        // 13, over Nit and Titulo, which are marked to shift when overlapped.
        cab.Add(texto("Nombre", {40, 3, 120, 5}, "[Empresa.NOM_EMPR]", 10, true)).Stretch = true;
        cab.Add(texto("Nit", {110, 8, 50, 4}, "NIT: [Empresa.\"NIT_EMPR\"]", 8, true)).ShiftWhenOverlapped = true;
        TReportElement& titulo = cab.Add(texto("Titulo", {40, 12, 120, 4}, "[Titulo]", 8, true));
        titulo.Stretch = titulo.ShiftWhenOverlapped = true;
        // Three boxes of height 4 at 8, 12 and 16, stacked without gaps in the right-hand column.
        for (auto [nombre, top, plantilla] : {std::tuple{"Pagina", 8.0, "Página: [Page#]"}, std::tuple{"Fecha", 12.0, "Fecha: [Date]"},
                                              std::tuple{"Hora", 16.0, "Hora: [Time]"}})
            cab.Add(texto(nombre, {170, top, 26, 4}, plantilla, 6, true)).VAlign = TVAlign::Center;

        TReportBand& pie = Reporte.PageFooter();
        pie.Height = 4;
        // Goes into the page header, not the footer: its strip from 16 to 20 lies directly below
        // Titulo, which ends at 16.
        cab.Add(texto("Definicion", {40, 16, 120, 4}, "", 8, true)).ShiftWhenOverlapped = true;
        pie.Add(texto("Programa", {0, 0, 40, 4}, "Zafiro: ZPrueba", 8, false)).HAlign = THAlign::Right;
        pie.Add(texto("Marca", {110, 0, 50, 4}, "Zafiro - Recursos Humanos y Nómina", 8, false));

        for (const char* nombre : {"Clientes", "Servidor"}) {
            // The second name must be one registered with SetDataSet above; here it also names the
            // band.
            TReportBand& banda = Reporte.AddDataBand(QString::fromLatin1(nombre), QString::fromLatin1(nombre));
            TReportElement& e = banda.Add(
                texto("Texto", {0, 0, Reporte.Page().PrintableWidth(), 5}, "", 10, false));
            // Gives, for example, [Clientes."TXT_ERRO"], the field of the band's own data set.
            e.Text = QStringLiteral("[%1.\"TXT_ERRO\"]").arg(QString::fromLatin1(nombre));
            // Markup makes the bold tags count as formatting, and Stretch lets a row with two
            // lines grow beyond its height of 5.
            e.Markup = e.Stretch = true;
            e.Highlight = {OddLine, kGris};
        }
    }
};

inline QString Ejecutar(const QString& pStPrograma, const QStringList& pArgs)
{
    QProcess p;
    p.start(pStPrograma, pArgs);
    // waitForFinished also returns false when the program cannot be started or runs longer than a
    // minute, so a missing tool ends here too.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << pStPrograma.toStdString() << " failed: " << p.readAllStandardError().toStdString()
                      << " (poppler-utils and unzip are test packages of ./zafiro)";
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The PDF's text (all pages, or page pInPagina, 1-based), as a reader extracts it.
inline QString TextoPdf(const QString& pStPdf, int pInPagina = 0)
{
    // Has to match the fromUtf8 in Ejecutar, or accented letters would be lost.
    QStringList args{QStringLiteral("-enc"), QStringLiteral("UTF-8")};
    // First and last page are set to the same number to get just that one; 0 leaves both out and
    // reads the whole document.
    if (pInPagina > 0)
        args << QStringLiteral("-f") << QString::number(pInPagina) << QStringLiteral("-l") << QString::number(pInPagina);
    // The final "-" sends the text to standard output, where Ejecutar collects it.
    return Ejecutar(QStringLiteral("pdftotext"), args << pStPdf << QStringLiteral("-"));
}

// One cell: "<b>13:</b>  Empleado" comes back as the text "13:  Empleado" with the one bold run
// "13:".
struct TCeldaXlsx {
    QString Texto;
    QStringList RunsNegrita; // texts of the runs marked bold
};

// Column A of the first sheet, one entry per row in order (inline or shared strings).
inline std::vector<TCeldaXlsx> HojaXlsx(const QString& pStXlsx)
{
    const QString hoja = Ejecutar(QStringLiteral("unzip"), {QStringLiteral("-p"), pStXlsx, QStringLiteral("xl/worksheets/sheet1.xml")});
    QProcess lista;
    // Lists the archive's entry names, one per line. The shared strings are optional, and asking
    // unzip for an absent entry would make Ejecutar report a test failure.
    lista.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), pStXlsx});
    lista.waitForFinished(60000);
    std::vector<TCeldaXlsx> compartidas;
    if (QString::fromUtf8(lista.readAllStandardOutput()).contains(QStringLiteral("xl/sharedStrings.xml"))) {
        // Collects the table in document order, because cells refer to its entries by position.
        QXmlStreamReader x(Ejecutar(QStringLiteral("unzip"), {QStringLiteral("-p"), pStXlsx, QStringLiteral("xl/sharedStrings.xml")}));
        TCeldaXlsx actual;
        bool negrita = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si")
                actual = {};
            else if (x.isStartElement() && x.name() == u"r")
                negrita = false;
            else if (x.isStartElement() && x.name() == u"b")
                negrita = true;
            else if (x.isStartElement() && x.name() == u"t") {
                // Reads up to and including the closing tag. A string may consist of several such
                // pieces, so they are appended.
                const QString t = x.readElementText();
                actual.Texto += t;
                if (negrita)
                    actual.RunsNegrita << t;
            } else if (x.isEndElement() && x.name() == u"si")
                compartidas.push_back(actual);
        }
    }
    std::vector<TCeldaXlsx> filas;
    QXmlStreamReader x(hoja);
    TCeldaXlsx actual;
    bool enA = false, negrita = false, compartida = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"c") {
            enA = x.attributes().value(QStringLiteral("r")).startsWith(u'A');
            // With t="s" the cell's value is an index into the shared table and not the text
            // itself.
            compartida = x.attributes().value(QStringLiteral("t")) == u"s";
            if (enA)
                actual = {};
        } else if (enA && x.isStartElement() && x.name() == u"r") {
            negrita = false;
        } else if (enA && x.isStartElement() && x.name() == u"b") {
            negrita = true;
        } else if (enA && x.isStartElement() && x.name() == u"v" && compartida) {
            // A value of 4 takes the fifth entry, bold runs included. An index outside the table
            // makes at() throw.
            actual = compartidas.at(size_t(x.readElementText().toInt()));
        } else if (enA && x.isStartElement() && x.name() == u"t") {
            const QString t = x.readElementText();
            actual.Texto += t;
            if (negrita)
                actual.RunsNegrita << t;
        } else if (enA && x.isEndElement() && x.name() == u"c") {
            // Added at the closing tag, so a cell without text still gives an entry, with an empty
            // Texto.
            filas.push_back(actual);
            enA = false;
        }
    }
    return filas;
}

// Every cell of a sheet (1-based, in the workbook's order), row by row and column by
// column as written: inline and shared strings as their text, numbers as written; a
// missing cell is an empty text.
inline std::vector<QStringList> CeldasXlsx(const QString& pStXlsx, int pInHoja)
{
    const QString hoja =
        Ejecutar(QStringLiteral("unzip"), {QStringLiteral("-p"), pStXlsx, QStringLiteral("xl/worksheets/sheet%1.xml").arg(pInHoja)});
    std::vector<QStringList> filas;
    QXmlStreamReader x(hoja);
    int columna = -1;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == u"row") {
            filas.emplace_back();
        } else if (x.isStartElement() && x.name() == u"c" && !filas.empty()) {
            const QString ref = x.attributes().value(QStringLiteral("r")).toString();
            columna = 0;
            for (QChar ch : ref) {
                if (!ch.isLetter())
                    break;
                columna = columna * 26 + (ch.unicode() - 'A' + 1);
            }
            --columna;
            while (filas.back().size() <= columna)
                filas.back() << QString();
        } else if (x.isStartElement() && (x.name() == u"v" || x.name() == u"t") && columna >= 0) {
            filas.back()[columna] += x.readElementText();
        }
    }
    return filas;
}

} // namespace zafiro::test
