/*
 * Builds a modal-style search window with a column chooser, an incremental search, a search by
 * value, a result grid and a query-by-example button. The window holds no search state of its own:
 * user actions go to a TReglasCaptura object, which calls back when something changes, and Mostrar
 * then copies its state to the controls. The controls must be built before they are connected, and
 * connected before the first refresh. The opening work runs when the program shows the window.
 * Closing gives the accepted result from the accept button and the rejected one from cancel or a
 * double click that the rules confirm.
 */
#include "DLLUFORM.h"

#include "contracts/GlobalesSesion.h"
#include "contracts/ZFDBQbe.h"
#include "contracts/ZNavegador.h"
#include "contracts/ZafiroDBgrid.h"
#include "contracts/ZfCmbCodigo.h"
#include "platform/ui/Color.h"
#include "platform/ui/ConnectHandler.h"

#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using zafiro::ui::ConnectHandler;
using zafiro::ui::RunProtected;

namespace {

// The control must exist before its caption, as the label is tied to it as its buddy.
QLabel* Titulo(const QString& pStTexto, QWidget* pBuddy, QWidget* pPadre)
{
    auto* etiqueta = new QLabel(pStTexto, pPadre);
    etiqueta->setBuddy(pBuddy);
    return etiqueta;
}

// Makes a centred, bold, navy label. Palette and font are copied, changed and set back, because
// the widget only hands out read-only ones.
QLabel* EtiquetaMarca(const QString& pStTexto, QWidget* pPadre)
{
    auto* etiqueta = new QLabel(pStTexto, pPadre);
    etiqueta->setAlignment(Qt::AlignCenter);
    etiqueta->setWordWrap(true);
    QPalette paleta = etiqueta->palette();
    paleta.setColor(QPalette::WindowText, zafiro::ui::ToQColor(zafiro::ui::clNavy));
    etiqueta->setPalette(paleta);
    QFont letra = etiqueta->font();
    letra.setBold(true);
    etiqueta->setFont(letra);
    return etiqueta;
}

// The suite's mark, drawn rather than shipped as a picture.
QPixmap Logo()
{
    QPixmap imagen(56, 56);
    // A new pixmap has undefined content, so it is cleared before anything is drawn. The badge
    // then leaves a border of 2 on each side: 2 + 52 + 2 = 56.
    imagen.fill(Qt::transparent);
    QPainter pintor(&imagen);
    pintor.setRenderHint(QPainter::Antialiasing);
    pintor.setBrush(zafiro::ui::ToQColor(zafiro::ui::clNavy));
    pintor.setPen(Qt::NoPen);
    pintor.drawRoundedRect(QRectF(2, 2, 52, 52), 10, 10);
    QFont letra = pintor.font();
    // Sized in pixels, not points, so the letter keeps its proportion to the 52-pixel badge
    // whatever the screen's resolution.
    letra.setPixelSize(36);
    letra.setBold(true);
    pintor.setFont(letra);
    pintor.setPen(Qt::white);
    pintor.drawText(QRect(2, 2, 52, 52), Qt::AlignCenter, QStringLiteral("Z"));
    return imagen;
}

QFrame* Panel(QWidget* pPadre)
{
    auto* panel = new QFrame(pPadre);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Raised);
    return panel;
}

} // namespace

// The combo box is created before the rules because they take a reference to it. Members are
// initialised in the order in which the class declares them, so the declaration must keep the
// combo first. The window flags ask for a title bar without a close button.
TCaptura::TCaptura(QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      FCmbCampos(new zafiro::suite::TZfCmbCodigo(this)), FReglas(std::make_unique<TReglasCaptura>(*FCmbCampos))
{
    setObjectName(QStringLiteral("Captura"));
    setWindowTitle(QStringLiteral(";"));
    setFixedSize(721, 409);
    // Conectar needs the finished controls and even looks one up by name, and Mostrar writes to
    // them, so this order is fixed.
    ConstruirControles();
    Conectar();
    Mostrar();
}

TCaptura::~TCaptura()
{
    // The controls go before the rules they are bound to.
    FReglas->OnCambio = nullptr;
    // The rules are a member and are destroyed right after this body, while the child widgets live
    // until the base destructor. Without the callbacks cleared, a late change could still call
    // Mostrar on a half-destroyed window.
    FReglas->OnColumnas = nullptr;
    FDBGrid1->SetDataSource(nullptr);
    FZNavegador1->SetDataSource(nullptr);
}

// Places everything on a two-column grid. The left column stacks the searches, the result and the
// navigator; the right one holds two panels over the same three rows. Object names matter here, as
// Conectar finds the cancel button by its name.
void TCaptura::ConstruirControles()
{
    auto* forma = new QGridLayout(this);
    forma->setContentsMargins(6, 6, 6, 6);
    forma->setHorizontalSpacing(8);
    forma->setVerticalSpacing(4);

    // Top row: the column, the incremental search and the search by value.
    FCmbCampos->setObjectName(QStringLiteral("CmbCampos"));
    FCmbCampos->SetDropDownCount(15);
    FEdtBusqueda = new QLineEdit(this);
    FEdtBusqueda->setObjectName(QStringLiteral("edtBusqueda"));
    FEdtValor = new QLineEdit(this);
    FEdtValor->setObjectName(QStringLiteral("edtValor"));
    FSpeedButton1 = new QToolButton(this);
    FSpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    FSpeedButton1->setAutoRaise(true);
    FSpeedButton1->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    FSpeedButton1->setToolTip(QStringLiteral("Busqueda por Valor"));
    auto* busquedas = new QGridLayout;
    busquedas->setVerticalSpacing(2);
    busquedas->addWidget(Titulo(QStringLiteral("Campo"), FCmbCampos, this), 0, 0);
    busquedas->addWidget(FCmbCampos, 1, 0);
    busquedas->addWidget(Titulo(QStringLiteral("Busqueda Incremental"), FEdtBusqueda, this), 0, 1);
    busquedas->addWidget(FEdtBusqueda, 1, 1);
    busquedas->addWidget(Titulo(QStringLiteral("Busqueda por Valor"), FEdtValor, this), 0, 2);
    busquedas->addWidget(FEdtValor, 1, 2);
    busquedas->addWidget(FSpeedButton1, 1, 3);
    // The three inputs share the width equally; the button in the fourth column keeps its natural
    // size.
    busquedas->setColumnStretch(0, 1);
    busquedas->setColumnStretch(1, 1);
    busquedas->setColumnStretch(2, 1);
    forma->addLayout(busquedas, 0, 0);

    // The result and its navigator.
    FDBGrid1 = new zafiro::suite::TZafiroDBgrid(this);
    FDBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    FDBGrid1->setMinimumWidth(546);
    FDBGrid1->SetColorFilaA(zafiro::ui::clWhite);
    FDBGrid1->SetColorFilaB(zafiro::ui::clInfoBk);
    FDBGrid1->SetColorFoco(zafiro::ui::clHighlight);
    FDBGrid1->setShowGrid(true);
    FDBGrid1->verticalHeader()->setVisible(true);
    FDBGrid1->horizontalHeader()->setVisible(true);
    FDBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // The data source belongs to the rules, which is why the destructor detaches the grid and the
    // navigator before the rules go.
    FDBGrid1->SetDataSource(&FReglas->Datos1());
    forma->addWidget(FDBGrid1, 1, 0);
    FZNavegador1 = new zafiro::suite::TZNavegador(this);
    FZNavegador1->setObjectName(QStringLiteral("ZNavegador1"));
    FZNavegador1->SetDataSource(&FReglas->Datos1());
    forma->addWidget(FZNavegador1, 2, 0);
    // Extra height goes to the grid's row, so the searches and the navigator keep theirs.
    forma->setRowStretch(1, 1);

    // Right column, upper panel: the buttons.
    auto* botones = Panel(this);
    auto* columnaBotones = new QVBoxLayout(botones);
    FBitBtnAceptar = new QPushButton(QStringLiteral("Aceptar"), botones);
    FBitBtnAceptar->setObjectName(QStringLiteral("BitBtnAceptar"));
    // As the default button it also answers Enter pressed in one of the search boxes.
    FBitBtnAceptar->setDefault(true);
    FBitBtnAceptar->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), botones);
    cancelar->setObjectName(QStringLiteral("BitBtn2"));
    cancelar->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    FZFDBQbe1 = new zafiro::suite::TZFDBQbe(botones);
    FZFDBQbe1->setObjectName(QStringLiteral("ZFDBQbe1"));
    FZFDBQbe1->setText(QStringLiteral("Query     "));
    FZFDBQbe1->setToolTip(QStringLiteral("Query By Example"));
    FZFDBQbe1->SetPermiteFiltro(false);
    FZFDBQbe1->SetRefrescar(true);
    FZFDBQbe1->SetSQLUpperCase(true);
    // The query button works on the rules' dataset itself, while the grid and the navigator go
    // through the data source.
    FZFDBQbe1->SetDataset(&FReglas->CdsTmp());
    auto* ayuda = new QPushButton(QStringLiteral("Ayuda"), botones);
    ayuda->setObjectName(QStringLiteral("BitBtn3"));
    ayuda->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    // The cast gives the list a single element type; without it the braces mix two pointer types
    // and the loop does not compile.
    for (QPushButton* boton : {FBitBtnAceptar, cancelar, static_cast<QPushButton*>(FZFDBQbe1), ayuda})
        columnaBotones->addWidget(boton);
    columnaBotones->addStretch();

    // Right column, lower panel: the information panel.
    auto* informacion = Panel(this);
    auto* columnaInfo = new QVBoxLayout(informacion);
    auto* logo = new QLabel(informacion);
    logo->setObjectName(QStringLiteral("ImgLogo"));
    logo->setPixmap(Logo());
    logo->setAlignment(Qt::AlignCenter);
    logo->setToolTip(QStringLiteral("Acerca de Zafiro"));
    // Left empty here; Mostrar writes the version that the rules report.
    FLblVersion = new QLabel(informacion);
    FLblVersion->setObjectName(QStringLiteral("LblVersion"));
    FLblVersion->setAlignment(Qt::AlignCenter);
    columnaInfo->addStretch();
    columnaInfo->addWidget(logo);
    columnaInfo->addWidget(EtiquetaMarca(QStringLiteral("Zafiro"), informacion));
    columnaInfo->addWidget(FLblVersion);
    columnaInfo->addWidget(EtiquetaMarca(QStringLiteral("Gestión Humana y Nómina"), informacion));
    columnaInfo->addStretch();

    auto* derecha = new QVBoxLayout;
    // Equal stretch factors divide the height evenly between the two panels.
    derecha->addWidget(botones, 1);
    derecha->addWidget(informacion, 1);
    forma->addLayout(derecha, 0, 1, 3, 1);
    forma->setColumnStretch(0, 1);
}

// Wires both directions: first the callbacks by which the rules drive the controls, then the
// signals by which the controls reach the rules.
void TCaptura::Conectar()
{
    TReglasCaptura& reglas = *FReglas;
    reglas.OnEjecutarConsulta = [this] {
        // With no conditions: the caller's statement as it stands.
        FZFDBQbe1->Inicializar(zafiro::suite::gBoUsuaAudi);
        FZFDBQbe1->Kquery();
    };
    reglas.OnAbrirQbe = [this] { FZFDBQbe1->Click(); };
    reglas.OnCambio = [this] { Mostrar(); };
    reglas.OnColumnas = [this] {
        // One pixel wider and back: the grid lays its columns out anew.
        FDBGrid1->resize(FDBGrid1->width() + 1, FDBGrid1->height());
        // The width read here is already the enlarged one, so taking one off restores the start:
        // 546, 547, 546.
        FDBGrid1->resize(FDBGrid1->width() - 1, FDBGrid1->height());
    };

    // This signal comes only from a choice made by the user, so the rules can change the combo
    // themselves without being called back.
    ConnectHandler(FCmbCampos, &QComboBox::activated, this, [this] { FReglas->CmbCamposClick(); });
    // textEdited comes after the key took effect; the rules still hold the text before it.
    ConnectHandler(FEdtBusqueda, &QLineEdit::textEdited, this, [this](const QString& pStTexto) {
        // The key press handler must run before the change handler, because it is the last moment
        // at which the rules still hold the previous text.
        FReglas->edtBusquedaKeyPress();
        FReglas->edtBusquedaChange(pStTexto);
    });
    // Each edit is passed on at once, so the rules already have the value when the search button
    // is clicked.
    ConnectHandler(FEdtValor, &QLineEdit::textEdited, this, [this](const QString& pStTexto) { FReglas->SetValor(pStTexto); });
    ConnectHandler(FSpeedButton1, &QToolButton::clicked, this, [this] { FReglas->SpeedButton1Click(); });
    ConnectHandler(FDBGrid1, &QAbstractItemView::doubleClicked, this, [this] {
        // True closes the window with the rejected result; false leaves it open.
        if (FReglas->DBGrid1DblClick())
            reject();
    });
    // The button carries the OK result: the dialog closes with it even when the
    // acceptance stopped at an error.
    ConnectHandler(FBitBtnAceptar, &QPushButton::clicked, this, [this] {
        // The error is dealt with inside RunProtected, so control returns here and the closing
        // line below is reached.
        RunProtected([this] { FReglas->BitBtnAceptarClick(); });
        accept();
    });
    // The button was a local variable in ConstruirControles, so its object name is the only link;
    // renaming it there requires the same change here.
    ConnectHandler(findChild<QPushButton*>(QStringLiteral("BitBtn2")), &QPushButton::clicked, this, &QDialog::reject);
}

// Runs the opening work of the rules each time the program shows the window, not just the first
// time. Errors are caught here because an exception must not travel through Qt's event delivery.
void TCaptura::showEvent(QShowEvent* pEvento)
{
    QDialog::showEvent(pEvento);
    if (pEvento->spontaneous())
        return; // the window system showing it again (restored), not the program
    FZFDBQbe1->setFlat(false);
    RunProtected([this] { FReglas->FormShow(); });
}

// Copies the state of the rules to the controls. It runs once at construction and again at each
// change that the rules announce.
void TCaptura::Mostrar()
{
    const TReglasCaptura& reglas = *FReglas;
    // Setting the text moves the cursor to the end, so it is done only on a difference. When the
    // user types b inside "ac", box and rules both hold "abc" and the cursor stays where it was.
    if (FEdtBusqueda->text() != reglas.Busqueda()) {
        const QSignalBlocker bloqueo(FEdtBusqueda);
        FEdtBusqueda->setText(reglas.Busqueda());
    }
    if (FEdtValor->text() != reglas.Valor()) {
        // Signals are held back during the rewrite, so a text that comes from the rules is not
        // reported as a new change.
        const QSignalBlocker bloqueo(FEdtValor);
        FEdtValor->setText(reglas.Valor());
    }
    FBitBtnAceptar->setEnabled(reglas.AceptarHabilitado());
    FLblVersion->setText(reglas.Version());
}
