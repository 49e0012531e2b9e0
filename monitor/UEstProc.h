#pragma once
// TEstTimer, the process-state tracker: shows on a caller's gauge and labels how far a
// long process has got, read from its registration row (GN_RGPRO).
//
// Remote mode: the process runs on the application server; each poll opens the
// provider "DtsPGnRgpro" for the company and process identifier, reads the elapsed time
// on the server's clock (BuscarFechaServidor) and pauses 2 x 666 ms. ActualizarEstado
// polls once and starts a timer that polls every 10 s. Local mode: the caller reports
// each step with RegistrarProceso, which replaces the one row of an in-memory dataset
// and refreshes at once; no timer, the workstation's clock.
//
// The rest of the module reaches the tracker only through the three routines at the
// end: one tracker exists per module, owned by the application object.
// Controls and connection are not owned, and are followed: one freed meanwhile is not
// used (a remote poll without its connection raises Exception). The tracker may be
// released (LiberarEstadoProceso) from an event handled inside its own poll: the poll
// then ends at once. Errors of a poll reach its caller (the timer's through the standard
// exception display); a failed ActualizarEstado leaves the timer stopped.
// Thread: user-interface thread only.
#include "monitor/Avance.h"
#include "platform/core/DateTime.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>

class QLabel;
class QTimer;
namespace zafiro::ui {
class TGauge;
}
namespace zafiro::suite {
class SClientDataSet;
class SDCOMConnection;
} // namespace zafiro::suite
namespace zafiro::data {
class TClientDataSet;
class TDataSet;
} // namespace zafiro::data

class TEstTimer : public QObject {
    Q_OBJECT
public:
    // The timer: 10 s (or the test setting), disabled, firing TimerActualizar.
    explicit TEstTimer(QObject* pParent = nullptr);
    ~TEstTimer() override;

    // Binds the display, chooses the mode and resets the display: information empty,
    // "0D:0H:0M:0S", "0 de <count>", stage "Procesando..." (when given), gauge 0 of the
    // count in pure green. pLblDesProc may be nullptr (an earlier binding then stays).
    // A count below 1 raises Exception (the colour step divides by half of it).
    void Inicializar(zafiro::ui::TGauge* pBarra, int32_t pInCantReg, QLabel* pLblInformacion, QLabel* pLblTiempo,
                     QLabel* pLblItemActual, QLabel* pLblDesProc, bool pBoLocal);
    // Rebinds, polls once and, in remote mode, starts the timer.
    void ActualizarEstado(zafiro::suite::SDCOMConnection* pDcomClient, int16_t pSmCodEmpr, int32_t pInSessionID,
                          zafiro::ui::TGauge* pBarra, QLabel* pLblInformacion, QLabel* pLblTiempo, QLabel* pLblItemActual,
                          zafiro::core::TDateTime pDtHorInic, QLabel* pLblDesProc, const QString& pStResRgpr);
    // Stops the timer; the display keeps its last state.
    void FinalizarEstado();
    // Local mode only (remote: nothing): replaces the registration row and refreshes.
    // Errors while writing the row: Exception "Iniciar Registro del Proceso: " + message.
    void RegistrarProceso(const QString& pStCodUsua, const QString& pStCodProg, int32_t pInIdProc, int16_t pSmCodEmpr,
                          double pDoCodEmpl, const QString& pStNomEmpl, int32_t pSmNroRegi, const QString& pStResRgpr,
                          const QString& pStDesRgpr, zafiro::core::TDateTime pDtFecRgpr, int32_t pInNumRgpr);
    // One poll.
    void ActEstado();
    void TimerActualizar(QObject* Sender);

    // State, for the run and for tests.
    bool Local() const { return FBoLocal; }
    bool TimerActivo() const;
    int IntervaloTimer() const;
    int32_t CantRegis() const { return FCantRegis; }
    double PasosColor() const { return FPasosDeColor; }
    const TColorAvance& Color() const { return FColor; }
    // Remote polls since Inicializar, each followed by its pause (for the benchmark).
    int Sondeos() const { return FInSondeos; }

private:
    void Enlazar(zafiro::ui::TGauge* pBarra, QLabel* pLblInformacion, QLabel* pLblTiempo, QLabel* pLblItemActual,
                 QLabel* pLblDesProc);
    void PintarColor();
    zafiro::core::TDateTime Ahora();

    // Not owned; followed, so that a poll after its owner freed it fails cleanly.
    QPointer<zafiro::suite::SDCOMConnection> FDComCnction;
    QTimer* FTimer = nullptr;
    int16_t FCodEmpr = 0;
    int32_t FCantRegis = 0;
    int32_t FInSessionID = 0;
    QPointer<zafiro::ui::TGauge> FBarra;
    QPointer<QLabel> FLblDesProc;
    QPointer<QLabel> FLblInfo;
    QPointer<QLabel> FLblTiempo;
    QPointer<QLabel> FLblItemActual;
    zafiro::suite::SClientDataSet* FCdsGnRgpro = nullptr;
    zafiro::data::TClientDataSet* FKdsGnRgpro = nullptr;
    zafiro::core::TDateTime FDtHorInic;
    TColorAvance FColor;
    double FPasosDeColor = 0.0;
    bool FBoLocal = false;
    QString FStKeyPrg;
    int FInSondeos = 0;
};

// Creates the module-wide tracker when none exists yet, then Inicializar.
void InicializarEstadoProceso(zafiro::ui::TGauge* pBarra, int32_t pInCantReg, QLabel* pLblInformacion, QLabel* pLblTiempo,
                              QLabel* pLblItemActual, QLabel* pLblDesProc, bool pBoLocal);
// ActualizarEstado on the module-wide tracker; nothing when none was created.
void ActualizarEstadoProceso(zafiro::suite::SDCOMConnection* pDcomClient, int16_t pSmCodEmpr, int32_t pInSessionID,
                             zafiro::ui::TGauge* pBarra, QLabel* pLblInformacion, QLabel* pLblTiempo,
                             QLabel* pLblItemActual, zafiro::core::TDateTime pDtHorInic, QLabel* pLblDesProc,
                             const QString& pStResRgpr);
// FinalizarEstado on the module-wide tracker; nothing when none was created.
void FinalizarEstadoProceso();
// The module-wide tracker, or nullptr.
TEstTimer* EstadoProceso();
// Stops and releases the module-wide tracker and its timer (the unload, a stopped run;
// tests). Nothing when none exists.
void LiberarEstadoProceso();
