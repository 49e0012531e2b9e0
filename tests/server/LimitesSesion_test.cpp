// Connection, login and session limits of a real zafiro-appserver with short settings, on
// SQLite and on PostgreSQL: the first-frame deadline, the idle limit, the cap per peer,
// login throttling, the per-call re-check of user, company and ticket, and the sliding
// ticket lifetime.
#include "ServidorPrueba.h"

#include "platform/remote/RemoteError.h"

#include <QFile>
#include <QTcpSocket>
#include <QThread>

namespace zafiro::test {
namespace {

class LimitesSesionTest : public TServidorEnCadaBase {
protected:
    void Prepare() override
    {
        FBase->Sembrar();
        QFile ini(FBase->Carpeta() + QStringLiteral("/servidor.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Servidor]\nSegundosPrimeraTrama=1\nMinutosInactividad=0.1\nConexionesPorEquipo=4\n"
                  "IntentosIngreso=3\nSegundosBloqueoIngreso=2\nMsRetardoIngreso=50\n"
                  "MinutosTicket=0.05\nSegundosRevisionSesion=1\n");
        ini.close();
        QStringList args = FBase->ArgumentosServir();
        args.last() = ini.fileName();
        ASSERT_NO_FATAL_FAILURE(Servir(args));
    }

    // The reason of the error of a call, empty when it succeeded.
    static QString Motivo(remote::TRemoteConnection& c, const char* pChMetodo = "BuscarFechaServidor")
    {
        std::vector<Variant> ninguno;
        try {
            c.Call(QString::fromLatin1(pChMetodo), ninguno);
            return {};
        } catch (const remote::ERemoteError& e) {
            return e.Message();
        }
    }

    static int ProgramLoginCon(remote::TRemoteConnection& c, const QString& pStClave)
    {
        std::vector<Variant> a{ArregloSesion(QStringLiteral("ANA"), pStClave, 1), Variant::Array(), Variant(QString())};
        return c.Call(QStringLiteral("ProgramLogin"), a).ToInt();
    }

    static int Iniciar(remote::TRemoteConnection& c, const QString& pStClave, QString* pStMotivo = nullptr)
    {
        std::vector<Variant> a{Variant::ArrayOf({Variant(QStringLiteral("ANA")), Variant(pStClave), Variant(kProg), Variant(int32_t(0))}),
                               Variant::Array(), Variant(QString())};
        const int r = c.Call(QStringLiteral("IniciarSesion"), a).ToInt();
        if (pStMotivo)
            *pStMotivo = a[2].ToString();
        return r;
    }
};

TEST_P(LimitesSesionTest, PrimeraTramaInactividadYTopePorEquipo)
{
    // A socket that says nothing is closed after the first-frame deadline, with its reason.
    QTcpSocket mudo;
    mudo.connectToHost(QHostAddress::LocalHost, FServidor->Puerto());
    ASSERT_TRUE(mudo.waitForConnected(5000));
    EXPECT_TRUE(mudo.waitForDisconnected(10000) || mudo.state() == QAbstractSocket::UnconnectedState);
    EXPECT_GT(mudo.readAll().size(), 0);

    // An authenticated connection left idle beyond the limit is closed; its next call tells why.
    auto ociosa = Conectar(FServidor->Endpoint());
    IniciarSesion(*ociosa);
    QThread::msleep(7000);
    const QString motivo = Motivo(*ociosa);
    EXPECT_TRUE(motivo.contains(QStringLiteral("inactividad"))) << motivo.toStdString();
    ociosa->Close();
    QThread::msleep(500);

    // At most four connections from one address.
    std::vector<std::unique_ptr<remote::TRemoteConnection>> abiertas;
    for (int i = 0; i < 4; ++i) {
        abiertas.push_back(Conectar(FServidor->Endpoint()));
        IniciarSesion(*abiertas.back());
    }
    auto quinta = Conectar(FServidor->Endpoint());
    EXPECT_TRUE(Motivo(*quinta, "IniciarSesion").contains(QStringLiteral("conexiones"))) << Motivo(*quinta, "IniciarSesion").toStdString();
    abiertas.front()->Close();
    abiertas.erase(abiertas.begin());
    QThread::msleep(500);
    auto otra = Conectar(FServidor->Endpoint());
    IniciarSesion(*otra);
    EXPECT_EQ(Motivo(*otra), QString());
}

TEST_P(LimitesSesionTest, LosIngresosFallidosSeFrenanYBloquean)
{
    auto c = Conectar(FServidor->Endpoint());
    const QString equivocada = QStringLiteral("clave-equivocada-123");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Iniciar(*c, equivocada), 1);
    // Locked: even the right password is refused, and so is the ticket path.
    QString motivo;
    EXPECT_EQ(Iniciar(*c, kClaveAna, &motivo), 1);
    EXPECT_TRUE(motivo.contains(QStringLiteral("Demasiados intentos"))) << motivo.toStdString();
    auto otra = Conectar(FServidor->Endpoint());
    EXPECT_EQ(ProgramLoginCon(*otra, kClaveAna), 1);
    // Another user is not locked by ANA's failures.
    IniciarSesion(*otra, QStringLiteral("BETO"), kClaveBeto);
    QThread::msleep(2500);
    // A connection that has not logged in does not wait that long: the lock is over for a new one.
    auto despues = Conectar(FServidor->Endpoint());
    EXPECT_EQ(Iniciar(*despues, kClaveAna), 0);

    FServidor->Detener();
    const QString log = QString::fromUtf8(FServidor->Proceso().readAllStandardError());
    EXPECT_TRUE(log.contains(QStringLiteral("ANA"))) << log.toStdString();
    EXPECT_FALSE(log.contains(equivocada));
    EXPECT_FALSE(log.contains(kClaveAna));
}

TEST_P(LimitesSesionTest, CadaLlamadaRevisaUsuarioEmpresaYTicket)
{
    auto c = Conectar(FServidor->Endpoint());
    IniciarSesion(*c);
    FBase->Sql(QStringLiteral("UPDATE GN_USUAR SET IND_ACTI = 'N' WHERE COD_USUA = 'ANA'"));
    QThread::msleep(1200);
    EXPECT_TRUE(Motivo(*c).contains(QStringLiteral("no está activo"))) << Motivo(*c).toStdString();
    // The session ended: a later call has none.
    EXPECT_TRUE(Motivo(*c).startsWith(QStringLiteral("No hay una sesión iniciada")));

    auto b = Conectar(FServidor->Endpoint());
    IniciarSesion(*b, QStringLiteral("BETO"), kClaveBeto);
    FBase->Sql(QStringLiteral("DELETE FROM GN_USEMP WHERE COD_USUA = 'BETO'"));
    QThread::msleep(1200);
    EXPECT_TRUE(Motivo(*b).contains(QStringLiteral("no tiene acceso a la empresa 2"))) << Motivo(*b).toStdString();
}

TEST_P(LimitesSesionTest, ElTicketSeRenuevaMientrasLaSesionSeUsa)
{
    auto c = Conectar(FServidor->Endpoint());
    const QString ticket = IniciarSesion(*c)[1].ToString();
    // Six seconds of use, twice the ticket's lifetime: each call renews it.
    for (int i = 0; i < 6; ++i) {
        QThread::msleep(1000);
        EXPECT_EQ(Motivo(*c), QString());
    }
    auto trabajador = Conectar(FServidor->Endpoint());
    EXPECT_EQ(ProgramLoginCon(*trabajador, ticket), 0);
    trabajador->Close();
    // Left unused beyond its lifetime, the ticket expires.
    QThread::msleep(4000);
    auto tarde = Conectar(FServidor->Endpoint());
    EXPECT_EQ(ProgramLoginCon(*tarde, ticket), 1);
    EXPECT_TRUE(Motivo(*c).contains(QStringLiteral("expiró"))) << Motivo(*c).toStdString();
}

ZAFIRO_ON_EVERY_BACKEND(LimitesSesionTest);

} // namespace
} // namespace zafiro::test
