#include "platform/report/PreparedReport.h"

#include "platform/report/TextLayout_p.h"

#include <QPagedPaintDevice>
#include <QPainter>
#include <cmath>

namespace zafiro::report {

QString TPreparedItem::PlainText() const
{
    QString texto;
    double base = 0;
    bool primero = true;
    for (const TPreparedFragment& f : Fragments) {
        // A changed baseline means a new line: fragments "a", "b" and "c" at heights 10, 10 and 14
        // give "ab", a line feed and "c". The tolerance absorbs rounding in the coordinates.
        if (!primero && std::abs(f.Position.y() - base) > 1e-6)
            texto += u'\n';
        texto += f.Text;
        base = f.Position.y();
        primero = false;
    }
    return texto;
}

void TPreparedReport::PaintPage(QPainter& pPainter, int pInPage) const
{
    if (pInPage < 0 || pInPage >= PageCount())
        return;
    for (const TPreparedItem& item : Pages[size_t(pInPage)].Items) {
        if (item.Fill.isValid() && item.Rect.width() > 0)
            pPainter.fillRect(item.Rect, item.Fill);
        if (!item.Picture.isNull()) {
            // Centred and scaled to fit, keeping its proportions.
            QSizeF tam = QSizeF(item.Picture.size()).scaled(item.Rect.size(), Qt::KeepAspectRatio);
            const QRectF destino(item.Rect.center().x() - tam.width() / 2, item.Rect.center().y() - tam.height() / 2,
                                 tam.width(), tam.height());
            pPainter.drawImage(destino, item.Picture);
        }
        if (item.Fragments.empty())
            continue;
        pPainter.save();
        pPainter.scale(1 / detail::kUnidadesPorMm, 1 / detail::kUnidadesPorMm);
        pPainter.setPen(Qt::black);
        for (const TPreparedFragment& f : item.Fragments) {
            pPainter.setFont(detail::FuenteDe(item.Font, f.Bold, f.Italic, f.Underline));
            pPainter.drawText(f.Position * detail::kUnidadesPorMm, f.Text);
        }
        pPainter.restore();
    }
}

void TPreparedReport::PaintPages(QPainter& pPainter, QPagedPaintDevice& pDevice, double pDoDotsPerMm,
                                 const std::function<void(int, int)>& pProgress) const
{
    for (int i = 0; i < PageCount(); ++i) {
        // Beginning the painter already opened the first page; another here would leave a blank
        // one in front.
        if (i > 0)
            pDevice.newPage();
        // Without the save and restore, the scale would multiply from page to page.
        pPainter.save();
        pPainter.scale(pDoDotsPerMm, pDoDotsPerMm);
        PaintPage(pPainter, i);
        pPainter.restore();
        if (pProgress)
            pProgress(i + 1, PageCount());
    }
}

QImage TPreparedReport::RenderPage(int pInPage, double pDoDpi) const
{
    const double puntosPorMm = pDoDpi / 25.4;
    // At 96 dpi, a 210 by 297 mm page gives 794 by 1123 pixels.
    QImage imagen(int(std::lround(PageSize.width() * puntosPorMm)), int(std::lround(PageSize.height() * puntosPorMm)),
                  QImage::Format_RGB32);
    imagen.setDotsPerMeterX(int(std::lround(puntosPorMm * 1000)));
    imagen.setDotsPerMeterY(int(std::lround(puntosPorMm * 1000)));
    imagen.fill(Qt::white);
    QPainter p(&imagen);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.scale(puntosPorMm, puntosPorMm);
    PaintPage(p, pInPage);
    return imagen;
}

// The pointers refer to items inside Pages, so they hold only while the report lives and its pages
// are unchanged.
std::vector<const TPreparedItem*> TPreparedReport::Find(int pInPage, const QString& pStText) const
{
    std::vector<const TPreparedItem*> hallados;
    if (pInPage < 0 || pInPage >= PageCount() || pStText.isEmpty())
        return hallados;
    for (const TPreparedItem& item : Pages[size_t(pInPage)].Items)
        if (item.PlainText().contains(pStText, Qt::CaseInsensitive))
            hallados.push_back(&item);
    return hallados;
}

} // namespace zafiro::report
