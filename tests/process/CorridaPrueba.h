#pragma once
// Support of the run's tests: a zafiro-appserver process with a servidor.ini of the
// test's own, reached as the remote data module, and the session globals filled as the
// base form fills them once the server has started the session.
#include "contracts/GlobalesSesion.h"
#include "library/UGnLibre.h"
#include "monitor/UEstProc.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/remote/ClassRegistry.h"
#include "platform/remote/ServerSession.h"
#include "platform/ui/DialogRecorder.h"
#include "process/UNmCtpli_Hilo.h"
#include "server/InProcess.h"
#include "tests/server/ServidorPrueba.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <atomic>
#include <map>
#include <vector>

namespace zafiro::test {

inline const QString kExito = QStringLiteral("Proceso terminado Exitosamente.");
inline const QString kErrores = QStringLiteral("Proceso terminado con Errores.");

// Starts "serve" on pBase with pIni as servidor.ini and makes it the remote data
// module's endpoint (the caller clears the override).
inline std::unique_ptr<TProcesoServidor> ServidorDelModulo(const TBasePrueba& pBase, const QByteArray& pIni)
{
    const QString ini = pBase.Carpeta() + QStringLiteral("/servidor.ini");
    QFile f(ini);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pIni);
    f.close();
    QStringList args = pBase.ArgumentosServir();
    args[args.size() - 1] = ini;
    auto servidor = std::make_unique<TProcesoServidor>(args);
    remote::TClassRegistry::Instance().SetEndpointOverride(QString::fromLatin1(server::kRemoteDataModuleProgId),
                                                           servidor->Endpoint());
    return servidor;
}

// The session globals from the output array of IniciarSesion; protocol DCOM to the
// remote data module on this workstation.
inline void GlobalesDeSesion(const Variant& pSalida)
{
    using namespace suite;
    gStAliasCnx = QStringLiteral("ZAFIRO");
    gStCodiUsua = pSalida[0].ToString();
    gStPassUsua = pSalida[1].ToString();
    gStTipoUsuario = pSalida[2].ToString();
    gStCodiEmpr = pSalida[3].ToString();
    gStDirIP = pSalida[4].ToString();
    gInSessionID = pSalida[5].ToInt();
    gStNombProg = kProg;
    gStProtocolo = QStringLiteral("DCOM");
    gStParSrv = QStringLiteral("127.0.0.1");
    gStServerGUID = QString::fromLatin1(server::kRemoteDataModuleGuid);
    gStServerName = QString::fromLatin1(server::kRemoteDataModuleProgId);
}

// zafiro.ini of the settings home: the tracker's short waits, and the watchdog's interval.
inline void IntervalosDePrueba(ScopedSettingsHome& pHome, int pInVigilanciaMs)
{
    pHome.WriteFile(QStringLiteral("zafiro.ini"),
                    QStringLiteral("[Proceso]\nIntervaloSondeoMs=200\nPausaSondeoMs=5\nIntervaloVigilanciaMs=%1\n").arg(pInVigilanciaMs).toUtf8());
}

// The marks of company 1 not settled yet.
inline int MarcasPendientes(TBasePrueba& pBase)
{
    return pBase.Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'N'")).toInt();
}

// The lines of the client error list.
inline QStringList LineasDeErrores(TDtmGnLibre& pLibreria)
{
    QStringList l;
    data::TClientDataSet& c = *pLibreria.CdsRptErrores;
    for (c.First(); !c.Eof(); c.Next())
        l << c.FieldByName(QStringLiteral("TXT_ERRO")).AsString();
    return l;
}

// The first line of the run's closing message among the dialogs ("" when there was none).
inline QString Desenlace(const ui::TDialogRecorder& pDialogos)
{
    for (const ui::TDialogEntry& d : pDialogos.Entries())
        if (d.StText.startsWith(QStringLiteral("Proceso terminado")))
            return d.StText.left(d.StText.indexOf(QLatin1Char('\n')));
    return QString();
}

// Whether pDialogo is the hand-over message, shown once every batch has its thread.
inline bool EsLaEntrega(const ui::TDialogEntry& pDialogo)
{
    return pDialogo.StText.startsWith(QStringLiteral("Podrá consultar"));
}

// The sizes of the batches that have a thread, in slot order.
inline std::vector<int> LotesConHilo()
{
    std::vector<int> lotes;
    for (int k = 1; k <= kMaxHilos; ++k)
        if (gArHilos[size_t(k)])
            lotes.push_back(int(gArCantidades[size_t(k)]));
    return lotes;
}

// While it lives, and once the second batch has its thread, the session ticket is spoilt,
// as a host or the base form may change the session during a run: the later batches
// must not see it.
class TTicketCambiadoTrasElSegundoLote {
public:
    TTicketCambiadoTrasElSegundoLote()
    {
        QObject::connect(&FVigia, &QTimer::timeout, [] {
            if (gArHilos[2])
                suite::gStPassUsua = QStringLiteral("no-es-un-ticket");
        });
        FVigia.start(0);
    }

private:
    QTimer FVigia;
};

// Waits, 20 seconds at most, until no more worker threads live than pInAntes.
inline void EsperarHilosLiberados(int pInAntes)
{
    QElapsedTimer reloj;
    reloj.start();
    while (TThLiquidador::Vivos() > pInAntes && reloj.elapsed() < 20000)
        core::Sleep(10);
    EXPECT_EQ(TThLiquidador::Vivos(), pInAntes);
}

// 27 employees in 30 rows: 110, 111 and 112 listed again with a second contract, and 105's
// contract "O'1".
inline void SembrarVeintisieteEnTreintaFilas(TBasePrueba& pBase)
{
    pBase.Sembrar(27, 1);
    pBase.Sql(QStringLiteral("UPDATE NM_CTRRE SET NRO_CONT = 'O''1' WHERE COD_EMPL = 105"));
    int rmt = 1000;
    for (int codigo : {110, 111, 112})
        pBase.Sql(QStringLiteral("INSERT INTO NM_CTRRE (COD_EMPR, RMT_CTRR, COD_EMPL, NRO_CONT, NUM_CARN, COD_CCOS, COD_TURN, FEC_SIST,"
                                 " HOR_ENTR, HOR_SALI, VAL_IDAD, LIQ_UIDA) VALUES (1, ?, ?, '2', 'X', 10, 1, ?, ?, ?, 'S', 'N')"),
                  {++rmt, double(codigo), pBase.Fecha(2024, 3, 5), pBase.Fecha(2024, 3, 5, 8), pBase.Fecha(2024, 3, 5, 17)});
}

// A bridge process that forwards to pServidor alone, and the session globals that send the
// worker threads through it (the caller clears the bridge's endpoint override).
inline std::unique_ptr<TProcesoServidor> PuenteHacia(const TBasePrueba& pBase, const TProcesoServidor& pServidor)
{
    QFile ini(pBase.Carpeta() + QStringLiteral("/puente.ini"));
    EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Puente]\nServidores=127.0.0.1:%1\n").arg(pServidor.Puerto()).toUtf8());
    ini.close();
    auto puente = std::make_unique<TProcesoServidor>(QStringList{QStringLiteral("bridge"), QStringLiteral("--listen"),
                                                                 QStringLiteral("127.0.0.1:0"), QStringLiteral("--config"), ini.fileName()});
    remote::TClassRegistry::Instance().SetEndpointOverride(QString::fromLatin1(server::kBridgeProgId), puente->Endpoint());
    using namespace suite;
    gStProtocolo = QStringLiteral("SOCKET");
    gStParSrv = QStringLiteral("127.0.0.1:%1").arg(pServidor.Puerto());
    gStServerGUIDNet = QString::fromLatin1(server::kBridgeGuid);
    gStServerNameNet = QString::fromLatin1(server::kBridgeProgId);
    return puente;
}

// A server whose Procesar answers each batch by its number from a script (code and
// message), registered under its own class name for the worker threads alone.
class TServidorGuion : public remote::IServerSession {
public:
    static inline const QString kClase = QStringLiteral("Prueba.Liquidar.Guion");
    static void Registrar(std::map<int, std::pair<int, QString>> pGuion)
    {
        Guion() = std::move(pGuion);
        remote::TClassRegistry::Instance().RegisterInProcess(kClase, [](const remote::TPeerInfo&) {
            return std::unique_ptr<remote::IServerSession>(std::make_unique<TServidorGuion>());
        });
        suite::gStServerGUID.clear();
        suite::gStServerName = kClase; // the threads' class; the form keeps the real server
    }
    static void Quitar()
    {
        remote::TClassRegistry::Instance().Unregister(kClase);
        Retenidos() = 0;
    }
    // The Procesar of batch pInLote does not answer until Soltar(pInLote) (or Quitar).
    static void Retener(int pInLote) { Retenidos() |= 1u << pInLote; }
    static void Soltar(int pInLote) { Retenidos() &= ~(1u << pInLote); }

    Variant Invoke(const QString& pStMetodo, std::vector<Variant>& pArgs) override
    {
        if (pStMetodo == u"ProgramLogin")
            return Variant(int32_t(0));
        const int lote = pArgs[0][8].ToInt();
        QElapsedTimer reloj;
        reloj.start();
        while ((Retenidos() & (1u << lote)) && reloj.elapsed() < 60000)
            core::Sleep(1);
        const auto r = Guion().at(lote);
        pArgs[1] = Variant::ArrayOf({Variant(int32_t(1)), Variant(QStringLiteral("0D:0H:0M:0S."))});
        pArgs[2] = Variant(r.second);
        return Variant(int32_t(r.first));
    }

private:
    static std::atomic<uint32_t>& Retenidos()
    {
        static std::atomic<uint32_t> retenidos{0};
        return retenidos;
    }
    static std::map<int, std::pair<int, QString>>& Guion()
    {
        static std::map<int, std::pair<int, QString>> guion;
        return guion;
    }
};

// After a test: no tracker, no worker thread, no endpoint override, no scripted server,
// no session.
inline void DeshacerCorrida()
{
    LiberarEstadoProceso();
    LimpiarHilos(kMaxHilos);
    auto& registro = remote::TClassRegistry::Instance();
    registro.SetEndpointOverride(QString::fromLatin1(server::kRemoteDataModuleProgId), QString());
    registro.SetEndpointOverride(QString::fromLatin1(server::kBridgeProgId), QString());
    TServidorGuion::Quitar();
    suite::LimpiarGlobalesSesion();
}

} // namespace zafiro::test
