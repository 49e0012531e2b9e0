#include "platform/report/ReportPreview.h"

#include "platform/core/Exceptions.h"
#include "platform/report/ReportExport.h"
#include "platform/ui/ConnectHandler.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>
#include <cmath>

namespace zafiro::report {

// The page at the navigator's zoom, the current match marked.
class TPaginaPreview : public QWidget {
public:
    TPaginaPreview(const TPreviewNavigator& pNavegador, QWidget* pParent) : QWidget(pParent), FNavegador(pNavegador)
    {
        setObjectName(QStringLiteral("PagPreview"));
    }
    double PuntosPorMm() const { return logicalDpiX() / 25.4 * FNavegador.Zoom() / 100.0; }
    void Ajustar()
    {
        const QSizeF mm = FNavegador.Report().PageSize;
        setFixedSize(int(std::ceil(mm.width() * PuntosPorMm())), int(std::ceil(mm.height() * PuntosPorMm())));
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        p.scale(PuntosPorMm(), PuntosPorMm());
        FNavegador.Report().PaintPage(p, FNavegador.Page());
        if (const TPreparedItem* m = FNavegador.Match())
            p.fillRect(m->Rect, QColor(255, 200, 0, 90));
    }

private:
    const TPreviewNavigator& FNavegador;
};

namespace {

// Runs an export or a print, turning its failure into the status text.
template <typename TFuncion>
bool Intentar(QLabel* pEstado, TFuncion&& pFuncion)
{
    try {
        pFuncion();
        return true;
    } catch (const core::Exception& e) {
        pEstado->setText(e.Message());
    } catch (const std::exception& e) {
        pEstado->setText(QString::fromUtf8(e.what()));
    }
    return false;
}

} // namespace

TReportPreview::TReportPreview(std::shared_ptr<const TPreparedReport> pReport, QWidget* pParent)
    : QDialog(pParent), FNavegador(std::move(pReport))
{
    setObjectName(QStringLiteral("FrmPreview"));
    setWindowTitle(QStringLiteral("Vista previa"));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    // A page's width at 100 %, but never taller or wider than the screen it opens on.
    QSize tamano(900, 1000);
    if (const QScreen* pantalla = pParent ? pParent->screen() : QGuiApplication::primaryScreen())
        tamano = tamano.boundedTo(pantalla->availableGeometry().size() * 0.92);
    resize(tamano);

    auto* barra = new QToolBar(this);
    barra->setObjectName(QStringLiteral("TbrPreview"));
    barra->addAction(Accion(QStringLiteral("ActImprimir"), QStringLiteral("Imprimir"), QStringLiteral("Ctrl+P")));
    barra->addAction(Accion(QStringLiteral("ActGuardar"), QStringLiteral("Guardar"), QStringLiteral("Ctrl+S")));
    barra->addAction(Accion(QStringLiteral("ActExportarPdf"), QStringLiteral("PDF")));
    barra->addAction(Accion(QStringLiteral("ActExportarXlsx"), QStringLiteral("XLSX")));
    barra->addAction(Accion(QStringLiteral("ActExportarTexto"), QStringLiteral("Texto")));
    barra->addSeparator();
    barra->addAction(FActPrimera = Accion(QStringLiteral("ActPrimera"), QStringLiteral("|<"), QStringLiteral("Home")));
    barra->addAction(FActAnterior = Accion(QStringLiteral("ActAnterior"), QStringLiteral("<"), QStringLiteral("PgUp")));
    FSpnPagina = new QSpinBox(this);
    FSpnPagina->setObjectName(QStringLiteral("SpnPagina"));
    FSpnPagina->setRange(1, std::max(1, FNavegador.PageCount()));
    barra->addWidget(FSpnPagina);
    barra->addAction(FActSiguiente = Accion(QStringLiteral("ActSiguiente"), QStringLiteral(">"), QStringLiteral("PgDown")));
    barra->addAction(FActUltima = Accion(QStringLiteral("ActUltima"), QStringLiteral(">|"), QStringLiteral("End")));
    barra->addSeparator();
    barra->addAction(Accion(QStringLiteral("ActAlejar"), QStringLiteral("-"), QStringLiteral("Ctrl+-")));
    FCmbZoom = new QComboBox(this);
    FCmbZoom->setObjectName(QStringLiteral("CmbZoom"));
    for (int z : {50, 75, 100, 125, 150, 200, 300, 400})
        FCmbZoom->addItem(QStringLiteral("%1 %").arg(z), z);
    barra->addWidget(FCmbZoom);
    barra->addAction(Accion(QStringLiteral("ActAcercar"), QStringLiteral("+"), QStringLiteral("Ctrl++")));
    barra->addSeparator();
    FEdtBuscar = new QLineEdit(this);
    FEdtBuscar->setObjectName(QStringLiteral("EdtBuscar"));
    FEdtBuscar->setPlaceholderText(QStringLiteral("Buscar"));
    FEdtBuscar->setMaximumWidth(200);
    barra->addWidget(FEdtBuscar);
    barra->addAction(Accion(QStringLiteral("ActBuscar"), QStringLiteral("Buscar"), QStringLiteral("F3")));

    FPagina = new TPaginaPreview(FNavegador, this);
    FScroll = new QScrollArea(this);
    FScroll->setObjectName(QStringLiteral("ScrPreview"));
    FScroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    FScroll->setBackgroundRole(QPalette::Dark);
    FScroll->setWidget(FPagina);

    FLblPagina = new QLabel(this);
    FLblPagina->setObjectName(QStringLiteral("LblPagina"));
    FLblEstado = new QLabel(this);
    FLblEstado->setObjectName(QStringLiteral("LblEstado"));
    auto* pie = new QHBoxLayout;
    pie->addWidget(FLblPagina);
    pie->addStretch();
    pie->addWidget(FLblEstado);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(barra);
    layout->addWidget(FScroll, 1);
    layout->addLayout(pie);

    const auto accion = [this](const char* pNombre) { return findChild<QAction*>(QString::fromLatin1(pNombre)); };
    ui::ConnectHandler(accion("ActImprimir"), &QAction::triggered, this, &TReportPreview::Print);
    ui::ConnectHandler(accion("ActGuardar"), &QAction::triggered, this,
            [this] { Guardar(QStringLiteral("PDF (*.pdf);;Hoja de cálculo (*.xlsx);;Texto (*.txt)")); });
    ui::ConnectHandler(accion("ActExportarPdf"), &QAction::triggered, this, [this] { Guardar(QStringLiteral("PDF (*.pdf)")); });
    ui::ConnectHandler(accion("ActExportarXlsx"), &QAction::triggered, this, [this] { Guardar(QStringLiteral("Hoja de cálculo (*.xlsx)")); });
    ui::ConnectHandler(accion("ActExportarTexto"), &QAction::triggered, this, [this] { Guardar(QStringLiteral("Texto (*.txt)")); });
    ui::ConnectHandler(FActPrimera, &QAction::triggered, this, [this] { FNavegador.First(); Actualizar(); });
    ui::ConnectHandler(FActAnterior, &QAction::triggered, this, [this] { FNavegador.Prior(); Actualizar(); });
    ui::ConnectHandler(FActSiguiente, &QAction::triggered, this, [this] { FNavegador.Next(); Actualizar(); });
    ui::ConnectHandler(FActUltima, &QAction::triggered, this, [this] { FNavegador.Last(); Actualizar(); });
    ui::ConnectHandler(FSpnPagina, &QSpinBox::valueChanged, this, [this](int v) {
        if (v - 1 != FNavegador.Page()) {
            FNavegador.GoTo(v - 1);
            Actualizar();
        }
    });
    ui::ConnectHandler(accion("ActAcercar"), &QAction::triggered, this, [this] { FNavegador.ZoomIn(); Actualizar(); });
    ui::ConnectHandler(accion("ActAlejar"), &QAction::triggered, this, [this] { FNavegador.ZoomOut(); Actualizar(); });
    ui::ConnectHandler(FCmbZoom, &QComboBox::activated, this, [this](int i) {
        FNavegador.SetZoom(FCmbZoom->itemData(i).toInt());
        Actualizar();
    });
    ui::ConnectHandler(accion("ActBuscar"), &QAction::triggered, this, &TReportPreview::Buscar);
    ui::ConnectHandler(FEdtBuscar, &QLineEdit::returnPressed, this, &TReportPreview::Buscar);
    Actualizar();
}

TReportPreview::~TReportPreview() = default;

QAction* TReportPreview::Accion(const QString& pStNombre, const QString& pStTexto, const QString& pStTecla)
{
    auto* a = new QAction(pStTexto, this);
    a->setObjectName(pStNombre);
    if (!pStTecla.isEmpty())
        a->setShortcut(QKeySequence(pStTecla));
    return a;
}

void TReportPreview::Actualizar()
{
    FActPrimera->setEnabled(FNavegador.CanPrior());
    FActAnterior->setEnabled(FNavegador.CanPrior());
    FActSiguiente->setEnabled(FNavegador.CanNext());
    FActUltima->setEnabled(FNavegador.CanNext());
    {
        const QSignalBlocker bloqueo(FSpnPagina);
        FSpnPagina->setValue(FNavegador.Page() + 1);
    }
    {
        const QSignalBlocker bloqueo(FCmbZoom);
        const int i = FCmbZoom->findData(FNavegador.Zoom());
        if (i >= 0) {
            FCmbZoom->setCurrentIndex(i);
        } else {
            FCmbZoom->setEditable(true);
            FCmbZoom->setEditText(QStringLiteral("%1 %").arg(FNavegador.Zoom()));
        }
    }
    FLblPagina->setText(FNavegador.PageLabel());
    FPagina->Ajustar();
}

void TReportPreview::Buscar()
{
    const QString texto = FEdtBuscar->text();
    if (FNavegador.FindNext(texto)) {
        FLblEstado->clear();
        Actualizar();
        const QRectF r = FNavegador.Match()->Rect;
        const double k = FPagina->PuntosPorMm();
        FScroll->ensureVisible(int(r.center().x() * k), int(r.center().y() * k), 50, int(r.height() * k / 2 + 50));
    } else {
        FLblEstado->setText(QStringLiteral("No se encontró \"%1\".").arg(texto));
        FPagina->update();
    }
}

bool TReportPreview::ExportTo(const QString& pStPath)
{
    const QString sufijo = QFileInfo(pStPath).suffix().toLower();
    const TExportSettings& ajustes = DefaultExportSettings();
    const bool progreso = sufijo == u"pdf" ? ajustes.Pdf.ShowProgress
                          : sufijo == u"xlsx" ? ajustes.Xlsx.ShowProgress
                                              : ajustes.Text.ShowProgress;
    std::unique_ptr<QProgressDialog> ventana;
    if (progreso) {
        ventana = std::make_unique<QProgressDialog>(QStringLiteral("Exportando…"), QString(), 0, 0, this);
        ventana->setObjectName(QStringLiteral("DlgProgreso"));
        ventana->setWindowModality(Qt::WindowModal);
        ventana->setMinimumDuration(500);
    }
    const TExportProgress aviso = [&ventana](int pInHecho, int pInTotal) {
        if (!ventana)
            return;
        ventana->setMaximum(pInTotal);
        ventana->setValue(pInHecho);
    };
    const bool ok = Intentar(FLblEstado, [&] {
        if (sufijo == u"pdf")
            ExportPdf(FNavegador.Report(), pStPath, ajustes.Pdf, aviso);
        else if (sufijo == u"xlsx")
            ExportXlsx(FNavegador.Report(), pStPath, ajustes.Xlsx, aviso);
        else if (sufijo == u"txt")
            ExportText(FNavegador.Report(), pStPath, ajustes.Text, aviso);
        else
            throw core::EInOutError(QStringLiteral("Formato de exportación desconocido: \"%1\".").arg(sufijo));
    });
    if (ok)
        FLblEstado->setText(QStringLiteral("Guardado en %1").arg(QDir::toNativeSeparators(pStPath)));
    return ok;
}

void TReportPreview::Guardar(const QString& pStFiltro)
{
    const TExportSettings& ajustes = DefaultExportSettings();
    QFileDialog::Options opciones;
    if (!ajustes.Pdf.OverwritePrompt && !ajustes.Xlsx.OverwritePrompt && !ajustes.Text.OverwritePrompt)
        opciones |= QFileDialog::DontConfirmOverwrite;
    QString filtro;
    QString ruta = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar el reporte"), QString(), pStFiltro, &filtro, opciones);
    if (ruta.isEmpty())
        return;
    if (QFileInfo(ruta).suffix().isEmpty()) {
        // The suffix of the chosen filter, "(*.pdf)" -> ".pdf".
        const int i = filtro.indexOf(QLatin1String("*."));
        if (i >= 0)
            ruta += filtro.mid(i + 1, filtro.indexOf(u')', i) - i - 1);
    }
    ExportTo(ruta);
}

void TReportPreview::Print()
{
    const QPrinterInfo predeterminada = QPrinterInfo::defaultPrinter();
    if (predeterminada.isNull()) {
        FLblEstado->setText(QStringLiteral("No hay una impresora predeterminada."));
        return;
    }
    Intentar(FLblEstado, [&] {
        QPrinter impresora(predeterminada, QPrinter::HighResolution);
        const TPreparedReport& r = FNavegador.Report();
        impresora.setFullPage(true);
        impresora.setPageSize(QPageSize(r.PageSize, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        impresora.setPageOrientation(QPageLayout::Portrait);
        QPainter p;
        if (!p.begin(&impresora))
            throw core::EInOutError(QStringLiteral("No se pudo imprimir en \"%1\".").arg(predeterminada.printerName()));
        r.PaintPages(p, impresora, impresora.resolution() / 25.4);
        p.end();
        FLblEstado->setText(QStringLiteral("Enviado a %1").arg(predeterminada.printerName()));
    });
}

} // namespace zafiro::report
