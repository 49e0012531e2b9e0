#include "platform/report/PrintSetup.h"

#include <QPageSize>
#include <algorithm>

namespace zafiro::report {

namespace {

QPageSize::PageSizeId Tamano(TPrintSetup::EPaper pPapel)
{
    switch (pPapel) {
    case TPrintSetup::EPaper::A4:
        return QPageSize::A4;
    case TPrintSetup::EPaper::Oficio:
        return QPageSize::Legal;
    case TPrintSetup::EPaper::Carta:
        break;
    }
    return QPageSize::Letter;
}

} // namespace

QPageLayout TPrintSetup::Layout() const
{
    return QPageLayout(QPageSize(Tamano(Paper)), Landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(),
                       QPageLayout::Millimeter);
}

QSizeF TPrintSetup::PaperMm() const
{
    const QSizeF vertical = QPageSize(Tamano(Paper)).size(QPageSize::Millimeter);
    return Landscape ? vertical.transposed() : vertical;
}

QRectF TPrintSetup::Target(QSizeF pPageMm) const
{
    const QSizeF papel = PaperMm();
    const double margen = std::clamp(MarginMm, 0.0, std::min(papel.width(), papel.height()) / 4);
    const QSizeF libre(papel.width() - 2 * margen, papel.height() - 2 * margen);
    if (pPageMm.isEmpty())
        return QRectF(QPointF(margen, margen), libre);
    const double escala = std::min({1.0, libre.width() / pPageMm.width(), libre.height() / pPageMm.height()});
    const QSizeF tam = pPageMm * escala;
    return QRectF(QPointF((papel.width() - tam.width()) / 2, (papel.height() - tam.height()) / 2), tam);
}

QString TPrintSetup::PaperName(EPaper pPaper)
{
    switch (pPaper) {
    case EPaper::A4:
        return QStringLiteral("A4");
    case EPaper::Oficio:
        return QStringLiteral("Oficio");
    case EPaper::Carta:
        break;
    }
    return QStringLiteral("Carta");
}

QString TPrintSetup::Description() const
{
    return QStringLiteral("%1, %2, márgenes de %3 mm")
        .arg(PaperName(Paper), Landscape ? QStringLiteral("horizontal") : QStringLiteral("vertical"))
        .arg(MarginMm, 0, 'g', 3);
}

} // namespace zafiro::report
