#pragma once
// A prepared report: the pages as laid out (every item at its place on its page, in
// millimetres from the page's top-left corner) and, for the exporters that do not draw
// pages, the report's content in reading order (header facts, data rows, footer facts).
//
// Immutable once TReport::Prepare has built it; any thread may read and paint it.
#include "platform/report/ReportTypes.h"

#include <QImage>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace zafiro::report {

// A run of text of one style on one line; Position is the start of its baseline.
struct TPreparedFragment {
    QPointF Position;
    QString Text;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};

// One element (or, for a row cut by a page break, the piece of it on this page).
struct TPreparedItem {
    QString Name;     // element name
    QString BandName;
    TBandKind BandKind = TBandKind::MasterData;
    int Line = 0;     // line of the band's record; 0 in page bands
    TElementKind Kind = TElementKind::Text;
    QRectF Rect;      // on the page
    QColor Fill;      // invalid: none
    TReportFont Font;
    std::vector<TPreparedFragment> Fragments; // text on this piece, in reading order
    QImage Picture;   // pictures only; null when the field held none
    bool Continued = false; // the piece continues an element begun on an earlier page

    QString PlainText() const; // the fragments' texts, lines joined by line feeds
};

struct TPreparedPage {
    std::vector<TPreparedItem> Items;
};

// A text element's whole resolved text, for the exporters that do not draw pages.
struct TReportFact {
    QString Name;
    QString Text; // with markup when the element renders it
    TReportFont Font;
    bool Markup = false;
};

struct TReportRow {
    QString BandName;
    int Line = 0;
    QString Text; // the row's text elements, left to right, joined by a blank
    TReportFont Font;
    bool Markup = false;
    QColor Fill;  // invalid: none
};

// A band written to a sheet of its own: headings and, per record, one value per column.
struct TReportSheet {
    QString Name;
    QStringList Captions;
    QStringList Formats; // per column; "" for none
    std::vector<std::vector<QVariant>> Rows;
};

// A heading of the report (a band's header) and where it printed: the outline of pages.
struct TOutlineEntry {
    int Page = 0;   // 0-based
    QString Text;
    double Top = 0; // mm from the page's top
};

struct TPreparedReport {
    QSizeF PageSize; // mm
    std::vector<TPreparedPage> Pages;
    // Text elements of the first page header and of the last page footer that print
    // something, top to bottom and left to right, page numbers left out; pictures of
    // the first page header.
    std::vector<TReportFact> HeaderFacts;
    std::vector<TReportFact> FooterFacts;
    std::vector<QImage> HeaderPictures;
    std::vector<TReportRow> Rows; // every data row, in print order
    std::vector<TReportSheet> Sheets; // in the order of their bands
    std::vector<TOutlineEntry> Outline; // in print order

    int PageCount() const { return int(Pages.size()); }
    // Paints page pInPage (0-based) with the painter's current coordinate system taken
    // as millimetres (the caller scales it); pictures and fills included.
    void PaintPage(QPainter& pPainter, int pInPage) const;
    // Paints every page on pDevice, which pPainter has begun, one device page each, at
    // pDoDotsPerMm; pProgress (if any) hears the count of pages done and the total.
    void PaintPages(QPainter& pPainter, QPagedPaintDevice& pDevice, double pDoDotsPerMm,
                    const std::function<void(int pInDone, int pInTotal)>& pProgress = {}) const;
    // Renders a page to an image of pDoDpi dots per inch on white.
    QImage RenderPage(int pInPage, double pDoDpi) const;
    // Items of page pInPage whose text contains pStText (letter case ignored).
    std::vector<const TPreparedItem*> Find(int pInPage, const QString& pStText) const;
};

} // namespace zafiro::report
