#include "process/UNmCtpli_Hilo.h"

#include "contracts/GlobalesSesion.h"
#include "contracts/SDCOMConnection.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"

#include <atomic>

using zafiro::core::Variant;
using zafiro::suite::SDCOMConnection;

int16_t gSmMaxHilos = 1;
TTablaLotes<std::unique_ptr<TThLiquidador>> gArHilos;
TTablaLotes<QString> gArCondiciones;
TTablaLotes<long double> gArCantidades;
TTablaLotes<int32_t> gArResultados;
TTablaLotes<QString> gArMensajes;
TTablaLotes<QString> gArConciliaciones;
zafiro::core::TDateTime gDtHorInicProc;

namespace {
// Atomic because an abandoned thread deletes itself, so the decrement can happen off the
// user-interface thread.
std::atomic<int> gInVivos{0};
}

TThLiquidador::TThLiquidador(bool pBoSusp) : TThread(pBoSusp)
{
    ++gInVivos;
}

int TThLiquidador::Vivos()
{
    return gInVivos.load();
}

TThLiquidador::~TThLiquidador()
{
    // Execute uses the members: wait here, before they go (an abandoned thread deletes
    // itself after Execute, so this returns at once then).
    WaitFor();
    --gInVivos;
}

QString TThLiquidador::TimeElapsed() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FStTimeElapsed;
}

void TThLiquidador::Abandonar()
{
    // The flag and the abort go under one lock: the connection cannot be released between the test
    // and Abort. If it does not exist yet, Execute sees the flag when it creates it.
    std::lock_guard<std::mutex> lock(FMutex);
    FBoAbandonado = true;
    if (FDcomCnction)
        FDcomCnction->Abort();
}

bool TThLiquidador::Abandonado() const
{
    std::lock_guard<std::mutex> lock(FMutex);
    return FBoAbandonado;
}

bool TThLiquidador::AbandonarSiNoGuardo()
{
    std::lock_guard<std::mutex> lock(FMutex);
    if (FBoGuardado)
        return false;
    FBoAbandonado = true;
    if (FDcomCnction)
        FDcomCnction->Abort();
    return true;
}

void TThLiquidador::Guardar(int32_t pInResultado, const QString& pStMensaje, const QString& pStConciliacion)
{
    std::lock_guard<std::mutex> lock(FMutex);
    if (FBoAbandonado || FSmIndice < 1 || FSmIndice > kMaxHilos)
        return; // the slot belongs to whoever runs next
    gArResultados[size_t(FSmIndice)] = pInResultado;
    gArMensajes[size_t(FSmIndice)] = pStMensaje;
    gArConciliaciones[size_t(FSmIndice)] = pStConciliacion;
    FBoGuardado = true;
}

void TThLiquidador::Conectar(SDCOMConnection& c)
{
    const TSesionCorrida& s = FSesion;
    c.Close();
    c.ComputerName = s.StParSrv;
    c.ServerGUID = s.StServerGUID;
    c.ServerName = s.StServerName;
    c.SetServerGUID(QString());
    c.SetServerName(QString());
    c.SetPublicKeyToken(QString());
    if (s.StProtocolo != QStringLiteral("DCOM")) {
        c.ComputerName.clear();
        c.ServerGUID = s.StServerGUIDNet;
        c.SetServerGUID(s.StServerGUIDNet);
        c.ServerName = s.StServerNameNet;
        c.SetServerName(s.StServerNameNet);
        c.SetPublicKeyToken(s.StPublicKeyToken);
    }
    c.Open();
}

void TThLiquidador::Execute()
{
    const TSesionCorrida& s = FSesion;
    try {
        {
            std::lock_guard<std::mutex> lock(FMutex);
            FDcomCnction = std::make_unique<SDCOMConnection>();
            if (FBoAbandonado)
                FDcomCnction->Abort();
        }
        // The connection goes in all cases, before an error is recorded.
        struct TLiberar {
            TThLiquidador& Hilo;
            ~TLiberar()
            {
                std::unique_ptr<SDCOMConnection> conexion;
                {
                    std::lock_guard<std::mutex> lock(Hilo.FMutex);
                    conexion = std::move(Hilo.FDcomCnction);
                }
                conexion.reset(); // closes
            }
        } liberar{*this};

        Variant sesion = Variant::ArrayOf({Variant(s.StAliasCnx), Variant(s.StCodiUsua), Variant(s.StPassUsua),
                                           Variant(s.StTipoUsuario), Variant(int32_t(zafiro::core::StrToInt(s.StCodiEmpr))),
                                           Variant(s.StNombProg), Variant(s.StDirIP), Variant(s.StProtocolo),
                                           Variant(QStringLiteral("N"))});
        Variant salida = Variant::Array();
        Variant mensaje = Variant(QString());
        SDCOMConnection& c = *FDcomCnction;
        Conectar(c);
        if (s.StProtocolo != QStringLiteral("DCOM")) {
            // Copies: what the bridge hands back in them is dropped.
            Variant protocolo(s.StProtocolo), servidor(s.StParSrv);
            c.AppServer().Call(QStringLiteral("Set_Appserver"), protocolo, servidor);
        }
        const Variant acceso = c.AppServer().Call(QStringLiteral("ProgramLogin"), sesion, salida, mensaje);
        if (acceso.ToInt() == 0) {
            Variant datos = FDataIn;
            salida = Variant::Array();
            QString tiempo;
            if (FBoSimular) {
                // [employees, time, message, reconciliation]
                Variant pedido = Variant::ArrayOf({Variant(QStringLiteral("SimularService")), datos});
                const Variant resultado = c.AppServer().Call(QStringLiteral("Generic"), pedido, salida);
                FBoRespondio = true;
                Guardar(resultado.ToInt(), salida[2].ToString(), salida[3].ToString());
                tiempo = salida[1].ToString();
            } else {
                const Variant resultado = c.AppServer().Call(QStringLiteral("Procesar"), datos, salida, mensaje);
                FBoRespondio = true;
                Guardar(resultado.ToInt(), mensaje.ToString());
                tiempo = salida[1].ToString();
            }
            std::lock_guard<std::mutex> lock(FMutex);
            FStTimeElapsed = tiempo;
        } else {
            Guardar(1, mensaje.ToString());
        }
    } catch (const std::exception& e) {
        Guardar(1, QStringLiteral("Error en el Proceso: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        Guardar(1, QStringLiteral("Error en el Proceso: error desconocido en el hilo del lote %1.").arg(FSmIndice));
    }
    // Last, so that the run never sees the thread as ended before its slot is written.
    Terminate();
}

TSesionCorrida SesionActual()
{
    using namespace zafiro::suite;
    return {gStAliasCnx,  gStCodiUsua, gStPassUsua,  gStTipoUsuario,   gStCodiEmpr,      gStNombProg,      gStDirIP,
            gStProtocolo, gStParSrv,   gStServerGUID, gStServerName,   gStServerGUIDNet, gStServerNameNet, gStPublicKeyToken};
}

void CrearHilo(std::unique_ptr<TThLiquidador>& pHilo, int16_t pSmLote, const Variant& pDataIn, const TSesionCorrida& pSesion,
               uint32_t pInPausaMs, bool pBoSimular)
{
    pHilo = std::make_unique<TThLiquidador>(true);
    pHilo->SetIndice(pSmLote);
    pHilo->SetSimular(pBoSimular);
    pHilo->SetPriority(zafiro::core::TThreadPriority::tpHigher);
    pHilo->SetDataIn(pDataIn);
    pHilo->SetSesion(pSesion);
    pHilo->Start();
    zafiro::core::Sleep(pInPausaMs);
}

void LanzarHilo(int16_t pSmLote, const QString& pStSentenciaLista, const TDatosCorrida& pDatos, uint32_t pInPausaMs)
{
    const size_t k = size_t(pSmLote);
    const QString sentencia = SentenciaDelLote(pStSentenciaLista, gArCondiciones[k]);
    CrearHilo(gArHilos[k], pSmLote, ArregloDelLote(sentencia, pDatos, pSmLote, double(gArCantidades[k])), pDatos.Sesion,
              pInPausaMs, pDatos.BoSimular);
}

bool HayHilosActivos(int16_t pSmLotes)
{
    for (int k = 1; k <= pSmLotes && k <= kMaxHilos; ++k) {
        const auto& h = gArHilos[size_t(k)];
        // Terminated counts as ended because Execute sets it as its last step; an empty slot is
        // not active either.
        if (h && !h->Finished() && !h->Terminated())
            return true;
    }
    return false;
}

void DetenerHilos(int16_t pSmLotes)
{
    for (int k = 1; k <= pSmLotes && k <= kMaxHilos; ++k) {
        try {
            // Moving the thread out empties the slot, so HayHilosActivos stops counting it and
            // LimpiarHilos does not wait for it.
            std::unique_ptr<TThLiquidador> hilo = std::move(gArHilos[size_t(k)]);
            if (!hilo)
                continue;
            hilo->Abandonar();
            zafiro::core::TThread::Abandon(std::move(hilo)); // deletes itself when Execute returns
        } catch (...) {
            // the next slot follows
        }
    }
}

int16_t EsperarLotes(int16_t pSmLotes)
{
    int16_t terminados = 0;
    for (int k = 1; k <= pSmLotes && k <= kMaxHilos; ++k)
        if (const auto& h = gArHilos[size_t(k)]) {
            h->WaitFor();
            if (h->Respondio())
                ++terminados;
        }
    return terminados;
}

std::vector<int16_t> DetenerHilosSinConfirmar(int16_t pSmLotes)
{
    std::vector<int16_t> abandonados;
    for (int k = 1; k <= pSmLotes && k <= kMaxHilos; ++k) {
        try {
            std::unique_ptr<TThLiquidador>& hilo = gArHilos[size_t(k)];
            if (!hilo || hilo->Finished() || hilo->Terminated())
                continue;
            if (!hilo->AbandonarSiNoGuardo()) {
                hilo->WaitFor(); // its answer is in: only the thread's last steps remain
                continue;
            }
            abandonados.push_back(int16_t(k));
            zafiro::core::TThread::Abandon(std::move(hilo));
        } catch (...) {
            // the next slot follows
        }
    }
    return abandonados;
}

void LimpiarHilos(int16_t pSmMax)
{
    for (int k = 1; k <= pSmMax && k <= kMaxHilos; ++k) {
        const size_t i = size_t(k);
        gArHilos[i].reset(); // waits for a thread still running
        gArResultados[i] = 0;
        gArCantidades[i] = 0;
        gArMensajes[i].clear();
        gArConciliaciones[i].clear();
        gArCondiciones[i].clear();
    }
}
