#pragma once
// The run's worker threads and the module-wide tables they share with it.
//
// TThLiquidador settles one batch: it opens its own connection (protocol "DCOM",
// compared case-sensitively: the remote data module on gStParSrv; anything else: the
// bridge on this workstation, told where to forward with Set_Appserver), logs in with
// the session array, calls Procesar with its batch array and leaves the code and the
// message in its own slot of gArResultados / gArMensajes. In a dry run (SetSimular) it
// calls Generic's "SimularService" with the same batch array instead: the server settles
// and rolls back, and the batch's reconciliation goes to gArConciliaciones. Every exception ends in code
// 1 and "Error en el Proceso: " + its message; nothing escapes the thread.
//
// The thread logs in with the session copied when its run began (TSesionCorrida), not
// with the session globals, which the user-interface thread may change meanwhile.
//
// Tables are indexed 1..20 by batch number: an index outside raises Exception, never a
// write past the table. A thread writes only its own slot, and only until the run
// abandons it (DetenerHilos): from then on the slot belongs to the next run. The run
// reads the slots once the threads have ended.
// Thread: the tables, CrearHilo, LanzarHilo, HayHilosActivos and DetenerHilos belong to
// the user-interface thread.
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Thread.h"
#include "platform/core/Variant.h"
#include "process/UNmCtpli_Lotes.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace zafiro::suite {
class SDCOMConnection;
}

inline constexpr int kMaxHilos = kMaxLotes;

class TThLiquidador : public zafiro::core::TThread {
public:
    explicit TThLiquidador(bool pBoSusp);
    ~TThLiquidador() override;

    void SetDataIn(const zafiro::core::Variant& pDataIn) { FDataIn = pDataIn; }
    void SetSesion(const TSesionCorrida& pSesion) { FSesion = pSesion; }
    void SetIndice(int16_t pSmIndice) { FSmIndice = pSmIndice; }
    int16_t Indice() const { return FSmIndice; }
    void SetSimular(bool pBoSimular) { FBoSimular = pBoSimular; }
    // Any thread: true once the server's answer to the batch has come back.
    bool Respondio() const { return FBoRespondio.load(); }
    // Element 1 of Procesar's output array (the server's time for the batch).
    QString TimeElapsed() const;

    // Any thread: from now on the thread writes nothing more into the tables, and its
    // call in progress is cut short (TCP connections; see TRemoteConnection::Abort).
    void Abandonar();
    bool Abandonado() const;
    // Abandonar, unless the thread has already written its slot (then false, and the
    // slot holds the batch's answer). Decided under the lock that writing takes.
    bool AbandonarSiNoGuardo();
    // Objects alive in the process, abandoned ones included (tests: they do end).
    static int Vivos();

protected:
    void Execute() override;

private:
    void Guardar(int32_t pInResultado, const QString& pStMensaje, const QString& pStConciliacion = QString());
    void Conectar(zafiro::suite::SDCOMConnection& pConexion);

    TSesionCorrida FSesion;

    std::unique_ptr<zafiro::suite::SDCOMConnection> FDcomCnction; // created and released in Execute
    zafiro::core::Variant FDataIn;
    int32_t FResultado = 0;
    QString FStTimeElapsed;
    QString FStRespuesta;
    int16_t FSmIndice = 0;
    bool FBoSimular = false;
    std::atomic<bool> FBoRespondio{false};
    bool FBoAbandonado = false;     // guarded by FMutex
    bool FBoGuardado = false;       // guarded by FMutex
    mutable std::mutex FMutex;      // FBoAbandonado, FDcomCnction (the pointer), FStTimeElapsed
};

// A table of the run indexed by batch number, 1 to 20; any other index raises Exception.
template <typename T>
class TTablaLotes {
public:
    T& operator[](size_t pInLote) { return FItems[Indice(pInLote)]; }
    const T& operator[](size_t pInLote) const { return FItems[Indice(pInLote)]; }

private:
    static size_t Indice(size_t pInLote)
    {
        if (pInLote < 1 || pInLote > size_t(kMaxHilos))
            throw zafiro::core::Exception(
                QStringLiteral("El lote %1 está fuera de la tabla de lotes (1 a %2).").arg(pInLote).arg(kMaxHilos));
        return pInLote;
    }
    std::array<T, kMaxHilos + 1> FItems{};
};

// Module-wide tables of the run.
extern int16_t gSmMaxHilos;
extern TTablaLotes<std::unique_ptr<TThLiquidador>> gArHilos;
extern TTablaLotes<QString> gArCondiciones;
extern TTablaLotes<long double> gArCantidades;
extern TTablaLotes<int32_t> gArResultados;
extern TTablaLotes<QString> gArMensajes;
extern TTablaLotes<QString> gArConciliaciones; // a dry run's batches: the reconciliation row
extern zafiro::core::TDateTime gDtHorInicProc;

// The pause after each thread start (500 ms), which spaces the threads' logins.
inline constexpr uint32_t kPausaInicioHiloMs = 500;

// The session globals as they stand now, for a run that begins.
TSesionCorrida SesionActual();

// Creates the thread of batch pSmLote suspended, one step above normal priority, with
// a copy of the batch array and of the session, starts it and pauses pInPausaMs.
void CrearHilo(std::unique_ptr<TThLiquidador>& pHilo, int16_t pSmLote, const zafiro::core::Variant& pDataIn,
               const TSesionCorrida& pSesion, uint32_t pInPausaMs = kPausaInicioHiloMs, bool pBoSimular = false);
// Builds the batch statement and array of batch pSmLote from the list's statement and
// the run's data, and starts its thread (CrearHilo) with the run's session.
void LanzarHilo(int16_t pSmLote, const QString& pStSentenciaLista, const TDatosCorrida& pDatos,
                uint32_t pInPausaMs = kPausaInicioHiloMs);
// True when a thread in slots 1..pSmLotes has neither finished nor been asked to stop.
bool HayHilosActivos(int16_t pSmLotes);
// Abandons every thread in slots 1..pSmLotes: no longer active, its connection aborted,
// released by itself when it ends; its slot is not written again. Never throws.
void DetenerHilos(int16_t pSmLotes);
// Waits for the threads of slots 1..pSmLotes to end; how many got their batch's answer
// (abandoned threads have left their slots and do not count).
int16_t EsperarLotes(int16_t pSmLotes);
// The watchdog's stop: abandons (as DetenerHilos) each thread of slots 1..pSmLotes that
// has not written its slot yet, and returns their batch numbers; a thread that has
// written it keeps its slot, which is read as at a normal end. Never throws.
std::vector<int16_t> DetenerHilosSinConfirmar(int16_t pSmLotes);
// Releases the threads of slots 1..pSmMax (waiting for running ones) and empties the
// slots: code 0, count 0, message and condition empty.
void LimpiarHilos(int16_t pSmMax);
