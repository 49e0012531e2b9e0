// The worker thread and the run's thread routines: against a scripted in-process server
// (the failure paths and the arrays that cross the wire) and against a real
// zafiro-appserver process (a batch settled for real, an abandoned thread cut loose).
#include "process/UNmCtpli_Hilo.h"

#include "contracts/GlobalesSesion.h"
#include "platform/remote/ClassRegistry.h"
#include "platform/remote/ServerSession.h"
#include "tests/process/CorridaPrueba.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <map>
#include <mutex>

namespace zafiro::test {
namespace {

using core::Variant;

// Class names under which the fixture registers the scripted server in this process: the first is
// reached with protocol DCOM, the second is the bridge used for other protocols.
const QString kClaseFalsa = QStringLiteral("Prueba.Hilo.Servidor");
const QString kPuenteFalso = QStringLiteral("Prueba.Hilo.Puente");

// What the scripted server answers to each batch number, and what reached it.
struct TGuion {
    // ProgramLogin's return code; 0 lets the run go on to Procesar.
    int32_t InLogin = 0;
    QString StMensajeLogin;
    // Procesar's return code, which reaches the batch's result slot when the call succeeds.
    int32_t InProcesar = 0;
    QString StMensaje;
    // Length of Procesar's output array: with 1 the elapsed time at index 1 is left out, and the
    // thread fails on reading it.
    int InElementosSalida = 2;
    bool BoFalla = false;
    // Delay before Procesar answers, long enough in some tests to abandon the thread in the middle
    // of the call.
    int InPausaMs = 0;
};

// Meeting point of the test and the worker threads: the test writes the scripts, the server called
// from the workers reads them and notes what it received. Mutex guards the other members.
struct TRegistro {
    std::mutex Mutex;
    std::map<int, TGuion> Guiones; // by batch number; 0: every other
    QStringList Llamadas;
    Variant Sesion, Lote, Destino;
    std::vector<Variant> ArgsSetAppserver;
};
TRegistro gRegistro;

// Plays the server side of one session. It records the call, chooses a script and answers through
// the return value and the argument array, as the real contract does.
class TServidorFalso : public remote::IServerSession {
public:
    Variant Invoke(const QString& pStMetodo, std::vector<Variant>& pArgs) override
    {
        // A copy, taken under the lock and used after it is released, so a pause does not keep the
        // test or another worker waiting for the mutex.
        TGuion g;
        {
            std::lock_guard<std::mutex> lock(gRegistro.Mutex);
            gRegistro.Llamadas << pStMetodo;
            if (pStMetodo == u"Set_Appserver")
                gRegistro.ArgsSetAppserver = pArgs;
            if (pStMetodo == u"ProgramLogin")
                gRegistro.Sesion = pArgs[0];
            if (pStMetodo == u"Procesar") {
                gRegistro.Lote = pArgs[0];
                // The batch number travels as element 8 of the batch array. Until Procesar arrives
                // FInLote is 0, so the login is answered from script 0 even when the batch has a
                // script of its own.
                FInLote = pArgs[0][8].ToInt();
            }
            const auto it = gRegistro.Guiones.find(FInLote);
            g = it != gRegistro.Guiones.end() ? it->second : gRegistro.Guiones[0];
        }
        if (pStMetodo == u"Set_Appserver")
            return Variant();
        if (pStMetodo == u"ProgramLogin") {
            pArgs[2] = Variant(g.StMensajeLogin);
            return Variant(g.InLogin);
        }
        if (g.InPausaMs > 0)
            core::Sleep(uint32_t(g.InPausaMs));
        if (g.BoFalla)
            throw core::Exception(QStringLiteral("falla del servidor"));
        std::vector<Variant> salida{Variant(int32_t(3))};
        if (g.InElementosSalida > 1)
            salida.push_back(Variant(QStringLiteral("0D:0H:0M:1S.")));
        // Arguments 1 and 2 are outputs: the thread finds the result array and the message there
        // once Invoke returns.
        pArgs[1] = Variant::Array(std::move(salida));
        pArgs[2] = Variant(g.StMensaje);
        return Variant(g.InProcesar);
    }

private:
    int FInLote = 0;
};

class HiloTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        suite::LimpiarGlobalesSesion();
        {
            std::lock_guard<std::mutex> lock(gRegistro.Mutex);
            gRegistro.Guiones.clear();
            gRegistro.Guiones[0] = TGuion{};
            gRegistro.Llamadas.clear();
            gRegistro.Sesion = gRegistro.Lote = Variant();
            gRegistro.ArgsSetAppserver.clear();
        }
        auto fabrica = [](const remote::TPeerInfo&) -> std::unique_ptr<remote::IServerSession> {
            return std::make_unique<TServidorFalso>();
        };
        remote::TClassRegistry::Instance().RegisterInProcess(kClaseFalsa, fabrica);
        remote::TClassRegistry::Instance().RegisterInProcess(kPuenteFalso, fabrica);
        using namespace suite;
        gStAliasCnx = QStringLiteral("ZAFIRO");
        gStCodiUsua = QStringLiteral("ANA");
        gStPassUsua = QStringLiteral("ticket");
        gStTipoUsuario = QStringLiteral("A");
        gStCodiEmpr = QStringLiteral("1");
        gStNombProg = QStringLiteral("ZNmCtpli");
        gStDirIP = QStringLiteral("10.0.0.7");
        gStProtocolo = QStringLiteral("DCOM");
        gStParSrv = QStringLiteral("servidor");
        gStServerName = kClaseFalsa;
        gStServerNameNet = kPuenteFalso;
        LimpiarHilos(kMaxHilos);
    }
    void TearDown() override
    {
        LimpiarHilos(kMaxHilos);
        remote::TClassRegistry::Instance().Unregister(kClaseFalsa);
        remote::TClassRegistry::Instance().Unregister(kPuenteFalso);
        suite::LimpiarGlobalesSesion();
    }
    static void Guion(int pInLote, TGuion pGuion)
    {
        std::lock_guard<std::mutex> lock(gRegistro.Mutex);
        gRegistro.Guiones[pInLote] = pGuion;
    }
    static QStringList Llamadas()
    {
        std::lock_guard<std::mutex> lock(gRegistro.Mutex);
        return gRegistro.Llamadas;
    }
    // Runs batch pSmLote to its end and returns its slot.
    static std::pair<int32_t, QString> Correr(int16_t pSmLote)
    {
        TDatosCorrida d;
        d.InSessionID = 77;
        d.StNombProg = QStringLiteral("ZNmCtpli");
        d.Sesion = SesionActual();
        gArCondiciones[size_t(pSmLote)] = QStringLiteral("((A.COD_EMPL = 1 AND A.NRO_CONT = '1'))");
        gArCantidades[size_t(pSmLote)] = 1;
        LanzarHilo(pSmLote, QStringLiteral("SELECT 1 WHERE 1=1  Order by a.cod_empl "), d, 0);
        gArHilos[size_t(pSmLote)]->WaitFor();
        EXPECT_FALSE(HayHilosActivos(pSmLote));
        return {gArResultados[size_t(pSmLote)], gArMensajes[size_t(pSmLote)]};
    }
};

TEST_F(HiloTest, DcomIniciaSesionYProcesaConLosArreglosDelContrato)
{
    const auto [codigo, mensaje] = Correr(4);
    EXPECT_EQ(codigo, 0);
    EXPECT_EQ(mensaje, QString());
    EXPECT_EQ(gArHilos[4]->TimeElapsed(), QStringLiteral("0D:0H:0M:1S."));
    EXPECT_EQ(Llamadas(), (QStringList{QStringLiteral("ProgramLogin"), QStringLiteral("Procesar")})); // no Set_Appserver

    // Taken after Correr and Llamadas, which lock the same mutex; it is not recursive, so an
    // earlier lock would block the test for good.
    std::lock_guard<std::mutex> lock(gRegistro.Mutex);
    const Variant& s = gRegistro.Sesion;
    ASSERT_EQ(s.ArrayLength(), 9);
    // Expected texts by position. Index 4 is blank here because the company code is sent as an
    // integer and checked apart: the global "1" must arrive as varInteger 1.
    const QStringList textos{QStringLiteral("ZAFIRO"), QStringLiteral("ANA"), QStringLiteral("ticket"), QStringLiteral("A"), QString(),
                             QStringLiteral("ZNmCtpli"), QStringLiteral("10.0.0.7"), QStringLiteral("DCOM"), QStringLiteral("N")};
    for (int i = 0; i < 9; ++i) {
        if (i == 4) {
            EXPECT_EQ(s[i].VarType(), core::varInteger);
            EXPECT_EQ(s[i].ToInt(), 1);
        } else {
            EXPECT_EQ(s[i].VarType(), core::varUString) << i;
            EXPECT_EQ(s[i].ToString(), textos[i]) << i;
        }
    }
    const Variant& l = gRegistro.Lote;
    ASSERT_EQ(l.ArrayLength(), 11);
    // The condition has to go before the ordering, so the statement's own "Order by" is taken off
    // and written again after it, in capitals.
    EXPECT_EQ(l[0].ToString(), QStringLiteral("SELECT 1 WHERE 1=1  AND ((A.COD_EMPL = 1 AND A.NRO_CONT = '1'))ORDER BY A.COD_EMPL"));
    // The type is part of the contract: the number goes as a 16-bit integer, batch 4 here.
    EXPECT_EQ(l[8].VarType(), core::varSmallint);
    EXPECT_EQ(l[8].ToInt(), 4);
    EXPECT_EQ(l[10].VarType(), core::varDouble);
}

struct TCasoFallo {
    const char* Nombre;
    TGuion Guion;
    int32_t InCodigo;
    QString StMensaje;      // exact, or the start when BoPrefijo
    bool BoPrefijo;
    bool BoProcesa;         // Procesar reached the server
};

// Joins the fixture with the table of cases, so each case runs with a register and globals of its
// own.
class HiloFalloTest : public HiloTest, public ::testing::WithParamInterface<TCasoFallo> {};

TEST_P(HiloFalloTest, ElLoteTerminaConSuCodigoYSuMensaje)
{
    const TCasoFallo& c = GetParam();
    // Script 0 serves both the login and batch 2, which has no script of its own.
    Guion(0, c.Guion);
    const auto [codigo, mensaje] = Correr(2);
    EXPECT_EQ(codigo, c.InCodigo);
    if (c.BoPrefijo)
        EXPECT_TRUE(mensaje.startsWith(c.StMensaje)) << mensaje.toStdString();
    else
        EXPECT_EQ(mensaje, c.StMensaje);
    EXPECT_EQ(Llamadas().contains(QStringLiteral("Procesar")), c.BoProcesa);
}

// Procesar's own code passes through unchanged: 2 stays 2, with its message. A refused login ends
// as 1 whether the server answered 1 or 7, and Procesar is not called. An exception also ends as
// 1, its text following "Error en el Proceso: ".
INSTANTIATE_TEST_SUITE_P(
    Casos, HiloFalloTest,
    ::testing::Values(
        TCasoFallo{"Dos", TGuion{0, {}, 2, QStringLiteral("A"), 2, false, 0}, 2, QStringLiteral("A"), false, true},
        TCasoFallo{"SesionRechazada", TGuion{1, QStringLiteral("Usuario o clave no válidos."), 0, {}, 2, false, 0}, 1,
                   QStringLiteral("Usuario o clave no válidos."), false, false},
        TCasoFallo{"LoginConOtroCodigo", TGuion{7, QStringLiteral("no"), 0, {}, 2, false, 0}, 1, QStringLiteral("no"), false, false},
        // The reply of Procesar is stored, then reading element 1 fails and overwrites it.
        TCasoFallo{"SalidaDeUnElemento", TGuion{0, {}, 0, QStringLiteral("bien"), 1, false, 0}, 1,
                   QStringLiteral("Error en el Proceso: Índice de matriz variant fuera de los límites (1)"), false, true},
        TCasoFallo{"FallaDelServidor", TGuion{0, {}, 0, {}, 2, true, 0}, 1,
                   QStringLiteral("Error en el Proceso: falla del servidor"), false, true}),
    [](const ::testing::TestParamInfo<TCasoFallo>& i) { return std::string(i.param.Nombre); });

TEST_F(HiloTest, UnaEmpresaQueNoEsNumeroYUnaClaseDesconocidaTerminanEnUno)
{
    suite::gStCodiEmpr = QStringLiteral("E1");
    auto r = Correr(1);
    EXPECT_EQ(r.first, 1);
    EXPECT_TRUE(r.second.startsWith(QStringLiteral("Error en el Proceso: "))) << r.second.toStdString();
    // "E1" cannot become the integer the session array needs, so the run stops before the first
    // call goes out.
    EXPECT_TRUE(Llamadas().isEmpty());

    suite::gStCodiEmpr = QStringLiteral("1");
    suite::gStServerName = QStringLiteral("Clase.Que.No.Existe");
    r = Correr(3);
    EXPECT_EQ(r.first, 1);
    EXPECT_EQ(r.second, QStringLiteral("Error en el Proceso: Clase no registrada: Clase.Que.No.Existe."));
}

TEST_F(HiloTest, OtroProtocoloVaAlPuenteConSetAppserver)
{
    for (const QString& protocolo : {QStringLiteral("dcom"), QStringLiteral("SOCKET")}) {
        suite::gStProtocolo = protocolo;
        suite::gStServerName = QStringLiteral("Clase.Que.No.Existe"); // the bridge is what gets used
        const auto r = Correr(1);
        EXPECT_EQ(r.first, 0) << r.second.toStdString();
        EXPECT_EQ(Llamadas(), (QStringList{QStringLiteral("Set_Appserver"), QStringLiteral("ProgramLogin"), QStringLiteral("Procesar")}));
        std::lock_guard<std::mutex> lock(gRegistro.Mutex);
        ASSERT_EQ(gRegistro.ArgsSetAppserver.size(), 2u);
        EXPECT_EQ(gRegistro.ArgsSetAppserver[0].ToString(), protocolo);
        EXPECT_EQ(gRegistro.ArgsSetAppserver[1].ToString(), QStringLiteral("servidor"));
        EXPECT_EQ(gRegistro.Sesion[7].ToString(), protocolo);
        gRegistro.Llamadas.clear();
    }
    EXPECT_EQ(suite::gStParSrv, QStringLiteral("servidor")); // never written by a thread
}

TEST_F(HiloTest, UnHiloAbandonadoNoCuentaNoEscribeSuRanuraYTerminaSolo)
{
    const int antes = TThLiquidador::Vivos();
    Guion(0, TGuion{0, {}, 2, QStringLiteral("tarde"), 2, false, 800});
    TDatosCorrida d;
    d.Sesion = SesionActual();
    gArCondiciones[1] = QStringLiteral("((A.COD_EMPL = 1 AND A.NRO_CONT = '1'))");
    LanzarHilo(1, QStringLiteral("SELECT 1"), d, 0);
    EXPECT_TRUE(HayHilosActivos(1));
    DetenerHilos(1);
    EXPECT_FALSE(HayHilosActivos(1));
    EXPECT_EQ(gArHilos[1], nullptr);
    QElapsedTimer reloj;
    reloj.start();
    while (TThLiquidador::Vivos() > antes && reloj.elapsed() < 10000)
        core::Sleep(10);
    EXPECT_EQ(TThLiquidador::Vivos(), antes);
    EXPECT_EQ(gArResultados[1], 0);
    EXPECT_EQ(gArMensajes[1], QString());
}

// ---------------------------------------------------------------------------------------
// Against a real server process
// ---------------------------------------------------------------------------------------

class HiloServidorTest : public ::testing::TestWithParam<TBackend> {
protected:
    void SetUp() override
    {
        if (GetParam() == TBackend::PG)
            ZAFIRO_REQUIRE_PG();
        suite::LimpiarGlobalesSesion();
        LimpiarHilos(kMaxHilos);
        FBase = std::make_unique<TBasePrueba>(GetParam());
        ASSERT_TRUE(FBase->Disponible());
        FBase->Sembrar(3, 2);
    }
    void TearDown() override
    {
        LimpiarHilos(kMaxHilos);
        remote::TClassRegistry::Instance().SetEndpointOverride(QString::fromLatin1(server::kRemoteDataModuleProgId), QString());
        suite::LimpiarGlobalesSesion();
    }
    // Starts the server with pStIni as its settings and logs in as the host would.
    void Iniciar(const QByteArray& pIni = {})
    {
        FServidor = ServidorDelModulo(*FBase, pIni);
        ASSERT_NE(FServidor->Puerto(), 0);
        auto c = Conectar(FServidor->Endpoint());
        GlobalesDeSesion(IniciarSesion(*c));
    }
    TDatosCorrida Datos() const
    {
        TDatosCorrida d;
        d.InSessionID = suite::gInSessionID;
        d.DtFecInic = core::EncodeDate(2024, 3, 1);
        d.DtFecFina = core::EncodeDate(2024, 3, 31);
        d.DtFecPago = core::EncodeDate(2024, 4, 5);
        d.StNombProg = kProg;
        d.Sesion = SesionActual();
        return d;
    }
    void Lote(int16_t k, std::initializer_list<int> pCodigos)
    {
        gArCondiciones[size_t(k)].clear();
        for (int c : pCodigos)
            AgregarACondicion(gArCondiciones[size_t(k)], c, QStringLiteral("1"));
        CerrarCondicion(gArCondiciones[size_t(k)]);
        gArCantidades[size_t(k)] = double(pCodigos.size());
        LanzarHilo(k, SentenciaEmpleados() + QStringLiteral(" Order by a.cod_empl "), Datos(), 0);
    }
    int Pendientes() { return FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM NM_CTRRE WHERE COD_EMPR = 1 AND LIQ_UIDA = 'N'")).toInt(); }

    std::unique_ptr<TBasePrueba> FBase;
    // Declared after FBase and so destroyed before it: the server object goes before the database
    // it works on.
    std::unique_ptr<TProcesoServidor> FServidor;
};

TEST_P(HiloServidorTest, DosHilosLiquidanSusLotes)
{
    Iniciar();
    Lote(1, {101, 102});
    Lote(2, {103});
    // Both threads are already running, so the order of the waits does not matter; the slots may
    // be read once both have ended.
    gArHilos[1]->WaitFor();
    gArHilos[2]->WaitFor();
    EXPECT_FALSE(HayHilosActivos(2));
    for (int k : {1, 2}) {
        EXPECT_EQ(gArResultados[size_t(k)], 0) << gArMensajes[size_t(k)].toStdString();
        EXPECT_TRUE(gArHilos[size_t(k)]->TimeElapsed().endsWith(QLatin1Char('.')));
    }
    // The two batches cover all three seeded employees between them, so the 6 pending records come
    // down to none.
    EXPECT_EQ(Pendientes(), 0);
}

TEST_P(HiloServidorTest, UnHiloAbandonadoEnUnServidorDetenidoTerminaAlAbortarSuConexion)
{
    // Makes the server hold each Procesar for 60 seconds, far longer than the test is willing to
    // wait.
    Iniciar("[Pruebas]\nPausaProcesarMs=60000\n");
    const int antes = TThLiquidador::Vivos();
    Lote(1, {101});
    // Wait until the batch is inside Procesar (login done).
    core::Sleep(700);
    EXPECT_TRUE(HayHilosActivos(1));
    DetenerHilos(1);
    EXPECT_FALSE(HayHilosActivos(1));
    QElapsedTimer reloj;
    reloj.start();
    while (TThLiquidador::Vivos() > antes && reloj.elapsed() < 20000)
        core::Sleep(10);
    EXPECT_EQ(TThLiquidador::Vivos(), antes) << "the abandoned thread is still blocked";
    // Well under the server's pause of a minute, so the thread can only have ended because its
    // connection was cut, not because an answer came. The loop above waits up to 20 seconds so
    // that a slow ending is told apart from a blocked thread.
    EXPECT_LT(reloj.elapsed(), 5000);
    EXPECT_EQ(gArResultados[1], 0);
    FServidor->Matar(); // its call would sleep for a minute
    EXPECT_EQ(Pendientes(), 6); // nothing settled
}

ZAFIRO_ON_EVERY_BACKEND(HiloServidorTest);

} // namespace
} // namespace zafiro::test
