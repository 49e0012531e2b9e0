/*
 * Builds the common frame of a process form and starts its session. The constructor only creates
 * and wires widgets; FormCreate, called later by the derived form, does the work that needs the
 * server. Company changes, whether from the user or from ElegirEmpresa, end in the virtual
 * cmbEmpresaChange, which selects the company and refreshes the status panel. FBoLlenando silences
 * the combo while it is being filled, and FBoSesion with FStMotivo decide what the status panel
 * shows.
 */
#include "contracts/FrmFormaProcesos.h"

#include "contracts/GlobalesSesion.h"
#include "contracts/SClientDataSet.h"
#include "contracts/SDCOMConnection.h"
#include "contracts/ZFDBQbe.h"
#include "contracts/ZNotas.h"
#include "platform/core/Exceptions.h"
#include "platform/data/DataSource.h"
#include "platform/ui/ConnectHandler.h"
#include "platform/ui/DialogService.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zafiro::suite {

namespace {

// A free function without form state, so its pointer can stay installed as company provider after
// the form is gone.
int16_t CompaniaActual()
{
    return EmpresaActual();
}

QPushButton* Boton(QWidget* pPadre, const QString& pStNombre, const QString& pStTexto)
{
    auto* b = new QPushButton(pStTexto, pPadre);
    b->setObjectName(pStNombre);
    b->setMinimumWidth(96);
    return b;
}

} // namespace

TFrmFormaProcesos::TFrmFormaProcesos(QWidget* pParent) : QWidget(pParent)
{
    auto* raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(6, 6, 6, 6);
    raiz->setSpacing(6);

    PnlEstado = new QFrame(this);
    PnlEstado->setObjectName(QStringLiteral("PnlEstado"));
    // The member is declared as QWidget, hence the cast to reach the frame's own setter.
    static_cast<QFrame*>(PnlEstado)->setFrameShape(QFrame::StyledPanel);
    auto* estado = new QHBoxLayout(PnlEstado);
    estado->setContentsMargins(8, 4, 8, 4);
    LblUsuario = new QLabel(PnlEstado);
    LblUsuario->setObjectName(QStringLiteral("LblUsuario"));
    LblPrograma = new QLabel(PnlEstado);
    LblPrograma->setObjectName(QStringLiteral("LblPrograma"));
    LblEmpresa = new QLabel(QStringLiteral("Empresa:"), PnlEstado);
    LblEmpresa->setObjectName(QStringLiteral("LblEmpresa"));
    cmbEmpresa = new QComboBox(PnlEstado);
    cmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
    cmbEmpresa->setMinimumWidth(260);
    estado->addWidget(LblUsuario);
    estado->addSpacing(16);
    estado->addWidget(LblPrograma);
    estado->addStretch(1);
    estado->addWidget(LblEmpresa);
    estado->addWidget(cmbEmpresa);
    raiz->addWidget(PnlEstado);

    ScBFrm = new QScrollArea(this);
    ScBFrm->setObjectName(QStringLiteral("ScBFrm"));
    ScBFrm->setWidgetResizable(true);
    ScBFrm->setFrameShape(QFrame::NoFrame);
    PnlFrm = new QWidget(ScBFrm);
    PnlFrm->setObjectName(QStringLiteral("PnlFrm"));
    ScBFrm->setWidget(PnlFrm);
    // Only the scroll box has a stretch factor, so it takes the spare height while the two panels
    // keep theirs.
    raiz->addWidget(ScBFrm, 1);

    PnlBotones = new QFrame(this);
    PnlBotones->setObjectName(QStringLiteral("PnlBotones"));
    FBotones = new QHBoxLayout(PnlBotones);
    FBotones->setContentsMargins(0, 0, 0, 0);
    ZFDBQbe1 = new TZFDBQbe(PnlBotones);
    ZFDBQbe1->setObjectName(QStringLiteral("ZFDBQbe1"));
    ZFDBQbe1->setMinimumWidth(96);
    BitBtnAcepta = Boton(PnlBotones, QStringLiteral("BitBtnAcepta"), QStringLiteral("&Aceptar"));
    BitBtnCancela = Boton(PnlBotones, QStringLiteral("BitBtnCancela"), QStringLiteral("&Cancelar"));
    BitBtnAyuda = Boton(PnlBotones, QStringLiteral("BitBtnAyuda"), QStringLiteral("A&yuda"));
    // Cancel and Help exist from the start but stay hidden until a derived form shows them.
    BitBtnCancela->setVisible(false);
    BitBtnAyuda->setVisible(false);
    FBotones->addWidget(ZFDBQbe1);
    FBotones->addStretch(1);
    FBotones->addWidget(BitBtnAcepta);
    FBotones->addWidget(BitBtnCancela);
    FBotones->addWidget(BitBtnAyuda);
    raiz->addWidget(PnlBotones);

    ZNotas = new TZNotas(this);
    ZNotas->setObjectName(QStringLiteral("ZNotas"));
    DtsFrm = new data::TDataSource(this);
    DtsFrm->setObjectName(QStringLiteral("DtsFrm"));
    DCOMCnction = new SDCOMConnection(this);
    DCOMCnction->setObjectName(QStringLiteral("DCOMCnction"));

    // The signal also fires when code changes the index, so the flag is tested here. The call is
    // virtual: a derived form's cmbEmpresaChange runs.
    ui::ConnectHandler(cmbEmpresa, &QComboBox::currentIndexChanged, this, [this] {
        if (!FBoLlenando)
            cmbEmpresaChange();
    });
    ui::ConnectHandler(BitBtnCancela, &QPushButton::clicked, this, &QWidget::close);
    MostrarEstado();
}

TFrmFormaProcesos::~TFrmFormaProcesos()
{
    // The provider reads the application object, which may outlive this form: it stays.
}

void TFrmFormaProcesos::FormCreate()
{
    const TResultadoSesion sesion = IniciarSesionSuite(*DCOMCnction);
    FBoSesion = sesion.BoAceptada;
    if (!FBoSesion) {
        FStMotivo = sesion.StMensaje;
        // The form is disabled and its status written before the message box opens, so code
        // running while the box is up already finds the refused state.
        PnlFrm->setEnabled(false);
        PnlBotones->setEnabled(false);
        cmbEmpresa->setEnabled(false);
        MostrarEstado();
        ui::DialogService().MessageBox(FStMotivo, windowTitle(), ui::TMsgIcon::Error, ui::TMsgButtons::Ok);
        return;
    }
    FEmpresas = sesion.Empresas;
    // Clearing the combo, adding its first entry and setting the index can each emit
    // currentIndexChanged. The flag holds those back, so the handler runs just once, from the
    // explicit call at the end.
    FBoLlenando = true;
    cmbEmpresa->clear();
    for (const TEmpresaSesion& e : FEmpresas)
        cmbEmpresa->addItem(QStringLiteral("%1 - %2").arg(e.SmCodigo).arg(e.StNombre), int(e.SmCodigo));
    // findData returns -1 when the session's company is not in the list, and the first entry is
    // taken instead. With an empty list the index stays -1 and cmbEmpresaChange selects nothing.
    cmbEmpresa->setCurrentIndex(std::max(0, cmbEmpresa->findData(int(sesion.SmEmpresa))));
    FBoLlenando = false;
    // Installed before the change handler runs, so datasets that a derived handler uses already
    // have a company provider.
    SClientDataSet::SetCompanyProvider(&CompaniaActual);
    cmbEmpresaChange();
}

// Hook for derived forms; the base has nothing to place by hand because its layouts do it.
void TFrmFormaProcesos::FormResize() {}

void TFrmFormaProcesos::cmbEmpresaChange()
{
    // An empty combo has index -1; the current company is then left as it was.
    if (cmbEmpresa->currentIndex() >= 0)
        SeleccionarEmpresa(int16_t(cmbEmpresa->currentData().toInt()));
    MostrarEstado();
}

void TFrmFormaProcesos::ElegirEmpresa(int16_t pSmEmpresa)
{
    const int i = cmbEmpresa->findData(int(pSmEmpresa));
    if (i < 0)
        throw core::Exception(QStringLiteral("La empresa %1 no es una de las del usuario.").arg(pSmEmpresa));
    // Setting the index it already has emits no signal, so the handler is called directly. In the
    // other branch the signal calls it, and calling it here too would run it twice.
    if (i == cmbEmpresa->currentIndex())
        cmbEmpresaChange();
    else
        cmbEmpresa->setCurrentIndex(i);
}

QPushButton* TFrmFormaProcesos::AgregarBoton(const QString& pStNombre, const QString& pStTexto)
{
    QPushButton* b = Boton(PnlBotones, pStNombre, pStTexto);
    // Inserting at Cancel's position keeps the order of the calls: adding A and then B gives
    // Aceptar, A, B, Cancelar.
    FBotones->insertWidget(FBotones->indexOf(BitBtnCancela), b);
    return b;
}

void TFrmFormaProcesos::MostrarEstado()
{
    // Before FormCreate there is no session but no reason either, so the normal text below is
    // shown.
    if (!FBoSesion && !FStMotivo.isEmpty()) {
        LblUsuario->setText(QStringLiteral("Sin sesión: ") + FStMotivo);
        LblUsuario->setStyleSheet(QStringLiteral("color: #a00000;"));
        LblPrograma->clear();
        return;
    }
    // Until the server has confirmed a user, the one given by the host is shown. Both values are
    // escaped because the labels render HTML.
    LblUsuario->setText(QStringLiteral("Usuario: <b>%1</b>").arg((gStCodiUsua.isEmpty() ? gStParUsu : gStCodiUsua).toHtmlEscaped()));
    LblPrograma->setText(QStringLiteral("Programa: <b>%1</b>").arg(gStNombProg.toHtmlEscaped()));
}

void TFrmFormaProcesos::resizeEvent(QResizeEvent* pEvent)
{
    QWidget::resizeEvent(pEvent);
    ui::RunProtected([this] { FormResize(); });
}

} // namespace zafiro::suite
