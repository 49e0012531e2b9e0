#include "process/UNmCtpli_Hilo.h"

#include "contracts/GlobalesSesion.h"
#include "contracts/SDCOMConnection.h"
#include "platform/core/Exceptions.h"
#include "platform/core/StrUtils.h"

#include <atomic>

using zafiro::core::Variant;
using zafiro::suite::SDCOMConnection;

int16_t gSmMaxHilos = 1;
std::array<std::unique_ptr<TThLiquidador>, kMaxHilos + 1> gArHilos;
std::array<QString, kMaxHilos + 1> gArCondiciones;
std::array<long double, kMaxHilos + 1> gArCantidades{};
std::array<int32_t, kMaxHilos + 1> gArResultados{};
std::array<QString, kMaxHilos + 1> gArMensajes;
std::array<QString, kMaxHilos + 1> gArConciliaciones;
zafiro::core::TDateTime gDtHorInicProc;

namespace {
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

void TThLiquidador::Guardar(int32_t pInResultado, const QString& pStMensaje, const QString& pStConciliacion)
{
    std::lock_guard<std::mutex> lock(FMutex);
    if (FBoAbandonado || FSmIndice < 1 || FSmIndice > kMaxHilos)
        return; // the slot belongs to whoever runs next
    gArResultados[size_t(FSmIndice)] = pInResultado;
    gArMensajes[size_t(FSmIndice)] = pStMensaje;
    gArConciliaciones[size_t(FSmIndice)] = pStConciliacion;
}

void TThLiquidador::Conectar(SDCOMConnection& c)
{
    using namespace zafiro::suite;
    c.Close();
    c.ComputerName = gStParSrv;
    c.ServerGUID = gStServerGUID;
    c.ServerName = gStServerName;
    c.SetServerGUID(QString());
    c.SetServerName(QString());
    c.SetPublicKeyToken(QString());
    if (gStProtocolo != QStringLiteral("DCOM")) {
        c.ComputerName.clear();
        c.ServerGUID = gStServerGUIDNet;
        c.SetServerGUID(gStServerGUIDNet);
        c.ServerName = gStServerNameNet;
        c.SetServerName(gStServerNameNet);
        c.SetPublicKeyToken(gStPublicKeyToken);
    }
    c.Open();
}

void TThLiquidador::Execute()
{
    using namespace zafiro::suite;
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

        Variant sesion = Variant::ArrayOf({Variant(gStAliasCnx), Variant(gStCodiUsua), Variant(gStPassUsua),
                                           Variant(gStTipoUsuario), Variant(int32_t(zafiro::core::StrToInt(gStCodiEmpr))),
                                           Variant(gStNombProg), Variant(gStDirIP), Variant(gStProtocolo),
                                           Variant(QStringLiteral("N"))});
        Variant salida = Variant::Array();
        Variant mensaje = Variant(QString());
        SDCOMConnection& c = *FDcomCnction;
        Conectar(c);
        if (gStProtocolo != QStringLiteral("DCOM")) {
            // Copies: what the bridge hands back in them is dropped.
            Variant protocolo(gStProtocolo), servidor(gStParSrv);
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

void CrearHilo(std::unique_ptr<TThLiquidador>& pHilo, int16_t pSmLote, const Variant& pDataIn, uint32_t pInPausaMs,
               bool pBoSimular)
{
    pHilo = std::make_unique<TThLiquidador>(true);
    pHilo->SetIndice(pSmLote);
    pHilo->SetSimular(pBoSimular);
    pHilo->SetPriority(zafiro::core::TThreadPriority::tpHigher);
    pHilo->SetDataIn(pDataIn);
    pHilo->Start();
    zafiro::core::Sleep(pInPausaMs);
}

void LanzarHilo(int16_t pSmLote, const QString& pStSentenciaLista, const TDatosCorrida& pDatos, uint32_t pInPausaMs)
{
    const size_t k = size_t(pSmLote);
    const QString sentencia = SentenciaDelLote(pStSentenciaLista, gArCondiciones[k]);
    CrearHilo(gArHilos[k], pSmLote, ArregloDelLote(sentencia, pDatos, pSmLote, double(gArCantidades[k])), pInPausaMs,
              pDatos.BoSimular);
}

bool HayHilosActivos(int16_t pSmLotes)
{
    for (int k = 1; k <= pSmLotes && k <= kMaxHilos; ++k) {
        const auto& h = gArHilos[size_t(k)];
        if (h && !h->Finished() && !h->Terminated())
            return true;
    }
    return false;
}

void DetenerHilos(int16_t pSmLotes)
{
    for (int k = 1; k <= pSmLotes && k <= kMaxHilos; ++k) {
        try {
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
