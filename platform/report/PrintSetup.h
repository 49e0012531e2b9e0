#pragma once
// The page setup that the preview prints with: the paper, its orientation and a margin
// around the report's page. A prepared page is laid out for its own size; on another
// paper it is scaled down (never up) to fit inside the margins, kept in proportion and
// centred.
#include <QPageLayout>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace zafiro::report {

struct TPrintSetup {
    enum class EPaper { Carta, A4, Oficio };
    EPaper Paper = EPaper::Carta;
    bool Landscape = false;
    double MarginMm = 0; // the report's pages carry their own margins

    QPageLayout Layout() const;
    // The paper's size in millimetres, oriented.
    QSizeF PaperMm() const;
    // Where a page of pPageMm prints on the paper, in millimetres from its corner.
    QRectF Target(QSizeF pPageMm) const;
    // "Carta, vertical, márgenes de 0 mm".
    QString Description() const;
    static QString PaperName(EPaper pPaper);

    bool operator==(const TPrintSetup&) const = default;
};

} // namespace zafiro::report
