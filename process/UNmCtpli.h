#pragma once
// TFrmNmCtpli: the module's main window, "Preliquidación de Tiempos".
//
// The form builds its controls (names as the module knows them) on the base form's
// scroll box and binds them to TNmCtpliReglas, which holds what every handler does.
// Creating it runs FormCreate: the base form starts the session, the company change
// sets the default dates, and the employee statement is prepared. The data module must
// exist first (it is given to the constructor; not owned).
//
// A run owns the window from Accept to its closing message: the company combo, the
// dates and their pickers, the check boxes, "Consultar", the query-by-example button,
// the shift button and "Cancelar" are disabled meanwhile and come back as they were; the
// grid is read-only. Closing the window or freeing the form during a run stops it first
// (DetenerCorridaEnCurso).
//
// Liquidar (the run), BitBtnActualizarClick (the progress refresh) and
// BitBtnErroresClick (the error report) are this form's own operations, kept in
// UNmCtpli_Proceso.cpp: the run itself is process/UNmCtpli_Liquidar.h, the refresh the
// process-state tracker, the report the library's GenerarRptError. Thread: user-interface thread.
#include "contracts/FrmFormaProcesos.h"
#include "process/NmCtpliReglas.h"
#include "process/PropiedadesLote.h"

#include <QPointer>
#include <cstdint>
#include <vector>

class QCheckBox;
class QCloseEvent;
class TDtmGnLibre;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zafiro::data {
class TDataSource;
}
namespace zafiro::suite {
class TZafiroDBgrid;
class TZfFecha;
class TZInfoAyuda;
} // namespace zafiro::suite
namespace zafiro::ui {
class TGauge;
class TPageControl;
} // namespace zafiro::ui

class TFrmNmCtpli : public zafiro::suite::TFrmFormaProcesos {
    Q_OBJECT
public:
    // objectName "FrmNmCtpli". pDtmGnLibre: the library data module of the run and of the
    // error report (not owned; may be null, and may go before the form).
    explicit TFrmNmCtpli(TDtmNmCtpli& pDtm, TDtmGnLibre* pDtmGnLibre = nullptr, QWidget* pParent = nullptr);
    ~TFrmNmCtpli() override;

    TNmCtpliReglas& Reglas() { return *FReglas; }
    TDtmNmCtpli& Dtm() { return FDtm; }
    // The native window identifier, as the host gets it (the window is created if needed).
    uint32_t Handle();

    void FormCreate() override;
    void FormResize() override;
    void cmbEmpresaChange() override;

    // The run (Accept, once ValidarCampos passed).
    void Liquidar();
    void BitBtnActualizarClick();
    void BitBtnErroresClick();

    QLabel* Label1;
    QLineEdit* EdtFecInic;
    zafiro::suite::TZfFecha* ZfFecha1;
    QLabel* Label2;
    QLineEdit* EdtFecFina;
    zafiro::suite::TZfFecha* ZfFecha2;
    QLabel* Label3;
    QLineEdit* EdtFecPago;
    zafiro::suite::TZfFecha* ZfFecha3;
    QCheckBox* CBVErErrores;
    QCheckBox* ChKActCalendario;
    QCheckBox* ChkFiltrargrutr;
    QCheckBox* CBValFecFina;
    QCheckBox* CBSeleTurno;
    QPushButton* BttTurnos;
    zafiro::ui::TPageControl* pgeProceso;
    QWidget* TbsGrdEmpl;
    QGroupBox* GbQBEGrid;
    zafiro::suite::TZafiroDBgrid* ZafiroDBgrid1;
    QWidget* TbsGrdProgreso;
    QLabel* Label4;
    QLabel* LblNomEmpl;
    QLabel* Label5;
    QLabel* LblEllapsed;
    QLabel* LblItemActual;
    zafiro::ui::TGauge* GgePorProc;
    QPushButton* BitBtnActualizar;
    QPushButton* BitBtnErrores;
    QPushButton* BtnPrueba;
    zafiro::data::TDataSource* DtsNmCtrre;
    zafiro::suite::TZInfoAyuda* ZInfoAyuda1;

protected:
    void closeEvent(QCloseEvent* pEvento) override;
    bool eventFilter(QObject* pObjeto, QEvent* pEvento) override;

private:
    // The inputs a run locks (Accept, "&Errores" and the progress tab are the run's own).
    std::vector<QWidget*> EntradasDeLaCorrida() const;
    // Ctrl+Delete on the grid: the current row leaves the run, once confirmed.
    void BorrarFilaDeLaRejilla();
    void Construir();
    void Enlazar();
    void Mostrar();

    TDtmNmCtpli& FDtm;
    QPointer<TDtmGnLibre> FDtmGnLibre;
    TNmCtpliReglas* FReglas;
    bool FBoMostrando = false;
};

// The module-wide references to the main form; set and cleared by the load and the unload.
extern TFrmNmCtpli* FrmNmCtpli;
extern TFrmNmCtpli* FrmPrincipal; // the main-window reference whose handle the load returns
