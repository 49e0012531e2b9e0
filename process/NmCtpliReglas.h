#pragma once
// The rules of the main pre-settlement form, without widgets: what each handler of
// TFrmNmCtpli does to the form's state, the data module and the query-by-example button.
//
// The form's controls are mirrored in Estado(): the widget writes a control's value there
// before it calls the handler, and shows Estado() again whenever Cambio() fires. Changing
// the work-group check box from here fires ChkFiltrargrutrClick, as setting a check box's
// state does on the platform. Message boxes go through the dialog service; errors are
// exceptions that the widget's handler helper hands to the exception display.
//
// What lies elsewhere is reached through the hooks: the base form's creation and company
// change, the run (Liquidar), the shift dialog, the progress refresh and the error report.
// Thread: user-interface thread.
#include "platform/core/DateTime.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <utility>

class TDtmNmCtpli;

namespace zafiro::suite {
class SDCOMConnection;
class TQbeConsulta;
} // namespace zafiro::suite

// The resource text of the row count caption.
inline constexpr char16_t kNroRegistros[] = u" Nro. Registros: %d ";
inline constexpr char16_t kTituloNmCtpli[] = u"Preliquidación de Tiempos";

struct TEstadoNmCtpli {
    QString StFecInic;
    QString StFecFina;
    QString StFecPago;
    bool BoVerErrores = true;      // CBVErErrores
    bool BoActCalendario = false;  // ChKActCalendario
    bool BoFiltrarGrupo = false;   // ChkFiltrargrutr
    bool BoValFecFina = true;      // CBValFecFina (hidden)
    bool BoSeleTurno = false;      // CBSeleTurno (hidden)
    bool BoTurnosHabilitado = false; // BttTurnos
    bool BoAceptaHabilitado = true;  // BitBtnAcepta
    bool BoErroresHabilitado = false; // BitBtnErrores
    bool BoProgresoVisible = true;    // the TbsGrdProgreso tab
    QString StNroRegistros = QStringLiteral(" Nro. Registros: 0 "); // GbQBEGrid's caption
};

class TNmCtpliReglas : public QObject {
    Q_OBJECT
public:
    TNmCtpliReglas(TDtmNmCtpli& pDtm, zafiro::suite::TQbeConsulta& pQbe, QObject* pParent = nullptr);
    ~TNmCtpliReglas() override;

    TEstadoNmCtpli& Estado() { return FEstado; }
    const TEstadoNmCtpli& Estado() const { return FEstado; }

    // Hooks.
    std::function<void()> FnCreacionBase;      // the base form's creation handling
    std::function<void()> FnCambioEmpresaBase; // the base form's company change
    std::function<void()> FnLiquidar;          // the run
    // The shift dialog: the codes of the shifts to settle, or nothing when cancelled.
    std::function<std::optional<QStringList>()> FnElegirTurnos;
    std::function<void()> FnActualizar;        // the progress refresh
    std::function<void()> FnErrores;           // the error report
    // The server connection of the test call (ProbarServicioWeb).
    zafiro::suite::SDCOMConnection* Conexion = nullptr;

    // Handlers.
    void FormCreate();
    void cmbEmpresaChange();
    // pInPicker 1, 2 or 3; pStTexto the picker's text ("Unknown": nothing chosen).
    void ZfFechaClick(int pInPicker, const QString& pStTexto);
    void ChkFiltrargrutrClick();
    void ZFDBQbe1SetupParametros();
    void DtsNmCtrreStateChange();
    void DtsNmCtrreDataChange();
    void BitBtnAceptaClick();
    void BitBtnActualizarClick();
    void BitBtnErroresClick();
    void CBSeleTurnoClick();
    void BttTurnosClick();
    void BtnPruebaClick();

    // The grid's delete (Ctrl+Delete): once the person confirms, the current row's
    // (employee, contract) pair leaves the list and the next run; nothing is deleted on
    // the server. The list's next query brings every pair back.
    void BorrarFilaActual();
    const std::set<std::pair<double, QString>>& Excluidos() const { return FExcluidos; }

    // Sets the work-group check box from code (fires ChkFiltrargrutrClick when it changes).
    void SetFiltrarGrupo(bool pBoValor);

    // Own operations.
    void GenerarSql();
    void PrepararConsulta();
    void MostrarNroRegistros();
    bool ValidarCampos();
    void ProbarServicioWeb();

Q_SIGNALS:
    // The state changed: the widget shows it again.
    void Cambio();

private:
    int16_t Empresa() const;

    TDtmNmCtpli& FDtm;
    zafiro::suite::TQbeConsulta& FQbe;
    TEstadoNmCtpli FEstado;
    std::set<std::pair<double, QString>> FExcluidos;
};

// The run's module-wide state (process/UNmCtpli_Hilo.cpp): ValidarCampos sets the maximum
// number of worker threads (1 to 20); the progress refresh reads the run's start time.
extern int16_t gSmMaxHilos;
extern zafiro::core::TDateTime gDtHorInicProc;
