#pragma once
// Contract-test support: a real zafiro-appserver process (serve or bridge) on loopback,
// a database on either backend with a small fixture of our own, and client connections
// to the process through the class registry.
#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "platform/remote/ClassRegistry.h"
#include "platform/remote/RemoteConnection.h"
#include "server/Passwords.h"
#include "server/Schema.h"
#include "server/ServerDb.h"
#include "tests/server/SqlPrueba.h"
#include "tests/support/TestDatabase.h"

#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <signal.h>

namespace zafiro::test {

inline const QString kClaveAna = QStringLiteral("clave-de-ana");
inline const QString kClaveBeto = QStringLiteral("clave-de-beto");
inline const QString kProg = QStringLiteral("ZNmCtpli");

// A database with the schema (tests/support/TestDatabase.h). Location() is what the
// server gets with --db.
class TBasePrueba : public TSchemaDatabase {
public:
    explicit TBasePrueba(TBackend pBase) : TSchemaDatabase(pBase) {}
    // A PostgreSQL database that the test made itself (pStUbicacion), with the schema.
    TBasePrueba(TBackend pBase, const QString& pStUbicacion) : TSchemaDatabase(pBase, pStUbicacion) {}
    bool Disponible() const { return Available(); }
    QString Carpeta() const { return Folder(); }
    // Arguments of "serve" on this database: a free loopback port and no settings file,
    // so that the defaults hold.
    QStringList ArgumentosServir() const
    {
        return {QStringLiteral("serve"), QStringLiteral("--db"), Location(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                QStringLiteral("--config"), Carpeta() + QStringLiteral("/no-existe.ini")};
    }

    QSqlQuery Sql(const QString& pStSql, const QVariantList& pValores = {}) { return test::Sql(Db(), pStSql, pValores); }
    QVariant Valor(const QString& pStSql, const QVariantList& pValores = {}) { return test::Valor(Db(), pStSql, pValores); }
    QVariant Fecha(int y, int m, int d, int h = 0, int mi = 0) { return server::DateValue(Db(), core::EncodeDateTime(y, m, d, h, mi, 0, 0)); }

    // Two companies; ANA (audited, company 1) and BETO (company 2); an inactive user;
    // the program; a shift per company; pInEmpleados employees of company 1 (codes from
    // 101) and one of company 2 (code 201), each with marks 08:00–17:00 on pInDias days
    // from 4 March 2024; countries and divisions.
    void Sembrar(int pInEmpleados = 3, int pInDias = 2)
    {
        QSqlDatabase& db = Db();
        db.transaction();
        for (int e : {1, 2})
            Sql(QStringLiteral("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR, NIT_EMPR, PAI_EMPR) VALUES (?, ?, ?, ?, 170)"),
                {e, QStringLiteral("E%1").arg(e), e == 1 ? QStringLiteral("Empresa Uno") : QStringLiteral("Empresa Dos"), 900100.0 * e});
        const auto usuario = [&](const char* cod, const QString& clave, const char* tipo, const char* audi, const char* activo) {
            Sql(QStringLiteral("INSERT INTO GN_USUAR (COD_USUA, NOM_USUA, PAS_HASH, TIP_USUA, IND_AUDI, IND_ACTI) VALUES (?, ?, ?, ?, ?, ?)"),
                {QString::fromLatin1(cod), QString::fromLatin1(cod), server::HashPassword(clave), QString::fromLatin1(tipo),
                 QString::fromLatin1(audi), QString::fromLatin1(activo)});
        };
        usuario("ANA", kClaveAna, "A", "S", "S");
        usuario("BETO", kClaveBeto, "U", "N", "S");
        usuario("INACT", kClaveAna, "U", "N", "N");
        Sql(QStringLiteral("INSERT INTO GN_USEMP (COD_USUA, COD_EMPR) VALUES ('ANA', 1), ('BETO', 2), ('INACT', 1)"));
        Sql(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG, NOM_PROG, TIP_DOCU) VALUES ('ZNmCtpli', 'Preliquidación', 4)"));
        Sql(QStringLiteral("INSERT INTO NM_TURNO (COD_EMPR, COD_TURN, NOM_TURN, HOR_INIC, HOR_FINA, NUM_HORA) VALUES (1, 1, 'Diurno', 480, 1020, 8), (2, 1, 'Diurno', 480, 1020, 8)"));
        int rmt = 0;
        const auto empleado = [&](int empresa, int codigo) {
            Sql(QStringLiteral("INSERT INTO BI_EMPLE (COD_EMPR, COD_EMPL, APE_EMPL, NOM_EMPL, COD_INTE) VALUES (?, ?, ?, ?, ?)"),
                {empresa, double(codigo), QStringLiteral("Apellido %1").arg(codigo), QStringLiteral("Nombre %1").arg(codigo),
                 QStringLiteral("I%1").arg(codigo)});
            for (int d = 0; d < pInDias; ++d)
                Sql(QStringLiteral("INSERT INTO NM_CTRRE (COD_EMPR, RMT_CTRR, COD_EMPL, NRO_CONT, NUM_CARN, COD_CCOS, COD_TURN, FEC_SIST,"
                                   " HOR_ENTR, HOR_SALI, VAL_IDAD, LIQ_UIDA) VALUES (?, ?, ?, '1', ?, 10, 1, ?, ?, ?, 'S', 'N')"),
                    {empresa, ++rmt, double(codigo), QStringLiteral("C%1").arg(codigo), Fecha(2024, 3, 4 + d % 5),
                     Fecha(2024, 3, 4 + d % 5, 8), Fecha(2024, 3, 4 + d % 5, 17)});
        };
        for (int i = 0; i < pInEmpleados; ++i)
            empleado(1, 101 + i);
        empleado(2, 201);
        Sql(QStringLiteral("INSERT INTO gn_paise (cod_pais, nom_pais) VALUES (170, 'Colombia')"));
        Sql(QStringLiteral("INSERT INTO gn_divip (cod_pais, cod_dpto, cod_mpio, cod_loca, nom_mpio) VALUES (170, 5, 0, 0, 'Antioquia'),"
                           " (170, 5, 1, 0, 'Medellín'), (170, 5, 1, 7, 'Belén')"));
        db.commit();
    }
};

// A zafiro-appserver process ("serve" or "bridge") on a free loopback port. pStPrograma:
// the executable in the build's bin folder (the test build without the lexical filter is
// "zafiro-appserver-sinfiltro").
class TProcesoServidor {
public:
    explicit TProcesoServidor(QStringList pArgs, QString pStPrograma = QStringLiteral("zafiro-appserver"))
        : FArgs(std::move(pArgs)), FStPrograma(std::move(pStPrograma))
    {
        Iniciar();
    }
    ~TProcesoServidor() { Detener(); }

    void Iniciar()
    {
        FProceso = std::make_unique<QProcess>();
        FProceso->setProcessChannelMode(QProcess::SeparateChannels);
        FProceso->start(BinaryDir() + QStringLiteral("/bin/") + FStPrograma, FArgs);
        if (!FProceso->waitForStarted(30000)) {
            ADD_FAILURE() << "zafiro-appserver did not start";
            return;
        }
        QByteArray salida;
        while (!salida.contains('\n')) {
            if (!FProceso->waitForReadyRead(60000)) {
                ADD_FAILURE() << "no listening line; stderr: " << FProceso->readAllStandardError().toStdString();
                return;
            }
            salida += FProceso->readAllStandardOutput();
        }
        const QString linea = QString::fromUtf8(salida.left(salida.indexOf('\n')));
        EXPECT_TRUE(linea.startsWith(QStringLiteral("Escuchando en 127.0.0.1:"))) << linea.toStdString();
        FPuerto = quint16(linea.mid(linea.lastIndexOf(QLatin1Char(':')) + 1).toUInt());
    }
    // SIGTERM and wait: the clean stop. Returns the exit code.
    int Detener()
    {
        if (!FProceso || FProceso->state() == QProcess::NotRunning)
            return FProceso ? FProceso->exitCode() : -1;
        FProceso->terminate();
        if (!FProceso->waitForFinished(30000)) {
            FProceso->kill();
            FProceso->waitForFinished(30000);
        }
        return FProceso->exitCode();
    }
    // kill -9, as a crash.
    void Matar()
    {
        // A process that has ended has id 0, and kill(0, ...) would hit the whole group.
        if (!FProceso || FProceso->state() == QProcess::NotRunning || FProceso->processId() <= 0)
            return;
        ::kill(pid_t(FProceso->processId()), SIGKILL);
        FProceso->waitForFinished(30000);
    }
    quint16 Puerto() const { return FPuerto; }
    QString Endpoint() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(FPuerto); }
    QProcess& Proceso() { return *FProceso; }

private:
    QStringList FArgs;
    QString FStPrograma;
    std::unique_ptr<QProcess> FProceso;
    quint16 FPuerto = 0;
};

// A suite on every backend whose tests talk to a server (FServidor) on their database.
class TServidorEnCadaBase : public TOnEveryBackend<TBasePrueba> {
protected:
    // Starts FServidor on FBase with pArgs, or ArgumentosServir() when none are given.
    void Servir(const QStringList& pArgs = {})
    {
        FServidor = std::make_unique<TProcesoServidor>(pArgs.isEmpty() ? FBase->ArgumentosServir() : pArgs);
        ASSERT_NE(FServidor->Puerto(), 0);
    }

    std::unique_ptr<TProcesoServidor> FServidor;
};

// A client connection to pStEndpoint through a class of its own in the registry.
inline std::unique_ptr<remote::TRemoteConnection> Conectar(const QString& pStEndpoint)
{
    const QString clase = QStringLiteral("Prueba.Servidor/") + pStEndpoint;
    remote::TClassRegistry::Instance().RegisterClass(clase, QString(), pStEndpoint);
    auto c = std::make_unique<remote::TRemoteConnection>();
    c->ServerName = clase;
    c->Open();
    return c;
}

using core::Variant;

inline Variant Llamar(remote::TRemoteConnection& c, const QString& pStMetodo, std::vector<Variant>& pArgs)
{
    return c.Call(pStMetodo, pArgs);
}

// IniciarSesion; returns the output array (fails the test when refused).
inline Variant IniciarSesion(remote::TRemoteConnection& c, const QString& pStUsuario = QStringLiteral("ANA"),
                             const QString& pStClave = kClaveAna)
{
    std::vector<Variant> a{Variant::ArrayOf({Variant(pStUsuario), Variant(pStClave), Variant(kProg), Variant(int32_t(0))}),
                           Variant::Array(), Variant(QString())};
    const Variant r = c.Call(QStringLiteral("IniciarSesion"), a);
    EXPECT_EQ(r.ToInt(), 0) << a[2].ToString().toStdString();
    return a[1];
}

inline Variant ArregloSesion(const QString& pStUsuario, const QString& pStClave, int32_t pInEmpresa, const QString& pStProg = kProg)
{
    return Variant::ArrayOf({Variant(QStringLiteral("alias")), Variant(pStUsuario), Variant(pStClave), Variant(QStringLiteral("A")),
                             Variant(pInEmpresa), Variant(pStProg), Variant(QStringLiteral("127.0.0.1")),
                             Variant(QStringLiteral("DCOM")), Variant(QStringLiteral("N"))});
}

// The employee statement of the run (plain form) with its ordering.
inline QString SentenciaEmpleados()
{
    return QStringLiteral(
        " SELECT DISTINCT A.NUM_CARN, A.COD_EMPL, A.NRO_CONT,B.APE_EMPL,                  B.NOM_EMPL, B.COD_INTE, "
        "A.COD_CCOS,A.COD_EMPR,                   A.COD_CCOS AS COD_GRUT   FROM NM_CTRRE A, BI_EMPLE B  WHERE A.VAL_IDAD = 'S' "
        "AND        A.LIQ_UIDA = 'N' AND        ((A.IGN_ORAR IS NULL) OR (A.IGN_ORAR = 'N')) AND        A.FEC_SIST >= :FECINIC "
        "AND        A.FEC_SIST <= :FECFINA AND        A.COD_EMPR = B.COD_EMPR AND        A.COD_EMPL = B.COD_EMPL \r\n--QBEWHERE--\r\n AND 1=1 ");
}

inline Variant Lote(const QString& pStSentencia, int32_t pInSesion, int16_t pSmLote = 1, double pDoCantidad = 1)
{
    return Variant::ArrayOf({Variant(pStSentencia), Variant(pInSesion), Variant(core::EncodeDate(2024, 3, 1)),
                             Variant(core::EncodeDate(2024, 3, 31)), Variant(core::EncodeDate(2024, 4, 5)), Variant(false),
                             Variant(false), Variant(kProg), Variant(pSmLote), Variant(true), Variant(pDoCantidad)});
}

inline Variant Parametro(const QString& pStNombre, const Variant& pValor)
{
    return Variant::ArrayOf({Variant(pStNombre), Variant(int32_t(0)), Variant(int32_t(1)), pValor});
}

// Opens a provider; returns the packet.
inline Variant Proveedor(remote::TRemoteConnection& c, const QString& pStProveedor, const QString& pStComando,
                         std::vector<Variant> pParams = {}, int16_t pSmEmpresa = 0)
{
    std::vector<Variant> a{Variant(pStProveedor), Variant(pStComando), Variant::Array(std::move(pParams)), Variant(pSmEmpresa)};
    return c.Call(QString::fromLatin1(remote::kGetRecordsMethod), a);
}

} // namespace zafiro::test
