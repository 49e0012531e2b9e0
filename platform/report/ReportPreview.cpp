#include "platform/report/ReportPreview.h"

#include "platform/core/Exceptions.h"
#include "platform/report/PreparedReportFile.h"
#include "platform/report/ReportExport.h"
#include "platform/ui/ConnectHandler.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeWidget>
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
    // Keeps a reference to the navigator, so sizing and painting read its current page and zoom
    // without being told of a change.
    TPaginaPreview(const TPreviewNavigator& pNavegador, QWidget* pParent) : QWidget(pParent), FNavegador(pNavegador)
    {
        setObjectName(QStringLiteral("PagPreview"));
    }
    // Screen pixels per millimetre: at 96 dpi and zoom 100 it is 96 / 25.4, about 3.78, and twice
    // that at zoom 200. Buscar scales the position of a match by the same factor.
    double PuntosPorMm() const { return logicalDpiX() / 25.4 * FNavegador.Zoom() / 100.0; }
    void Ajustar()
    {
        const QSizeF mm = FNavegador.Report().PageSize;
        // Rounded up so that a last partial pixel is not lost: 100 mm at 96 dpi and zoom 100 is
        // 377.95 and becomes 378.
        setFixedSize(int(std::ceil(mm.width() * PuntosPorMm())), int(std::ceil(mm.height() * PuntosPorMm())));
        // Turning a page at the same zoom leaves the size as it was, so the repaint has to be
        // requested.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        // From here on the painter works in millimetres, so the rectangle of the match needs no
        // conversion.
        p.scale(PuntosPorMm(), PuntosPorMm());
        FNavegador.Report().PaintPage(p, FNavegador.Page());
        // Painted over the finished page, half transparent so that the text shows through.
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
    // Returns true only when the function ran to its end. The platform's exceptions supply their
    // own message and other standard ones their what() text, read as UTF-8; anything else passes
    // through.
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
    barra->addAction(Accion(QStringLiteral("ActConfigurarPagina"), QStringLiteral("Página…")));
    barra->addAction(Accion(QStringLiteral("ActCargar"), QStringLiteral("Cargar"), QStringLiteral("Ctrl+O")));
    barra->addAction(Accion(QStringLiteral("ActGuardar"), QStringLiteral("Guardar"), QStringLiteral("Ctrl+S")));
    barra->addAction(Accion(QStringLiteral("ActExportacionRapida"), QStringLiteral("Exportación rápida")));
    barra->addAction(Accion(QStringLiteral("ActExportarPdf"), QStringLiteral("PDF")));
    barra->addAction(Accion(QStringLiteral("ActExportarXlsx"), QStringLiteral("XLSX")));
    barra->addAction(Accion(QStringLiteral("ActExportarTexto"), QStringLiteral("Texto")));
    barra->addSeparator();
    QAction* indice = Accion(QStringLiteral("ActIndice"), QStringLiteral("Índice"), QStringLiteral("F4"));
    indice->setCheckable(true);
    barra->addAction(indice);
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

    FTrvIndice = new QTreeWidget(this);
    FTrvIndice->setObjectName(QStringLiteral("TrvIndice"));
    FTrvIndice->setHeaderHidden(true);
    FTrvIndice->setVisible(false);
    auto* division = new QSplitter(this);
    division->setObjectName(QStringLiteral("SplPreview"));
    division->addWidget(FTrvIndice);
    division->addWidget(FScroll);
    division->setStretchFactor(1, 1);
    division->setSizes({220, 680});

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
    layout->addWidget(division, 1);
    layout->addLayout(pie);

    const auto accion = [this](const char* pNombre) { return findChild<QAction*>(QString::fromLatin1(pNombre)); };
    ui::ConnectHandler(accion("ActImprimir"), &QAction::triggered, this, &TReportPreview::Print);
    ui::ConnectHandler(accion("ActGuardar"), &QAction::triggered, this, [this] {
        Guardar(QStringLiteral("Reporte de Zafiro (*.zrp);;PDF (*.pdf);;Hoja de cálculo (*.xlsx);;Texto (*.txt)"));
    });
    ui::ConnectHandler(accion("ActCargar"), &QAction::triggered, this, &TReportPreview::Cargar);
    ui::ConnectHandler(accion("ActExportacionRapida"), &QAction::triggered, this, [this] { QuickExport(); });
    ui::ConnectHandler(accion("ActConfigurarPagina"), &QAction::triggered, this, [this] { OpenPageSetup(); });
    ui::ConnectHandler(indice, &QAction::toggled, FTrvIndice, &QWidget::setVisible);
    ui::ConnectHandler(FTrvIndice, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* pItem, QTreeWidgetItem*) {
        if (!pItem)
            return;
        FNavegador.GoTo(pItem->data(0, Qt::UserRole).toInt());
        Actualizar();
        const double arriba = pItem->data(0, Qt::UserRole + 1).toDouble();
        FScroll->ensureVisible(0, int(arriba * FPagina->PuntosPorMm()), 0, 50);
    });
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
    ConstruirIndice();
    Actualizar();
}

TReportPreview::~TReportPreview() = default;

// The dialog becomes the action's parent, which settles its lifetime and lets findChild reach it.
// An empty key leaves it without a shortcut.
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
    // The outline follows the page shown, unless a heading of that page is chosen.
    QTreeWidgetItem* actual = FTrvIndice->currentItem();
    if (!actual || actual->data(0, Qt::UserRole).toInt() != FNavegador.Page()) {
        const QSignalBlocker bloqueo(FTrvIndice);
        FTrvIndice->setCurrentItem(FTrvIndice->topLevelItem(FNavegador.Page()));
    }
}

void TReportPreview::ConstruirIndice()
{
    const QSignalBlocker bloqueo(FTrvIndice);
    FTrvIndice->clear();
    const TPreparedReport& r = FNavegador.Report();
    for (int p = 0; p < r.PageCount(); ++p) {
        auto* pagina = new QTreeWidgetItem(FTrvIndice, {QStringLiteral("Página %1").arg(p + 1)});
        pagina->setData(0, Qt::UserRole, p);
        pagina->setData(0, Qt::UserRole + 1, 0.0);
    }
    for (const TOutlineEntry& e : r.Outline) {
        if (e.Page < 0 || e.Page >= r.PageCount())
            continue;
        auto* titulo = new QTreeWidgetItem(FTrvIndice->topLevelItem(e.Page), {e.Text});
        titulo->setData(0, Qt::UserRole, e.Page);
        titulo->setData(0, Qt::UserRole + 1, e.Top);
    }
    FTrvIndice->expandAll();
    FSpnPagina->setRange(1, std::max(1, FNavegador.PageCount()));
}

void TReportPreview::Buscar()
{
    const QString texto = FEdtBuscar->text();
    if (FNavegador.FindNext(texto)) {
        FLblEstado->clear();
        // Comes before the scrolling, so that the page widget already has its size and content
        // when the position is worked out.
        Actualizar();
        const QRectF r = FNavegador.Match()->Rect;
        const double k = FPagina->PuntosPorMm();
        // Scrolls to the centre of the match in widget pixels. The vertical margin is half its
        // height plus 50, to bring the whole item into view where the window allows: 10 mm at 4
        // pixels per mm gives 20 + 50 = 70.
        FScroll->ensureVisible(int(r.center().x() * k), int(r.center().y() * k), 50, int(r.height() * k / 2 + 50));
    } else {
        FLblEstado->setText(QStringLiteral("No se encontró \"%1\".").arg(texto));
        // paintEvent asks the navigator for the match again, so the mark follows whatever the
        // failed search left there.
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
        if (sufijo == QLatin1String(kPreparedReportSuffix))
            SavePreparedReport(FNavegador.Report(), pStPath);
        else if (sufijo == u"pdf")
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
    // The format is not known until the dialog closes, so the overwrite question is dropped only
    // when all three settings turn it off.
    if (!ajustes.Pdf.OverwritePrompt && !ajustes.Xlsx.OverwritePrompt && !ajustes.Text.OverwritePrompt)
        opciones |= QFileDialog::DontConfirmOverwrite;
    QString filtro;
    QString ruta = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar el reporte"), QString(), pStFiltro, &filtro, opciones);
    // An empty path means that the user cancelled.
    if (ruta.isEmpty())
        return;
    if (QFileInfo(ruta).suffix().isEmpty()) {
        // The suffix of the chosen filter, "(*.pdf)" -> ".pdf".
        const int i = filtro.indexOf(QLatin1String("*."));
        // With the filter Texto (*.txt) the star is at 7 and the closing parenthesis at 12, so 4
        // characters from position 8 are appended: .txt.
        if (i >= 0)
            ruta += filtro.mid(i + 1, filtro.indexOf(u')', i) - i - 1);
    }
    ExportTo(ruta);
}

bool TReportPreview::LoadFrom(const QString& pStPath)
{
    std::shared_ptr<const TPreparedReport> cargado;
    if (!Intentar(FLblEstado, [&] { cargado = LoadPreparedReport(pStPath); }))
        return false;
    FNavegador = TPreviewNavigator(std::move(cargado));
    ConstruirIndice();
    Actualizar();
    FLblEstado->setText(QStringLiteral("Abierto %1").arg(QDir::toNativeSeparators(pStPath)));
    return true;
}

void TReportPreview::Cargar()
{
    const QString ruta = QFileDialog::getOpenFileName(this, QStringLiteral("Cargar un reporte guardado"), QString(),
                                                      QStringLiteral("Reporte de Zafiro (*.zrp)"));
    if (!ruta.isEmpty())
        LoadFrom(ruta);
}

QString TReportPreview::QuickExport()
{
    const TQuickExportSettings& rapida = QuickExportSettings();
    QString carpeta = rapida.Folder;
    if (carpeta.isEmpty()) {
        carpeta = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (carpeta.isEmpty() || !QFileInfo(carpeta).isDir())
            carpeta = QDir::homePath();
    }
    const QString nombre = QStringLiteral("%1-%2.pdf")
                               .arg(rapida.BaseName.isEmpty() ? QStringLiteral("Reporte") : rapida.BaseName,
                                    QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")));
    QString ruta;
    if (!Intentar(FLblEstado, [&] { ruta = QDir(CheckExportFolder(carpeta)).filePath(nombre); }))
        return {};
    return ExportTo(ruta) ? ruta : QString();
}

QDialog* TReportPreview::OpenPageSetup()
{
    auto* dialogo = findChild<QDialog*>(QStringLiteral("DlgConfigurarPagina"));
    if (!dialogo) {
        dialogo = new QDialog(this);
        dialogo->setObjectName(QStringLiteral("DlgConfigurarPagina"));
        dialogo->setWindowTitle(QStringLiteral("Configurar página"));
        auto* papel = new QComboBox(dialogo);
        papel->setObjectName(QStringLiteral("CmbPapel"));
        for (TPrintSetup::EPaper p : {TPrintSetup::EPaper::Carta, TPrintSetup::EPaper::A4, TPrintSetup::EPaper::Oficio})
            papel->addItem(TPrintSetup::PaperName(p), int(p));
        auto* orientacion = new QComboBox(dialogo);
        orientacion->setObjectName(QStringLiteral("CmbOrientacion"));
        orientacion->addItem(QStringLiteral("Vertical"), false);
        orientacion->addItem(QStringLiteral("Horizontal"), true);
        auto* margen = new QDoubleSpinBox(dialogo);
        margen->setObjectName(QStringLiteral("SpnMargen"));
        margen->setRange(0, 50);
        margen->setDecimals(1);
        margen->setSuffix(QStringLiteral(" mm"));
        auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialogo);
        botones->setObjectName(QStringLiteral("BbxConfigurarPagina"));
        auto* forma = new QFormLayout(dialogo);
        forma->addRow(QStringLiteral("Papel"), papel);
        forma->addRow(QStringLiteral("Orientación"), orientacion);
        forma->addRow(QStringLiteral("Margen"), margen);
        forma->addRow(botones);
        ui::ConnectHandler(botones, &QDialogButtonBox::accepted, dialogo, &QDialog::accept);
        ui::ConnectHandler(botones, &QDialogButtonBox::rejected, dialogo, &QDialog::reject);
        ui::ConnectHandler(dialogo, &QDialog::accepted, this, [this, papel, orientacion, margen] {
            FConfiguracion.Paper = TPrintSetup::EPaper(papel->currentData().toInt());
            FConfiguracion.Landscape = orientacion->currentData().toBool();
            FConfiguracion.MarginMm = margen->value();
            FLblEstado->setText(QStringLiteral("Se imprimirá en %1.").arg(FConfiguracion.Description()));
        });
    }
    // It opens on what is in force, whatever was left in it when it was cancelled.
    auto* papel = dialogo->findChild<QComboBox*>(QStringLiteral("CmbPapel"));
    papel->setCurrentIndex(papel->findData(int(FConfiguracion.Paper)));
    dialogo->findChild<QComboBox*>(QStringLiteral("CmbOrientacion"))->setCurrentIndex(FConfiguracion.Landscape ? 1 : 0);
    dialogo->findChild<QDoubleSpinBox*>(QStringLiteral("SpnMargen"))->setValue(FConfiguracion.MarginMm);
    dialogo->setWindowModality(Qt::WindowModal);
    dialogo->open();
    return dialogo;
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
        impresora.setPageLayout(FConfiguracion.Layout());
        QPainter p;
        if (!p.begin(&impresora))
            throw core::EInOutError(QStringLiteral("No se pudo imprimir en \"%1\".").arg(predeterminada.printerName()));
        const QRectF destino = FConfiguracion.Target(r.PageSize);
        const double puntosPorMm = impresora.resolution() / 25.4;
        for (int i = 0; i < r.PageCount(); ++i) {
            if (i > 0)
                impresora.newPage();
            p.save();
            p.scale(puntosPorMm, puntosPorMm);
            p.translate(destino.topLeft());
            p.scale(destino.width() / r.PageSize.width(), destino.width() / r.PageSize.width());
            r.PaintPage(p, i);
            p.restore();
        }
        p.end();
        FLblEstado->setText(QStringLiteral("Enviado a %1").arg(predeterminada.printerName()));
    });
}

} // namespace zafiro::report
