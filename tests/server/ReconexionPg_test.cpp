// After a real restart of PostgreSQL (pg_ctl restart -m fast) the sessions of a running
// zafiro-appserver go on: a call that had not started reconnects once, transparently; a
// statement that the restart cut gets a clear message. The cluster is the test's own, so
// that the shared one of the other tests is not restarted.
#include "ServidorPrueba.h"

#include "platform/remote/RemoteError.h"

#include <QDir>
#include <QTcpServer>
#include <QThread>
#include <thread>
#include <unistd.h>

namespace zafiro::test {
namespace {

// Starts a private PostgreSQL cluster, points a server process at it and restarts the cluster
// while a client is in the middle of a long statement. The cluster is built first and destroyed
// last, since both the seeding and the server process connect to it. One session logs in and reads
// before the restart, so that its later calls begin with connections the restart has broken. A
// second session on its own thread runs the statement that is cut and leaves its outcome in a
// string, which the main thread reads after joining.
const QString kPgBin = QStringLiteral("/usr/lib/postgresql/15/bin");

// A throwaway cluster set up as an operator would (docs/SERVER.md), on a free port.
class TClusterPropio {
public:
    TClusterPropio()
    {
        FDir.setAutoRemove(true);
        FComoPostgres = ::geteuid() == 0; // initdb refuses to run as root
        if (FComoPostgres && !Correr(QStringLiteral("chown"), {QStringLiteral("postgres"), FDir.path()}))
            return;
        QFile::setPermissions(FDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!Correr(kPgBin + QStringLiteral("/initdb"), {QStringLiteral("-D"), Datos(), QStringLiteral("-U"), QStringLiteral("postgres"),
                                                          QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                                                          QStringLiteral("--locale=C.UTF-8")}))
            return;
        QTcpServer libre;
        libre.listen(QHostAddress::LocalHost, 0);
        FPuerto = libre.serverPort();
        libre.close();
        if (!PgCtl({QStringLiteral("start"), QStringLiteral("-o"),
                    QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off").arg(FPuerto).arg(FDir.path())}))
            return;
        FIniciado = true;
        const QStringList psql{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                               QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(FPuerto),
                               QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("-d"), QStringLiteral("postgres")};
        FListo = Correr(kPgBin + QStringLiteral("/psql"),
                        psql + QStringList{QStringLiteral("-c"), QStringLiteral("CREATE ROLE zafiro LOGIN CREATEDB NOSUPERUSER"),
                                           QStringLiteral("-c"), QStringLiteral("CREATE ROLE zafiro_consulta LOGIN NOINHERIT NOSUPERUSER"),
                                           QStringLiteral("-c"), QStringLiteral("CREATE DATABASE zafiro OWNER zafiro")})
                 && Correr(kPgBin + QStringLiteral("/psql"),
                           psql.mid(0, psql.size() - 1)
                               + QStringList{QStringLiteral("zafiro"), QStringLiteral("-f"),
                                             SourceDir() + QStringLiteral("/server/schema/postgresql_operador.sql")});
    }
    ~TClusterPropio()
    {
        if (FIniciado)
            PgCtl({QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("immediate")});
    }
    bool Listo() const { return FListo; }
    QString Url() const { return QStringLiteral("postgresql://zafiro@127.0.0.1:%1/zafiro").arg(FPuerto); }
    bool Reiniciar() { return PgCtl({QStringLiteral("restart"), QStringLiteral("-m"), QStringLiteral("fast")}); }

private:
    QString Datos() const { return FDir.filePath(QStringLiteral("data")); }
    bool PgCtl(QStringList pArgs)
    {
        // With -w the call returns once the start, stop or restart is complete, or fails after 60
        // seconds.
        return Correr(kPgBin + QStringLiteral("/pg_ctl"),
                      QStringList{QStringLiteral("-D"), Datos(), QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"),
                                  QStringLiteral("-l"), FDir.filePath(QStringLiteral("server.log"))}
                          + pArgs);
    }
    // Failures are recorded with ADD_FAILURE because ASSERT macros cannot be used in a function
    // that returns a value.
    bool Correr(const QString& pStPrograma, const QStringList& pArgs)
    {
        QProcess p;
        // Only the cluster's programs change user; chown must keep running as root.
        const bool comoPostgres = FComoPostgres && pStPrograma.startsWith(kPgBin);
        p.start(comoPostgres ? QStringLiteral("runuser") : pStPrograma,
                comoPostgres ? QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), pStPrograma} + pArgs : pArgs);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ADD_FAILURE() << pStPrograma.toStdString() << ": " << p.readAllStandardError().toStdString();
            return false;
        }
        return true;
    }

    QTemporaryDir FDir{QDir::tempPath() + QStringLiteral("/zafiro-pg-propio-XXXXXX")};
    bool FComoPostgres = false;
    bool FIniciado = false;
    bool FListo = false;
    quint16 FPuerto = 0;
};

TEST(ReconexionPgTest, TrasReiniciarPostgresLaSesionSigue)
{
    ZAFIRO_REQUIRE_PG();
    TClusterPropio cluster;
    ASSERT_TRUE(cluster.Listo());
    auto base = std::make_unique<TBasePrueba>(TBackend::PG, cluster.Url());
    base->Sembrar();
    const QString carpeta = base->Carpeta();
    TProcesoServidor servidor({QStringLiteral("serve"), QStringLiteral("--db"), cluster.Url(), QStringLiteral("--listen"),
                               QStringLiteral("127.0.0.1:0"), QStringLiteral("--config"), carpeta + QStringLiteral("/no-existe.ini")});
    ASSERT_NE(servidor.Puerto(), 0);
    base.reset(); // the test's own connection would not survive the restart either

    auto c = Conectar(servidor.Endpoint());
    const int32_t sesion = IniciarSesion(*c)[5].ToInt();
    const QString empleados = QStringLiteral("SELECT COD_EMPL FROM BI_EMPLE");
    ASSERT_EQ(Proveedor(*c, QStringLiteral("DtsPTemporal"), empleados)[1].ArrayLength(), 3);

    // A statement under way when the server restarts is told clearly.
    QString cortada;
    std::thread larga([&] {
        try {
            auto l = Conectar(servidor.Endpoint());
            IniciarSesion(*l);
            Proveedor(*l, QStringLiteral("DtsPTemporal"),
                      QStringLiteral("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 100000000) SELECT COUNT(*) AS N FROM n"));
            cortada = QStringLiteral("(terminó)");
        } catch (const remote::ERemoteError& e) {
            cortada = e.Message();
        }
    });
    QThread::msleep(1500);
    ASSERT_TRUE(cluster.Reiniciar());
    larga.join();
    EXPECT_FALSE(cortada.trimmed().isEmpty());
    EXPECT_NE(cortada, QStringLiteral("(terminó)"));

    // Calls that had not started go on, on both of the session's connections.
    EXPECT_EQ(Proveedor(*c, QStringLiteral("DtsPTemporal"), empleados)[1].ArrayLength(), 3);
    std::vector<Variant> ninguno;
    EXPECT_EQ(c->Call(QStringLiteral("BuscarFechaServidor"), ninguno).BaseType(), core::varDate);
    std::vector<Variant> lote{Lote(SentenciaEmpleados() + QStringLiteral("ORDER BY A.COD_EMPL"), sesion, 1, 3), Variant::Array(),
                              Variant(QString())};
    EXPECT_EQ(c->Call(QStringLiteral("Procesar"), lote).ToInt(), 0) << lote[2].ToString().toStdString();
    EXPECT_EQ(lote[1][0].ToInt(), 3);
}

} // namespace
} // namespace zafiro::test
