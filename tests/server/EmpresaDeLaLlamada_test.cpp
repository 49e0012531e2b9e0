// The company of a call and the calls that need no session, against a real
// zafiro-appserver on SQLite and on PostgreSQL; the bridge's list of servers and greeting.
#include "ServidorPrueba.h"

#include "platform/remote/RemoteError.h"

#include <QFile>
#include <QTcpServer>

namespace zafiro::test {
namespace {

class EmpresaDeLaLlamadaTest : public TServidorEnCadaBase {
protected:
    void Prepare() override
    {
        FBase->Sembrar();
        // ANA works in both companies; she logs in with the first.
        FBase->Sql(QStringLiteral("INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) VALUES ('ANA', 2)"));
        ASSERT_NO_FATAL_FAILURE(Servir());
        FCliente = Conectar(FServidor->Endpoint());
        FSesion = IniciarSesion(*FCliente)[5].ToInt();
        for (int i = 0; i < 2; ++i)
            FBase->Sql(QStringLiteral("INSERT INTO GN_DLOGE (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, RMT_LOGP, COD_USUA, COD_PROG, FEC_PROC,"
                                      " RMT_THRD, TXT_ERRO) VALUES ('ANA', ?, 'A', 2, ?, 'ANA', 'ZNmCtpli', ?, 1, 'x')"),
                       {FBase->Fecha(2024, 3, 1), FSesion, FBase->Fecha(2024, 3, 1)});
    }

    // The company can reach the server by two ways: as the statement's parameter and as a property
    // of the call. Passing 0 for the call names no company there.
    Variant ContarLog(int16_t pSmParametro, int16_t pSmLlamada)
    {
        return Proveedor(*FCliente, QStringLiteral("DtsPCountGnDloge"), QString(),
                         {Parametro(QStringLiteral("PSM_COD_EMPR"), Variant(pSmParametro)),
                          Parametro(QStringLiteral("PIN_RMT_LOGP"), Variant(FSesion)),
                          Parametro(QStringLiteral("PST_COD_PROG"), Variant(kProg))},
                         pSmLlamada);
    }

    std::unique_ptr<remote::TRemoteConnection> FCliente;
    int32_t FSesion = 0;
};

TEST_P(EmpresaDeLaLlamadaTest, ElParametroDeEmpresaManda_YUnaDiferenciaSeRechaza)
{
    // The explicit parameter beats the session's company (1): both rows of company 2 count.
    EXPECT_EQ(ContarLog(2, 0)[1][0][0].ToInt(), 2);
    // Naming the same company in both places is accepted.
    EXPECT_EQ(ContarLog(2, 2)[1][0][0].ToInt(), 2);
    // Company 1 is allowed too, but has no log rows: the answer is an empty count, not a refusal.
    EXPECT_EQ(ContarLog(1, 0)[1][0][0].ToInt(), 0);
    struct TCaso {
        const char* Nombre;
        // A 0 in Parametro selects a statement without a company parameter; a 0 in Llamada leaves
        // the call without a company.
        int16_t Parametro, Llamada;
        const char* Mensaje;
    };
    const TCaso rechazos[] = {
        {"parámetro y llamada difieren", 2, 1, "no coincide con la empresa de la llamada"},
        {"empresa ajena en el parámetro", 3, 0, "no tiene acceso a la empresa 3"},
        {"empresa ajena en la llamada", 0, 3, "no tiene acceso a la empresa 3"},
    };
    for (const TCaso& caso : rechazos) {
        SCOPED_TRACE(caso.Nombre);
        try {
            // The count provider takes its company as a parameter, so the case without one uses a
            // free statement; there the company of the call is the one thing left to refuse.
            if (caso.Parametro == 0)
                Proveedor(*FCliente, QStringLiteral("DtsPTemporal"), QStringLiteral("SELECT COUNT(*) AS N FROM GN_DLOGE"), {}, caso.Llamada);
            else
                ContarLog(caso.Parametro, caso.Llamada);
            // Reached when the call did not throw, which means that the server accepted the
            // company.
            ADD_FAILURE() << "accepted";
        } catch (const remote::ERemoteError& e) {
            // The text is checked as well, since an error of another kind would also end up in
            // this handler.
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(caso.Mensaje))) << e.Message().toStdString();
        }
    }
}

// Cleans up for a company other than the session's, then for one that ANA does not belong to.
TEST_P(EmpresaDeLaLlamadaTest, LaLimpiezaAceptaCualquierEmpresaDelUsuario)
{
    const QString dloge = QStringLiteral(" DELETE FROM GN_DLOGE  WHERE (COD_EMPR = :PSM_COD_EMPR)    AND (RMT_LOGP = :PIN_RMT_LOGP)    AND "
                                         "(UPPER(RTRIM(COD_USUA)) = UPPER(RTRIM(:PST_COD_USUA)))    AND (UPPER(RTRIM(COD_PROG)) = "
                                         "UPPER(RTRIM(:PST_COD_PROG))) ");
    // Returns the result code together with the message. EjecutarSQL reports a refusal through
    // these two and not through an exception, unlike the provider calls above.
    const auto limpiar = [&](int16_t pSmEmpresa) {
        std::vector<Variant> a{Variant::ArrayOf({Variant(dloge), Variant(pSmEmpresa), Variant(FSesion), Variant(QStringLiteral("ANA")),
                                                 Variant(QStringLiteral("ZNMCTPLI"))}),
                               Variant(), Variant(QString())};
        const int r = FCliente->Call(QStringLiteral("EjecutarSQL"), a).ToInt();
        return std::make_pair(r, a[2].ToString());
    };
    // Right after a login with company 1, the rows of company 2 of this user are cleaned.
    EXPECT_EQ(limpiar(2).first, 0);
    // Both rows from SetUp are of company 2, so an empty table proves that the delete used the
    // company in its arguments and not the session's 1.
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM GN_DLOGE")).toInt(), 0);
    const auto ajena = limpiar(3);
    EXPECT_EQ(ajena.first, 1);
    EXPECT_TRUE(ajena.second.contains(QStringLiteral("empresa del usuario"))) << ajena.second.toStdString();
}

// Works on a new connection that never logs in, because FCliente already has its session from
// SetUp.
TEST_P(EmpresaDeLaLlamadaTest, SetAppserverNoNecesitaSesion)
{
    auto c = Conectar(FServidor->Endpoint());
    std::vector<Variant> destino{Variant(QStringLiteral("SOCKET")), Variant(QStringLiteral("servidor"))};
    EXPECT_NO_THROW(c->Call(QStringLiteral("Set_Appserver"), destino));
    // Other calls still need one.
    std::vector<Variant> ninguno;
    EXPECT_THROW(c->Call(QStringLiteral("BuscarFechaServidor"), ninguno), remote::ERemoteError);
}

// Takes one bridge connection through its refusals to a success: addresses outside the list, a
// listed one that does not answer, and finally the real server, after which calls are forwarded.
TEST_P(EmpresaDeLaLlamadaTest, ElPuenteSoloReenviaASusServidoresQueSaludan)
{
    // A port that accepts connections and never answers, like a service of another protocol.
    QTcpServer mudo;
    // Port 0 lets the system pick a free port, which is then written into the bridge's list.
    ASSERT_TRUE(mudo.listen(QHostAddress::LocalHost, 0));
    QFile ini(FBase->Carpeta() + QStringLiteral("/puente.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[Puente]\nServidores=127.0.0.1:%1, 127.0.0.1:%2\n").arg(FServidor->Puerto()).arg(mudo.serverPort()).toUtf8());
    // Closing writes the buffered text to disk before the bridge process reads it.
    ini.close();
    // The bridge also listens on port 0; the port it really got is read back through Puerto().
    TProcesoServidor puente(QStringList{QStringLiteral("bridge"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                        QStringLiteral("--config"), ini.fileName()});
    ASSERT_NE(puente.Puerto(), 0);
    auto c = Conectar(puente.Endpoint());
    // Returns an empty text on success and the error message on a refusal, so each attempt can be
    // checked in one line.
    const auto fijar = [&](const QString& pStServidor) {
        std::vector<Variant> destino{Variant(QStringLiteral("SOCKET")), Variant(pStServidor)};
        try {
            c->Call(QStringLiteral("Set_Appserver"), destino);
            return QString();
        } catch (const remote::ERemoteError& e) {
            return e.Message();
        }
    };
    EXPECT_TRUE(fijar(QStringLiteral("127.0.0.1:22")).contains(QStringLiteral("no está entre sus servidores")));
    // A listed host is not enough: the same address with another port is refused as well.
    EXPECT_TRUE(fijar(QStringLiteral("tcp://127.0.0.1:%1").arg(FServidor->Puerto() + 1)).contains(QStringLiteral("no está entre sus servidores")));
    // This address is in the list, so it gets past that check and fails at the greeting, with a
    // different message.
    EXPECT_TRUE(fijar(QStringLiteral("127.0.0.1:%1").arg(mudo.serverPort())).contains(QStringLiteral("no respondió como servidor de aplicaciones")));
    // Nothing is forwarded before a greeting succeeded.
    std::vector<Variant> ninguno;
    EXPECT_THROW(c->Call(QStringLiteral("BuscarFechaServidor"), ninguno), remote::ERemoteError);
    // The earlier refusals must not spoil the connection: the same client can still choose a good
    // server.
    EXPECT_EQ(fijar(QStringLiteral("127.0.0.1:%1").arg(FServidor->Puerto())), QString());
    IniciarSesion(*c);
    EXPECT_EQ(c->Call(QStringLiteral("BuscarFechaServidor"), ninguno).BaseType(), core::varDate);
}

ZAFIRO_ON_EVERY_BACKEND(EmpresaDeLaLlamadaTest);

// Option errors and --help of every subcommand, as the docs say: 2 for bad options, 0 with
// the usage for --help.
TEST(OpcionesDelServidorTest, AyudaYOpcionesMalas)
{
    // Runs the program to its end and returns the exit code with both output streams joined, so
    // the usage text is found whichever stream it goes to.
    const auto correr = [](const QStringList& pArgs) {
        QProcess p;
        p.start(BinaryDir() + QStringLiteral("/bin/zafiro-appserver"), pArgs);
        EXPECT_TRUE(p.waitForFinished(30000));
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    for (const char* orden : {"serve", "bridge", "init-db", "seed-demo"}) {
        SCOPED_TRACE(orden);
        const auto r = correr({QString::fromLatin1(orden), QStringLiteral("--help")});
        EXPECT_EQ(r.first, 0);
        EXPECT_TRUE(r.second.contains(QStringLiteral("Uso: zafiro-appserver"))) << r.second.toStdString();
    }
    QTemporaryDir dir;
    // The path lies in a fresh temporary directory and the file is never created.
    const QString ini = dir.filePath(QStringLiteral("no-existe.ini"));
    // A listen address with a port but no host.
    EXPECT_EQ(correr({QStringLiteral("bridge"), QStringLiteral("--listen"), QStringLiteral(":7412"), QStringLiteral("--config"), ini}).first, 2);
    EXPECT_EQ(correr({QStringLiteral("bridge"), QStringLiteral("--listen"), QStringLiteral("10.0.0.1:7412"), QStringLiteral("--config"), ini}).first, 2);
    // A listen address without a port, given to the other subcommand that listens.
    EXPECT_EQ(correr({QStringLiteral("serve"), QStringLiteral("--db"), dir.filePath(QStringLiteral("x.db")), QStringLiteral("--listen"),
                      QStringLiteral("sinpuerto"), QStringLiteral("--config"), ini})
                  .first,
              2);
}

} // namespace
} // namespace zafiro::test
