// Hostile requests against a real zafiro-appserver: each is refused with a clear message,
// a legitimate client is served throughout, and the server's resident memory, sampled
// from /proc, stays bounded.
#include "tests/platform/remote/RawPeer.h"
#include "tests/server/MemoriaProceso.h"
#include "tests/server/ServidorPrueba.h"

#include <QFile>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace zafiro::test {
namespace {

// Shared by many threads: the counters are atomic and the mutex guards the list. Every unexpected
// outcome is counted, but only the first ten texts are kept for the failure message.
struct TResultado {
    std::atomic<int> InRechazos{0};
    std::atomic<int> InInesperados{0};
    std::mutex Mutex;
    QStringList SlInesperados;
    void Inesperado(const QString& pStQue)
    {
        ++InInesperados;
        std::lock_guard lock(Mutex);
        if (SlInesperados.size() < 10)
            SlInesperados << pStQue;
    }
};

// Runs a call that must be refused with a message holding one of pSlMotivos.
void DebeRechazarse(TResultado& pRes, const std::function<void()>& pLlamada, const QStringList& pSlMotivos)
{
    // One call adds exactly one outcome when it returns or throws core::Exception. A refusal for a
    // reason outside pSlMotivos counts as unexpected, so an unrelated error cannot pass for the
    // limit under test.
    try {
        pLlamada();
        pRes.Inesperado(QStringLiteral("aceptada"));
    } catch (const core::Exception& e) {
        for (const QString& m : pSlMotivos)
            if (e.Message().contains(m)) {
                ++pRes.InRechazos;
                return;
            }
        pRes.Inesperado(e.Message());
    }
}

// A client of this test logs in while the server is under the hostile load, where a login
// may be turned away (the password checks' queue, a dropped connection under a sanitizer's
// slowness): it tries again, as a person would, and only a third failure counts. Never
// throws: a thread's exception would end the test process.
std::unique_ptr<remote::TRemoteConnection> Sesion(const QString& pStEndpoint, TResultado& pRes)
{
    QString motivo;
    for (int intento = 0; intento < 3; ++intento) {
        try {
            auto c = Conectar(pStEndpoint);
            IniciarSesion(*c);
            return c;
        } catch (const core::Exception& e) {
            motivo = e.Message();
        }
    }
    pRes.Inesperado(QStringLiteral("sin sesión: ") + motivo);
    return nullptr;
}

class MemoriaServidorTest : public ::testing::TestWithParam<TBackend> {};

TEST_P(MemoriaServidorTest, HostileClientsAreRefusedWhileALegitimateOneIsServed)
{
    if (GetParam() == TBackend::PG)
        ZAFIRO_REQUIRE_PG();
    TBasePrueba base(GetParam());
    ASSERT_TRUE(base.Disponible());
    base.Sembrar(300, 10); // 3,000 marks: their cross join has 9 million rows
    TProcesoServidor servidor(base.ArgumentosServir());
    ASSERT_NE(servidor.Puerto(), 0);
    const qint64 pid = servidor.Proceso().processId();
    const bool sqlite = GetParam() == TBackend::SQLite;

    std::atomic<bool> fin{false};
    qint64 maximoKb = 0;
    std::thread muestreo([&] {
        while (!fin) {
            maximoKb = std::max(maximoKb, MemoriaKb(pid, "VmRSS:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    std::atomic<int> servidas{0};
    TResultado legitimo;
    std::thread cliente([&] {
        auto c = Sesion(servidor.Endpoint(), legitimo);
        while (c && !fin) {
            try {
                const Variant p = Proveedor(*c, QStringLiteral("DtsPNmCtrre"), QStringLiteral("SELECT COD_EMPL, NOM_EMPL FROM BI_EMPLE"));
                if (p[1].ArrayLength() == 300)
                    ++servidas;
                else
                    legitimo.Inesperado(QStringLiteral("%1 filas").arg(p[1].ArrayLength()));
            } catch (const core::Exception& e) {
                legitimo.Inesperado(e.Message());
            }
        }
    });

    const QStringList limite{QStringLiteral("El resultado de la consulta supera el límite"),
                             QStringLiteral("El servidor está ocupado con otros resultados grandes"),
                             QStringLiteral("La consulta superó el tiempo límite")};
    const QString cruce = QStringLiteral("SELECT A.*, B.* FROM NM_CTRRE A, NM_CTRRE B");
    const QString recursiva = QStringLiteral("WITH RECURSIVE N(I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < 3000000)"
                                             " SELECT I, 'una fila más' AS T FROM N");
    TResultado hostil;
    const auto consulta = [&](const QString& pStSql, const QStringList& pSlMotivos) {
        auto c = Sesion(servidor.Endpoint(), hostil);
        if (!c)
            return;
        DebeRechazarse(hostil, [&] { Proveedor(*c, QStringLiteral("DtsPNmCtrre"), pStSql); }, pSlMotivos);
    };
    // One guessed user per thread, each below the failures that lock a user or the address
    // (the login limits): the wrong passwords must be refused, the others served. An
    // unknown user costs the same Argon2 check as a wrong password.
    const auto clavesMalas = [&](int pInHilo) {
        const QString usuario = QStringLiteral("INTRUSO%1").arg(pInHilo);
        for (int i = 0; i < 3; ++i) {
            auto c = Conectar(servidor.Endpoint());
            std::vector<Variant> a{Variant::ArrayOf({Variant(usuario), Variant("no es la clave"), Variant(kProg), Variant(int32_t(0))}),
                                   Variant::Array(), Variant(QString())};
            if (c->Call(QStringLiteral("IniciarSesion"), a).ToInt() == 1 && a[2].ToString().contains(QStringLiteral("no válidos")))
                ++hostil.InRechazos;
            else
                hostil.Inesperado(QStringLiteral("clave mala: ") + a[2].ToString());
        }
    };
    // Before login: a 63 MB message of 4 million short texts is refused at its length.
    const auto mensajeGrande = [&] {
        for (int i = 0; i < 3; ++i) {
            remote::test::TRawClient raw;
            if (!raw.Connect(servidor.Puerto())) {
                hostil.Inesperado(QStringLiteral("sin conexión"));
                continue;
            }
            QByteArray cuerpo;
            cuerpo.append(char(remote::kProtocolVersion)).append(char(remote::TFrameKind::Call));
            cuerpo.append(QByteArray(1000, char(remote::TWireTag::Empty)));
            raw.Send(remote::test::LengthPrefix(63 * 1000 * 1000) + cuerpo);
            const auto respuesta = raw.ReadFrame();
            if (respuesta && remote::TRemoteFrame::DecodeBody(*respuesta, 1000).Message.contains(QStringLiteral("demasiado grande")))
                ++hostil.InRechazos;
            else
                hostil.Inesperado(QStringLiteral("mensaje grande sin rechazo"));
        }
    };

    std::vector<std::thread> hostiles;
    for (int i = 0; i < 6; ++i)
        hostiles.emplace_back(consulta, cruce, limite);
    for (int i = 0; i < 5; ++i)
        hostiles.emplace_back(consulta, recursiva, limite);
    // SQLite: a 300 MB text is never built (at the length limit printf gives NULL).
    const auto textoEnorme = [&] {
        auto c = Sesion(servidor.Endpoint(), hostil);
        for (int i = 0; c && i < 2; ++i) {
            const Variant p = Proveedor(*c, QStringLiteral("DtsPNmCtrre"), QStringLiteral("SELECT printf('%.*c', 300000000, 'x') AS V"));
            if (p[1][0][0].IsNull())
                ++hostil.InRechazos;
            else
                hostil.Inesperado(QStringLiteral("texto enorme leído"));
        }
    };
    for (int i = 0; i < 2; ++i) {
        if (sqlite)
            hostiles.emplace_back(textoEnorme);
        else
            hostiles.emplace_back(consulta, cruce, limite);
    }
    for (int i = 0; i < 4; ++i)
        hostiles.emplace_back(clavesMalas, i + 1);
    for (int i = 0; i < 3; ++i)
        hostiles.emplace_back(mensajeGrande);
    for (std::thread& t : hostiles)
        t.join();
    fin = true;
    cliente.join();
    muestreo.join();

    const qint64 picoKb = MemoriaKb(pid, "VmHWM:");
    RecordProperty("ResidentePicoMiB", int(picoKb / 1024));
    std::printf("server resident memory: sampled peak %lld MiB, VmHWM %lld MiB (goal: under 300 MB)\n", maximoKb / 1024,
                picoKb / 1024);
    EXPECT_EQ(hostil.InInesperados.load(), 0) << hostil.SlInesperados.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(hostil.InRechazos.load(), 6 + 5 + 2 * (sqlite ? 2 : 1) + 4 * 3 + 3 * 3);
    EXPECT_EQ(legitimo.InInesperados.load(), 0) << legitimo.SlInesperados.join(QStringLiteral(" | ")).toStdString();
    EXPECT_GT(servidas.load(), 0);
    EXPECT_GT(picoKb, 0);
    if (MemoriaAcotable()) {
        EXPECT_LT(picoKb * 1024, 300LL * 1000 * 1000);
    }
}

ZAFIRO_ON_EVERY_BACKEND(MemoriaServidorTest);

} // namespace
} // namespace zafiro::test
