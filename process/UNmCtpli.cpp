#include "process/UNmCtpli.h"

#include "contracts/SDCOMConnection.h"
#include "contracts/ZFDBQbe.h"
#include "contracts/ZInfoAyuda.h"
#include "contracts/ZNotas.h"
#include "contracts/ZafiroDBgrid.h"
#include "contracts/ZfFecha.h"
#include "library/UGnLibre.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Application.h"
#include "platform/ui/ConnectHandler.h"
#include "platform/ui/Gauge.h"
#include "platform/ui/PageControl.h"
#include "process/DNmCtpli.h"
#include "process/UNmCtpli_Liquidar.h"
#include "process/UTurnos.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using zafiro::ui::ConnectHandler;

// Two references of the same type, both null until assigned from outside; the constructor sets
// neither.
TFrmNmCtpli* FrmNmCtpli = nullptr;
TFrmNmCtpli* FrmPrincipal = nullptr;

namespace {

// Passes the extra arguments first and the parent last, so it suits only classes whose constructor
// takes the parent in that position. Control<QLabel>(PnlFrm, "Label1", text) becomes new
// QLabel(text, PnlFrm). The parent owns the result.
template <typename T, typename... A>
T* Control(QWidget* pPadre, const char* pNombre, A&&... pArgs)
{
    T* c = new T(std::forward<A>(pArgs)..., pPadre);
    c->setObjectName(QString::fromLatin1(pNombre));
    return c;
}

} // namespace

TFrmNmCtpli::TFrmNmCtpli(TDtmNmCtpli& pDtm, TDtmGnLibre* pDtmGnLibre, QWidget* pParent)
    : TFrmFormaProcesos(pParent), FDtm(pDtm), FDtmGnLibre(pDtmGnLibre)
{
    setObjectName(QStringLiteral("FrmNmCtpli"));
    setWindowTitle(QStringLiteral("GESTION ADMON. DE REC. HUMANOS - Nómina - Preliquidación de Tiempos"));
    ZNotas->SetTituloForma(QStringLiteral("Preliquidación de Tiempos"));
    ZNotas->SetForma(QStringLiteral("FrmNmCtpli"));
    DCOMCnction->ServerGUID = QStringLiteral("{F1CB9178-FA70-44B4-A74C-D09D5D1535C1}");
    DCOMCnction->ServerName = QStringLiteral("ZNmCtpli.ZNmCtpliDmr");
    DCOMCnction->SetServerGUID(DCOMCnction->ServerGUID);
    DCOMCnction->SetServerName(DCOMCnction->ServerName);
    FDtm.AsignarConexion(DCOMCnction);

    FReglas = new TNmCtpliReglas(FDtm, ZFDBQbe1->Consulta(), this);
    FReglas->Conexion = DCOMCnction;
    FReglas->FnCreacionBase = [this] { TFrmFormaProcesos::FormCreate(); };
    FReglas->FnCambioEmpresaBase = [this] { TFrmFormaProcesos::cmbEmpresaChange(); };
    FReglas->FnLiquidar = [this] { Liquidar(); };
    FReglas->FnActualizar = [this] { BitBtnActualizarClick(); };
    FReglas->FnErrores = [this] { BitBtnErroresClick(); };
    FReglas->FnElegirTurnos = []() -> std::optional<QStringList> {
        // A new dialog for each use, owned by the application object while it is shown.
        TFrmTurnos* dialogo = zafiro::ui::Application().Own(std::make_unique<TFrmTurnos>());
        const bool aceptado = dialogo->exec() == QDialog::Accepted;
        const QStringList codigos = dialogo->CodigosLiquidar();
        zafiro::ui::Application().Release(dialogo);
        return aceptado ? std::optional<QStringList>(codigos) : std::nullopt;
    };

    Construir();
    Enlazar();
    resize(1100, 660);
    FormCreate();
}

TFrmNmCtpli::~TFrmNmCtpli()
{
    // A run must not outlive what it uses (the application's end frees the form).
    DetenerCorridaEnCurso();
    // The grid's model and the handlers must not hear the data module's datasets once
    // the form is going.
    DtsNmCtrre->SetDataSet(nullptr);
    DtsFrm->SetDataSet(nullptr);
    ZFDBQbe1->SetDataset(nullptr);
}

void TFrmNmCtpli::Construir()
{
    auto* raiz = new QVBoxLayout(PnlFrm);
    raiz->setContentsMargins(4, 4, 4, 4);
    raiz->setSpacing(8);

    auto* cabecera = new QHBoxLayout();
    cabecera->setSpacing(24);
    auto* fechas = new QGridLayout();
    fechas->setHorizontalSpacing(6);
    fechas->setVerticalSpacing(6);
    const auto fila = [&](int pInFila, QLabel*& pLabel, const char* pNombreLabel, const char* pCaption, QLineEdit*& pEdit,
                          const char* pNombreEdit, zafiro::suite::TZfFecha*& pFecha, const char* pNombreFecha) {
        pLabel = Control<QLabel>(PnlFrm, pNombreLabel, QString::fromUtf8(pCaption));
        pEdit = Control<QLineEdit>(PnlFrm, pNombreEdit);
        pEdit->setFixedWidth(110);
        pFecha = Control<zafiro::suite::TZfFecha>(PnlFrm, pNombreFecha);
        pLabel->setBuddy(pEdit);
        fechas->addWidget(pLabel, pInFila, 0);
        fechas->addWidget(pEdit, pInFila, 1);
        fechas->addWidget(pFecha, pInFila, 2);
    };
    fila(0, Label1, "Label1", "Fecha Inicial", EdtFecInic, "EdtFecInic", ZfFecha1, "ZfFecha1");
    fila(1, Label2, "Label2", "Fecha Final", EdtFecFina, "EdtFecFina", ZfFecha2, "ZfFecha2");
    fila(2, Label3, "Label3", "Fecha Pago ", EdtFecPago, "EdtFecPago", ZfFecha3, "ZfFecha3");
    cabecera->addLayout(fechas);

    auto* opciones = new QVBoxLayout();
    opciones->setSpacing(6);
    CBVErErrores = Control<QCheckBox>(PnlFrm, "CBVErErrores", QStringLiteral("Ver Errores"));
    ChKActCalendario = Control<QCheckBox>(PnlFrm, "ChKActCalendario", QStringLiteral("Actualiza Calendario Turnos"));
    ChkFiltrargrutr = Control<QCheckBox>(PnlFrm, "ChkFiltrargrutr", QStringLiteral("Filtrar por Grupo Trabajo"));
    CBValFecFina = Control<QCheckBox>(PnlFrm, "CBValFecFina", QStringLiteral("Validar Turnos al Final de Fecha"));
    CBSeleTurno = Control<QCheckBox>(PnlFrm, "CBSeleTurno", QStringLiteral("Seleccionar Turnos para Liquidación"));
    BttTurnos = Control<QPushButton>(PnlFrm, "BttTurnos", QStringLiteral("&Turnos"));
    // Designed hidden: nothing in this module shows them.
    CBValFecFina->setVisible(false);
    CBSeleTurno->setVisible(false);
    BttTurnos->setVisible(false);
    for (QWidget* w : {static_cast<QWidget*>(CBVErErrores), static_cast<QWidget*>(ChKActCalendario),
                       static_cast<QWidget*>(ChkFiltrargrutr), static_cast<QWidget*>(CBValFecFina),
                       static_cast<QWidget*>(CBSeleTurno), static_cast<QWidget*>(BttTurnos)})
        opciones->addWidget(w);
    opciones->addStretch(1);
    cabecera->addLayout(opciones);
    cabecera->addStretch(1);
    ZInfoAyuda1 = Control<zafiro::suite::TZInfoAyuda>(PnlFrm, "ZInfoAyuda1");
    cabecera->addWidget(ZInfoAyuda1, 0, Qt::AlignTop | Qt::AlignRight);
    raiz->addLayout(cabecera);

    pgeProceso = Control<zafiro::ui::TPageControl>(PnlFrm, "pgeProceso");
    TbsGrdEmpl = Control<QWidget>(pgeProceso, "TbsGrdEmpl");
    auto* empleados = new QVBoxLayout(TbsGrdEmpl);
    empleados->setContentsMargins(6, 6, 6, 6);
    GbQBEGrid = Control<QGroupBox>(TbsGrdEmpl, "GbQBEGrid", QStringLiteral(" Nro. Registros: 0 "));
    auto* rejilla = new QVBoxLayout(GbQBEGrid);
    ZafiroDBgrid1 = Control<zafiro::suite::TZafiroDBgrid>(GbQBEGrid, "ZafiroDBgrid1");
    for (const char* campo : {"NUM_CARN", "COD_EMPL", "NRO_CONT", "APE_EMPL", "NOM_EMPL", "COD_INTE", "COD_CCOS"})
        ZafiroDBgrid1->Columns().Add(QString::fromLatin1(campo));
    ZafiroDBgrid1->SetColorFilaA(zafiro::ui::clWhite);
    ZafiroDBgrid1->SetColorFilaB(zafiro::ui::clInfoBk);
    ZafiroDBgrid1->SetColorFoco(zafiro::ui::clHighlight);
    ZafiroDBgrid1->installEventFilter(this);
    rejilla->addWidget(ZafiroDBgrid1);
    empleados->addWidget(GbQBEGrid);
    pgeProceso->AddPage(TbsGrdEmpl, QStringLiteral("Empleados a Liquidar"));

    TbsGrdProgreso = Control<QWidget>(pgeProceso, "TbsGrdProgreso");
    auto* progreso = new QGridLayout(TbsGrdProgreso);
    progreso->setContentsMargins(16, 16, 16, 16);
    Label4 = Control<QLabel>(TbsGrdProgreso, "Label4", QStringLiteral("Último Empleado Liquidado:"));
    LblNomEmpl = Control<QLabel>(TbsGrdProgreso, "LblNomEmpl", QStringLiteral("Último Empleado"));
    Label5 = Control<QLabel>(TbsGrdProgreso, "Label5", QStringLiteral("Tiempo Transcurrido:"));
    LblEllapsed = Control<QLabel>(TbsGrdProgreso, "LblEllapsed", QStringLiteral("LblEllapsed"));
    LblItemActual = Control<QLabel>(TbsGrdProgreso, "LblItemActual", QStringLiteral("0 de 0"));
    LblItemActual->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    GgePorProc = Control<zafiro::ui::TGauge>(TbsGrdProgreso, "GgePorProc");
    GgePorProc->SetMaxValue(0);
    GgePorProc->SetProgress(0);
    GgePorProc->SetForeColor(zafiro::ui::clLime);
    QFont negrita = GgePorProc->font();
    negrita.setBold(true);
    GgePorProc->setFont(negrita);
    BitBtnActualizar = Control<QPushButton>(TbsGrdProgreso, "BitBtnActualizar", QStringLiteral("Actualizar"));
    BitBtnActualizar->setMinimumWidth(110);
    progreso->addWidget(Label4, 0, 0);
    progreso->addWidget(LblNomEmpl, 0, 1);
    progreso->addWidget(Label5, 1, 0);
    progreso->addWidget(LblEllapsed, 1, 1);
    progreso->addWidget(LblItemActual, 2, 0, 1, 2);
    progreso->addWidget(GgePorProc, 3, 0, 1, 2);
    progreso->addWidget(BitBtnActualizar, 4, 0, 1, 2, Qt::AlignHCenter);
    progreso->setColumnStretch(1, 1);
    progreso->setRowStretch(5, 1);
    pgeProceso->AddPage(TbsGrdProgreso, QStringLiteral("Información de Progreso"));
    pgeProceso->SetActivePage(TbsGrdEmpl);
    raiz->addWidget(pgeProceso, 1);

    BitBtnErrores = AgregarBoton(QStringLiteral("BitBtnErrores"), QStringLiteral("&Errores"));
    BitBtnErrores->setEnabled(false);
    BtnPrueba = AgregarBoton(QStringLiteral("BtnPrueba"), QStringLiteral("&PruebaWeb"));
    BtnPrueba->setVisible(false);

    DtsNmCtrre = new zafiro::data::TDataSource(this);
    DtsNmCtrre->setObjectName(QStringLiteral("DtsNmCtrre"));

    ZFDBQbe1->SetTag(1);
    ZFDBQbe1->SetSQLUpperCase(true);
    ZFDBQbe1->ExcluirCampos() = QStringList{QString()};
    BitBtnAyuda->setVisible(true);
    BitBtnCancela->setVisible(true);
}

void TFrmNmCtpli::Enlazar()
{
    // The lambdas below capture r by reference, which binds them to the rules object itself and
    // not to this local name. They stay valid after the method returns, for as long as FReglas
    // lives.
    TNmCtpliReglas& r = *FReglas;
    ZFDBQbe1->SetOnSetupParametros([&r](QObject*) { r.ZFDBQbe1SetupParametros(); });
    // The dataset is linked before the two event handlers are assigned, so the linking itself does
    // not call the rules.
    DtsNmCtrre->SetDataSet(FDtm.QryNmCtrre);
    DtsFrm->SetDataSet(FDtm.QryNmCtrre);
    ZafiroDBgrid1->SetDataSource(DtsNmCtrre);
    DtsNmCtrre->OnStateChange = [&r](QObject*) { r.DtsNmCtrreStateChange(); };
    DtsNmCtrre->OnDataChange = [&r](QObject*, zafiro::data::TField*) { r.DtsNmCtrreDataChange(); };

    // Uses textEdited, which Qt emits for the user's typing but not for setText, so Mostrar does
    // not write back into the state. The text is stored as typed, with no format check;
    // ValidarCampos does that later.
    const auto edit = [this](QLineEdit* pEdit, QString TEstadoNmCtpli::*pCampo) {
        ConnectHandler(pEdit, &QLineEdit::textEdited, this, [this, pCampo](const QString& t) { FReglas->Estado().*pCampo = t; });
    };
    edit(EdtFecInic, &TEstadoNmCtpli::StFecInic);
    edit(EdtFecFina, &TEstadoNmCtpli::StFecFina);
    edit(EdtFecPago, &TEstadoNmCtpli::StFecPago);
    // Ties a check box to one flag of the state by a member pointer, with an optional handler to
    // call after the flag is stored.
    const auto check = [this](QCheckBox* pCheck, bool TEstadoNmCtpli::*pCampo, void (TNmCtpliReglas::*pHandler)()) {
        ConnectHandler(pCheck, &QCheckBox::toggled, this, [this, pCampo, pHandler](bool pBoValor) {
            // Drops signals caused by Mostrar and values the state already has. Say the user ticks
            // the work-group box: true is stored and the handler runs. If the filter is refused,
            // the state goes back to false, Mostrar unticks the box, and that second signal ends
            // here.
            if (FBoMostrando || FReglas->Estado().*pCampo == pBoValor)
                return;
            FReglas->Estado().*pCampo = pBoValor;
            if (pHandler)
                (FReglas->*pHandler)();
        });
    };
    check(CBVErErrores, &TEstadoNmCtpli::BoVerErrores, nullptr);
    check(ChKActCalendario, &TEstadoNmCtpli::BoActCalendario, nullptr);
    check(ChkFiltrargrutr, &TEstadoNmCtpli::BoFiltrarGrupo, &TNmCtpliReglas::ChkFiltrargrutrClick);
    check(CBValFecFina, &TEstadoNmCtpli::BoValFecFina, nullptr);
    check(CBSeleTurno, &TEstadoNmCtpli::BoSeleTurno, &TNmCtpliReglas::CBSeleTurnoClick);

    // The numbers 1, 2 and 3 tell the rules which date the picker belongs to, in the order
    // initial, final, payment.
    ConnectHandler(ZfFecha1, &zafiro::suite::TZfFecha::Click, this, [this] { FReglas->ZfFechaClick(1, ZfFecha1->Texto()); });
    ConnectHandler(ZfFecha2, &zafiro::suite::TZfFecha::Click, this, [this] { FReglas->ZfFechaClick(2, ZfFecha2->Texto()); });
    ConnectHandler(ZfFecha3, &zafiro::suite::TZfFecha::Click, this, [this] { FReglas->ZfFechaClick(3, ZfFecha3->Texto()); });
    ConnectHandler(BitBtnAcepta, &QPushButton::clicked, FReglas, &TNmCtpliReglas::BitBtnAceptaClick);
    // This click goes through the rules and returns by a hook to the form's own method, as it does
    // for the error button.
    ConnectHandler(BitBtnActualizar, &QPushButton::clicked, FReglas, &TNmCtpliReglas::BitBtnActualizarClick);
    ConnectHandler(BitBtnErrores, &QPushButton::clicked, FReglas, &TNmCtpliReglas::BitBtnErroresClick);
    ConnectHandler(BttTurnos, &QPushButton::clicked, FReglas, &TNmCtpliReglas::BttTurnosClick);
    ConnectHandler(BtnPrueba, &QPushButton::clicked, FReglas, &TNmCtpliReglas::BtnPruebaClick);
    // Both objects live in the same thread, so Mostrar runs inside the emit: when a handler
    // continues after Cambio, the controls are already up to date.
    connect(FReglas, &TNmCtpliReglas::Cambio, this, &TFrmNmCtpli::Mostrar);
}

void TFrmNmCtpli::Mostrar()
{
    FBoMostrando = true;
    const TEstadoNmCtpli& e = FReglas->Estado();
    const auto texto = [](QLineEdit* pEdit, const QString& pStTexto) {
        if (pEdit->text() != pStTexto)
            pEdit->setText(pStTexto);
    };
    texto(EdtFecInic, e.StFecInic);
    texto(EdtFecFina, e.StFecFina);
    texto(EdtFecPago, e.StFecPago);
    CBVErErrores->setChecked(e.BoVerErrores);
    ChKActCalendario->setChecked(e.BoActCalendario);
    ChkFiltrargrutr->setChecked(e.BoFiltrarGrupo);
    CBValFecFina->setChecked(e.BoValFecFina);
    CBSeleTurno->setChecked(e.BoSeleTurno);
    // During a run the controls it locks or sets are its own: the list's refreshes (its
    // reopening, a refresh of the rules) must neither offer Accept again, nor hide the
    // progress tab, nor enable "&Errores" from a state saved before the run.
    if (!CorridaEnCurso()) {
        BttTurnos->setEnabled(e.BoTurnosHabilitado);
        BitBtnAcepta->setEnabled(e.BoAceptaHabilitado);
        BitBtnErrores->setEnabled(e.BoErroresHabilitado);
        pgeProceso->SetTabVisible(TbsGrdProgreso, e.BoProgresoVisible);
    }
    GbQBEGrid->setTitle(e.StNroRegistros);
    FBoMostrando = false;
}

void TFrmNmCtpli::FormCreate()
{
    // The rules call the base form's creation through FnCreacionBase, so it must not be called
    // here as well.
    FReglas->FormCreate();
}

void TFrmNmCtpli::FormResize()
{
    TFrmFormaProcesos::FormResize();
    // The tab's layout keeps BitBtnActualizar centred: (tab width - button width) / 2.
}

void TFrmNmCtpli::cmbEmpresaChange()
{
    // As in FormCreate, the base form's handling is reached through a hook, after the rules have
    // set the new dates.
    FReglas->cmbEmpresaChange();
}

void TFrmNmCtpli::closeEvent(QCloseEvent* pEvento)
{
    // The window's close button (and the application's quit, which closes its windows)
    // during a run: the run stops first, as an unload stops it.
    DetenerCorridaEnCurso();
    TFrmFormaProcesos::closeEvent(pEvento);
}

bool TFrmNmCtpli::eventFilter(QObject* pObjeto, QEvent* pEvento)
{
    if (pObjeto == ZafiroDBgrid1 && pEvento->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<QKeyEvent*>(pEvento);
        if (tecla->key() == Qt::Key_Delete && tecla->modifiers() == Qt::ControlModifier) {
            zafiro::ui::RunProtected([this] { BorrarFilaDeLaRejilla(); });
            return true;
        }
    }
    return TFrmFormaProcesos::eventFilter(pObjeto, pEvento);
}

void TFrmNmCtpli::BorrarFilaDeLaRejilla()
{
    // During a run the grid is read-only.
    if (!CorridaEnCurso())
        FReglas->BorrarFilaActual();
}

uint32_t TFrmNmCtpli::Handle()
{
    // Asking for winId makes Qt create the native window if there is none yet, so this call can
    // have that effect on a form not shown before.
    return uint32_t(winId());
}
