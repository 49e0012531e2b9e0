#pragma once
// The building blocks of a banded report: fonts, elements and bands. Positions and sizes
// are millimetres from the top-left corner of the element's band; fonts are in points.
#include <QColor>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

namespace zafiro::report {

struct TReportFont {
    QString Family = QStringLiteral("Arial");
    double Points = 10;
    bool Bold = false;
    bool Italic = false;
};

enum class THAlign { Left, Center, Right };
enum class TVAlign { Top, Center, Bottom };
enum class TElementKind { Text, Picture, Bar };

// Shading of a row: when Condition(line) holds, the element is filled with Color. The
// line is the record's 1-based number within its band; it restarts with every band.
struct THighlight {
    std::function<bool(int pInLine)> Condition;
    QColor Color;
};
// The condition "(<LINE> MOD 2) <> 0": first, third, fifth … line.
bool OddLine(int pInLine);

struct TReportElement {
    QString Name;
    TElementKind Kind = TElementKind::Text;
    QRectF Rect; // mm, within the band
    // Text: literal text with expressions in brackets, resolved at print time:
    //   [Page#]  page number        [Line#]  line of the band's record
    //   [TotalPages#]  the number of pages (known once every page is laid out)
    //   [Date]   print date         [Time]   print time
    //   [DataSet.FIELD] or [DataSet."FIELD"]  a field of a report dataset (empty when the
    //            dataset is missing, closed or empty; an unknown field raises EDatabaseError)
    //   [Name]   a report variable (see TReport::OnGetValue)
    // A bracket that does not close is text.
    QString Text;
    // Picture: "DataSet.FIELD" of a binary field holding an image (PNG, JPEG, BMP …).
    // An empty field or bytes that are no image leave the area empty.
    QString PictureField;
    // Bar: an expression (as in Text) whose value, a number from 0 to 1, is the part of
    // the element's width filled with Fill from its left edge; nothing below 0 or unset.
    QString BarValue;
    // When the band is written to a sheet of its own (TReportBand::SheetName): the
    // column's heading, and for a date or date-time field the cell's number format in
    // spreadsheet notation ("dd/mm/yyyy", "hh:mm"). A text that is one field keeps the
    // field's value (numbers and dates stay numbers and dates); other texts are texts.
    // SheetText, when set, is what the cell holds instead of Text (a date printed as a
    // short text, say, and kept whole in the sheet).
    QString SheetCaption;
    QString SheetFormat;
    QString SheetText;
    TReportFont Font;
    THAlign HAlign = THAlign::Left;
    TVAlign VAlign = TVAlign::Top;
    bool Markup = false;    // render <b> … (ReportMarkup.h); otherwise tags print as written
    bool WordWrap = true;
    bool Stretch = false;   // grows downward to fit its text
    bool ShiftWhenOverlapped = false; // moves down when an element above grows into it
    QColor Fill;            // background; invalid: none (a highlight overrides it)
    THighlight Highlight;
};

enum class TBandKind { PageHeader, PageFooter, MasterData };

struct TReportBand {
    QString Name;
    TBandKind Kind = TBandKind::MasterData;
    double Height = 5; // mm at design; the band grows with stretching elements
    // Master data: the report dataset whose records it prints, one row each, from the
    // first record to the last (the dataset's cursor is left after the last one).
    QString DataSetName;
    // A row taller than the space left on the page continues on the next page, cut
    // between lines of text; otherwise it moves to the next page whole.
    bool AllowSplit = true;
    std::vector<TReportElement> Elements;
    // Printed once above the band's first record (line 0, never shaded); nothing when the
    // dataset has no records. Height 0: no header.
    double HeaderHeight = 0;
    std::vector<TReportElement> HeaderElements;
    // The header prints again on top of each page the band's rows continue on.
    bool RepeatHeader = false;
    // Non-empty: the XLSX export also writes the band's records to a sheet of this name,
    // one column per text element with a SheetCaption, left to right, with a heading row
    // and a filter, so that the rows can be sorted and filtered.
    QString SheetName;

    TReportElement& Add(TReportElement pElement)
    {
        Elements.push_back(std::move(pElement));
        return Elements.back();
    }
};

// Page size and margins in millimetres. Default: US Letter portrait, 10 mm margins.
struct TPageSetup {
    double Width = 215.9;
    double Height = 279.4;
    double MarginLeft = 10;
    double MarginTop = 10;
    double MarginRight = 10;
    double MarginBottom = 10;
    double PrintableWidth() const { return Width - MarginLeft - MarginRight; }
};

} // namespace zafiro::report
