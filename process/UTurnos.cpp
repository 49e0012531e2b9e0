/*
 * Builds the shift dialog in code and wires its widgets to FReglas, which does the moving. The
 * constructor creates the two lists, lays them out around the four move buttons, connects the
 * signals and then empties both lists. The caller must therefore fill the left list after
 * construction, run the dialog, and read CodigosLiquidar only if it was accepted.
 */
#include "UTurnos.h"

#include "contracts/ZfListCodigo.h"
#include "platform/ui/ConnectHandler.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using zafiro::suite::TZfListCodigo;
using zafiro::ui::ConnectHandler;

namespace {

// A QToolButton cannot become a dialog's default button, so the move buttons leave that role to
// BitBtn1.
QToolButton* BotonPlano(QWidget* pPadre, const char* pNombre, const QString& pStTexto)
{
    auto* boton = new QToolButton(pPadre);
    boton->setObjectName(QString::fromLatin1(pNombre));
    boton->setText(pStTexto);
    boton->setAutoRaise(true);
    boton->setFixedSize(33, 25);
    return boton;
}

// The column is returned without a parent; the caller's addLayout takes ownership of it.
QVBoxLayout* ListaConTitulo(QWidget* pPadre, const char* pNombreTitulo, const QString& pStTitulo,
                            TZfListCodigo* pLista, const char* pNombreLista)
{
    auto* columna = new QVBoxLayout;
    auto* titulo = new QLabel(pStTitulo, pPadre);
    titulo->setObjectName(QString::fromLatin1(pNombreTitulo));
    pLista->setObjectName(QString::fromLatin1(pNombreLista));
    titulo->setBuddy(pLista);
    columna->addWidget(titulo);
    columna->addWidget(pLista, 1);
    return columna;
}

} // namespace

// FReglas keeps references to both lists, so its declaration after the two pointers in the class
// matters: members are initialized in that order, whatever the order written here.
TFrmTurnos::TFrmTurnos(QWidget* pParent)
    : QDialog(pParent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint),
      FZLCOrigen(new TZfListCodigo(this)), FZLCLiqu(new TZfListCodigo(this)), FReglas(*FZLCOrigen, *FZLCLiqu)
{
    setObjectName(QStringLiteral("FrmTurnos"));
    setWindowTitle(QStringLiteral("Turnos"));
    setFixedSize(524, 216);

    auto* forma = new QVBoxLayout(this);
    auto* fila = new QHBoxLayout;
    forma->addLayout(fila, 1);

    fila->addLayout(ListaConTitulo(this, "Label1", QStringLiteral("Turnos"), FZLCOrigen, "ZLCOrigen"), 1);

    auto* centro = new QVBoxLayout;
    centro->addStretch();
    auto* sbLiqu = BotonPlano(this, "SBLiqu", QStringLiteral(">"));
    auto* sbLiquTodos = BotonPlano(this, "SBLiquTodos", QStringLiteral(">>"));
    auto* sbDevolver = BotonPlano(this, "SBDevolver", QStringLiteral("<"));
    auto* sbDevolverTodos = BotonPlano(this, "SBDevolverTodos", QStringLiteral("<<"));
    for (QToolButton* boton : {sbLiqu, sbLiquTodos, sbDevolver, sbDevolverTodos})
        centro->addWidget(boton);
    centro->addStretch();
    fila->addLayout(centro);

    fila->addLayout(ListaConTitulo(this, "Label2", QStringLiteral("Tunos a liquidar"), FZLCLiqu, "ZLCLiqu"), 1);

    auto* botones = new QHBoxLayout;
    botones->addStretch();
    auto* aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    aceptar->setObjectName(QStringLiteral("BitBtn1"));
    aceptar->setDefault(true);
    auto* cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    cancelar->setObjectName(QStringLiteral("BitBtn2"));
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    forma->addLayout(botones);

    ConnectHandler(sbLiqu, &QToolButton::clicked, this, [this] { FReglas.SBLiquClick(); });
    // A double click moves the whole selection, not just the entry clicked.
    ConnectHandler(FZLCOrigen, &QListWidget::itemDoubleClicked, this, [this] { FReglas.SBLiquClick(); });
    ConnectHandler(sbDevolver, &QToolButton::clicked, this, [this] { FReglas.SBDevolverClick(); });
    ConnectHandler(FZLCLiqu, &QListWidget::itemDoubleClicked, this, [this] { FReglas.SBDevolverClick(); });
    ConnectHandler(sbLiquTodos, &QToolButton::clicked, this, [this] { FReglas.SBLiquTodosClick(); });
    ConnectHandler(sbDevolverTodos, &QToolButton::clicked, this, [this] { FReglas.SBDevolverTodosClick(); });
    ConnectHandler(aceptar, &QPushButton::clicked, this, &QDialog::accept);
    ConnectHandler(cancelar, &QPushButton::clicked, this, &QDialog::reject);

    FReglas.FormCreate();
}

// The lists are child widgets, deleted by the QDialog base after FReglas is gone.
TFrmTurnos::~TFrmTurnos() = default;

// Does not look at the dialog's result: after Cancel it still returns what was moved. Moving shift
// 2 and then shift 1 gives 2, 1.
QStringList TFrmTurnos::CodigosLiquidar() const
{
    return FZLCLiqu->Codigos();
}
