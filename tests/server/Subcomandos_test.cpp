// zafiro-appserver's subcommands and zafiro-bench as an operator meets them: the help of
// each, a database that serve must not create, the password sources of seed-demo, the
// connection of the client statements' role, and the bridge without servers.
#include "server/Passwords.h"
#include "server/SeedDemo.h"
#include "server/ServerDb.h"
#include "server/Usuarios.h"
#include "tests/server/ServidorPrueba.h"
#include "tests/support/TestDatabase.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>

namespace zafiro::test {
namespace {

struct TCorrida {
    int InCodigo = -1;
    QString StSalida;
    QString StErrores;
};

TCorrida Correr(const QString& pStPrograma, const QStringList& pArgs)
{
    QProcess p;
    p.start(BinaryDir() + QStringLiteral("/bin/") + pStPrograma, pArgs);
    EXPECT_TRUE(p.waitForFinished(60000)) << pStPrograma.toStdString();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

struct TAyuda {
    const char* Programa;
    QStringList SlOrden;    // before -h / --help
    const char* Cabecera;   // the first words of the usage
    QStringList SlOpciones; // every option it reads
};

TEST(AyudaDeLosProgramas, EveryCommandAnswersHelpWithAllItsOptions)
{
    const QStringList semilla{"--db", "--employees", "--days", "--companies", "--month", "--seed", "--password-file", "--password-env",
                              "--password", "--replace"};
    const std::vector<TAyuda> casos = {
        {"zafiro-appserver", {}, "Uso: zafiro-appserver <orden>",
         {"init-db", "seed-demo", "serve", "bridge", "--db", "--employees", "--days", "--companies", "--month", "--seed",
          "--password-file", "--password-env", "--replace", "--listen", "--config"}},
        {"zafiro-appserver", {"help"}, "Uso: zafiro-appserver <orden>", {"init-db", "seed-demo", "serve", "bridge"}},
        {"zafiro-appserver", {"help", "seed-demo"}, "Uso: zafiro-appserver seed-demo", semilla},
        {"zafiro-appserver", {"init-db"}, "Uso: zafiro-appserver init-db", {"--db"}},
        {"zafiro-appserver", {"seed-demo"}, "Uso: zafiro-appserver seed-demo", semilla},
        {"zafiro-appserver", {"add-user"}, "Uso: zafiro-appserver add-user",
         {"--db", "--user", "--name", "--companies", "--password-file", "--password-env", "--type", "--audit"}},
        {"zafiro-appserver", {"serve"}, "Uso: zafiro-appserver serve", {"--db", "--listen", "--config"}},
        {"zafiro-appserver", {"bridge"}, "Uso: zafiro-appserver bridge", {"--listen", "--config"}},
        {"zafiro-bench", {}, "Usage: zafiro-bench",
         {"--output", "--employees", "--days", "--batches", "--calendar", "--engine-only", "--scale", "--servidores", "--pg", "--no-pg",
          "--help"}},
    };
    for (const TAyuda& c : casos) {
        for (const QString& ayuda : {QStringLiteral("-h"), QStringLiteral("--help")}) {
            QStringList args = c.SlOrden;
            if (!(c.SlOrden.value(0) == u"help"))
                args << ayuda;
            SCOPED_TRACE((QLatin1String(c.Programa) + QLatin1Char(' ') + args.join(QLatin1Char(' '))).toStdString());
            const TCorrida r = Correr(QLatin1String(c.Programa), args);
            EXPECT_EQ(r.InCodigo, 0);
            EXPECT_TRUE(r.StSalida.startsWith(QLatin1String(c.Cabecera))) << r.StSalida.toStdString();
            EXPECT_TRUE(r.StErrores.isEmpty()) << r.StErrores.toStdString();
            for (const QString& opcion : c.SlOpciones) {
                // The option as a word of its own, not inside a longer one.
                const QRegularExpression palabra(QStringLiteral("(^|[\\s\\[|,])%1([\\s\\]|=,]|$)").arg(QRegularExpression::escape(opcion)));
                EXPECT_TRUE(r.StSalida.contains(palabra)) << opcion.toStdString();
            }
        }
    }
}

TEST(ServirSinBase, ServeRefusesADatabaseThatDoesNotExist)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("no-existe.ini"));
    for (const QString& base : {dir.filePath(QStringLiteral("no-existe.db")), dir.filePath(QStringLiteral("sin/carpeta.db"))}) {
        SCOPED_TRACE(base.toStdString());
        const TCorrida r = Correr(QStringLiteral("zafiro-appserver"),
                                  {QStringLiteral("serve"), QStringLiteral("--db"), base, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                   QStringLiteral("--config"), ini});
        EXPECT_EQ(r.InCodigo, 1);
        EXPECT_TRUE(r.StErrores.contains(QStringLiteral("no existe: créela con \"zafiro-appserver init-db --db %1\"").arg(base)))
            << r.StErrores.toStdString();
        EXPECT_FALSE(r.StSalida.contains(QStringLiteral("Escuchando")));
        for (const QString& sufijo : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            EXPECT_FALSE(QFile::exists(base + sufijo)) << sufijo.toStdString();
    }
}

TEST(ServirSinBase, ServeOnAPostgreSqlDatabaseThatDoesNotExistSaysHowToCreateIt)
{
    ZAFIRO_REQUIRE_PG();
    QTemporaryDir dir;
    QUrl url(PgUrl());
    const QString nombre = QStringLiteral("no_existe_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    url.setPath(QLatin1Char('/') + nombre);
    const TCorrida r = Correr(QStringLiteral("zafiro-appserver"),
                              {QStringLiteral("serve"), QStringLiteral("--db"), url.toString(), QStringLiteral("--listen"),
                               QStringLiteral("127.0.0.1:0"), QStringLiteral("--config"), dir.filePath(QStringLiteral("no-existe.ini"))});
    EXPECT_EQ(r.InCodigo, 1);
    EXPECT_TRUE(r.StErrores.startsWith(QStringLiteral("Base de datos del servidor ([Servidor] BaseDatos o --db): ")))
        << r.StErrores.toStdString();
    EXPECT_TRUE(r.StErrores.contains(QStringLiteral("CREATE DATABASE %1 OWNER zafiro;").arg(nombre))) << r.StErrores.toStdString();
}

// The role of client statements that cannot connect is named with its setting.
TEST(ServirSinBase, AClientRoleThatCannotConnectIsNamedWithItsSetting)
{
    ZAFIRO_REQUIRE_PG();
    TBasePrueba base(TBackend::PG);
    ASSERT_TRUE(base.Disponible());
    QUrl consultas(base.Location());
    consultas.setUserName(QStringLiteral("zafiro_nadie"));
    const QString ini = base.Carpeta() + QStringLiteral("/servidor.ini");
    {
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[Servidor]\nBaseDatosConsultas=%1\n").arg(consultas.toString()).toUtf8());
    }
    const TCorrida r = Correr(QStringLiteral("zafiro-appserver"), {QStringLiteral("serve"), QStringLiteral("--db"), base.Location(),
                                                                   QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                                                   QStringLiteral("--config"), ini});
    EXPECT_EQ(r.InCodigo, 1);
    EXPECT_TRUE(r.StErrores.startsWith(QStringLiteral("Rol de las consultas de los clientes zafiro_nadie ([Servidor] BaseDatosConsultas): ")))
        << r.StErrores.toStdString();
}

// seed-demo's password: from a file (0600) or the environment, as zafiro-host takes it;
// the command line still works, with a warning.
TEST(SemillaClave, ThePasswordComesFromAFileOrTheEnvironment)
{
    QTemporaryDir dir;
    const QString privado = dir.filePath(QStringLiteral("clave"));
    const QString abierto = dir.filePath(QStringLiteral("clave-abierta"));
    for (const QString& f : {privado, abierto}) {
        QFile archivo(f);
        ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
        archivo.write("clave-del-archivo\n");
    }
    QFile::setPermissions(privado, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(abierto, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    qputenv("ZAFIRO_PRUEBA_CLAVE_SEMILLA", "clave-del-entorno");
    qunsetenv("ZAFIRO_PRUEBA_SIN_CLAVE");
    struct TCaso {
        QStringList SlClave;
        int InCodigo;
        QString StClave;  // the users' password afterwards (when seeded)
        const char* Aviso; // in the errors
    };
    const std::vector<TCaso> casos = {
        {{"--password-file", privado}, 0, "clave-del-archivo", nullptr},
        {{"--password-env", "ZAFIRO_PRUEBA_CLAVE_SEMILLA"}, 0, "clave-del-entorno", nullptr},
        {{"--password=en-la-linea"}, 0, "en-la-linea", "Aviso: la clave de --password la ven los demás usuarios"},
        {{"--password-file", abierto}, 2, {}, "clave-abierta"},
        {{"--password-env", "ZAFIRO_PRUEBA_SIN_CLAVE"}, 2, {}, "ZAFIRO_PRUEBA_SIN_CLAVE"},
        {{"--password-file", privado, "--password-env", "ZAFIRO_PRUEBA_CLAVE_SEMILLA"}, 2, {}, "una sola forma"},
    };
    int n = 0;
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.SlClave.join(QLatin1Char(' ')).toStdString());
        const QString base = dir.filePath(QStringLiteral("semilla-%1.db").arg(++n));
        QString salida, errores;
        QTextStream out(&salida), err(&errores);
        const int codigo = server::RunSeedDemo(QStringList{QStringLiteral("--db"), base, QStringLiteral("--employees"), QStringLiteral("3"),
                                                           QStringLiteral("--days"), QStringLiteral("2")}
                                                   + c.SlClave,
                                               out, err);
        out.flush();
        err.flush();
        EXPECT_EQ(codigo, c.InCodigo) << errores.toStdString();
        if (c.Aviso) {
            EXPECT_TRUE(errores.contains(QString::fromUtf8(c.Aviso))) << errores.toStdString();
        }
        if (c.InCodigo != 0) {
            EXPECT_FALSE(QFile::exists(base)) << "nothing is created for bad options";
            continue;
        }
        EXPECT_FALSE(salida.contains(c.StClave)) << "the given password is never printed";
        const QString conexion = QStringLiteral("semilla-clave-%1").arg(n);
        {
            QSqlDatabase db = server::OpenDatabase(base, conexion);
            EXPECT_TRUE(server::VerifyPassword(Valor(db, QStringLiteral("SELECT PAS_HASH FROM GN_USUAR WHERE COD_USUA = 'DEMO'")).toString(),
                                               c.StClave));
        }
        server::CloseDatabase(conexion);
    }
    qunsetenv("ZAFIRO_PRUEBA_CLAVE_SEMILLA");
}

// add-user on either database: the user it creates logs in through a real server; what
// it refuses leaves nothing behind.
class AltaUsuario : public TServidorEnCadaBase {
protected:
    void Prepare() override
    {
        FBase->Sembrar();
        FStArchivoClave = FBase->Carpeta() + QStringLiteral("/clave-nueva");
        QFile f(FStArchivoClave);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        f.write("Clave-de-Carla-7\n");
    }
    int Alta(const QStringList& pArgs, QString* pStErrores = nullptr)
    {
        QString salida, errores;
        QTextStream out(&salida), err(&errores);
        const int codigo = server::RunAddUser(QStringList{QStringLiteral("--db"), FBase->Location()} + pArgs, out, err);
        err.flush();
        if (pStErrores)
            *pStErrores = errores;
        return codigo;
    }
    qint64 Usuarios(const QString& pStCodigo)
    {
        return FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM GN_USUAR WHERE COD_USUA = ?"), {pStCodigo}).toLongLong();
    }
    QString FStArchivoClave;
};

TEST_P(AltaUsuario, TheNewUserLogsInWithTheCompaniesGiven)
{
    QString errores;
    ASSERT_EQ(Alta({QStringLiteral("--user"), QStringLiteral("carla"), QStringLiteral("--name"), QStringLiteral("Carla Gómez"),
                    QStringLiteral("--companies"), QStringLiteral("1,2"), QStringLiteral("--password-file"), FStArchivoClave},
                   &errores),
              0)
        << errores.toStdString();
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT COUNT(*) FROM GN_USEMP WHERE COD_USUA = 'CARLA'")).toInt(), 2);
    EXPECT_EQ(FBase->Valor(QStringLiteral("SELECT IND_ACTI FROM GN_USUAR WHERE COD_USUA = 'CARLA'")).toString(), QStringLiteral("S"));
    Servir();
    auto c = Conectar(FServidor->Endpoint());
    IniciarSesion(*c, QStringLiteral("CARLA"), QStringLiteral("Clave-de-Carla-7"));
}

TEST_P(AltaUsuario, WhatItRefusesLeavesNothingBehind)
{
    struct TCaso {
        QStringList SlArgs;
        int InCodigo;
        const char* Motivo;
    };
    const QStringList clave{QStringLiteral("--password-file"), FStArchivoClave};
    const std::vector<TCaso> casos = {
        {QStringList{"--user", "ana", "--name", "Otra Ana", "--companies", "1"} + clave, 1, "El usuario ANA ya existe."},
        {QStringList{"--user", "carla", "--name", "Carla", "--companies", "1,9"} + clave, 1, "La empresa 9 no existe"},
        {QStringList{"--user", "car.la", "--name", "Carla", "--companies", "1"} + clave, 2, "no es válido"},
        {QStringList{"--user", "carla", "--name", "Carla", "--companies", "uno"} + clave, 2, "--companies"},
        {{"--user", "carla", "--name", "Carla", "--companies", "1"}, 2, "Falta la clave del usuario"},
        {{"--user", "carla", "--name", "Carla", "--companies", "1", "--password", "x"}, 2, "Opción desconocida"},
    };
    for (const TCaso& c : casos) {
        SCOPED_TRACE(c.SlArgs.join(QLatin1Char(' ')).toStdString());
        QString errores;
        EXPECT_EQ(Alta(c.SlArgs, &errores), c.InCodigo);
        EXPECT_TRUE(errores.contains(QString::fromUtf8(c.Motivo))) << errores.toStdString();
        EXPECT_EQ(Usuarios(QStringLiteral("CARLA")), 0);
    }
    EXPECT_EQ(Usuarios(QStringLiteral("ANA")), 1);
}

ZAFIRO_ON_EVERY_BACKEND(AltaUsuario);

TEST(AltaUsuarioSinBase, ADatabaseThatDoesNotExistIsNotCreated)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("no-existe.db"));
    qputenv("ZAFIRO_PRUEBA_CLAVE_ALTA", "una-clave");
    QString salida, errores;
    QTextStream out(&salida), err(&errores);
    EXPECT_EQ(server::RunAddUser({QStringLiteral("--db"), base, QStringLiteral("--user"), QStringLiteral("carla"), QStringLiteral("--name"),
                                  QStringLiteral("Carla"), QStringLiteral("--companies"), QStringLiteral("1"), QStringLiteral("--password-env"),
                                  QStringLiteral("ZAFIRO_PRUEBA_CLAVE_ALTA")},
                                 out, err),
              1);
    err.flush();
    EXPECT_TRUE(errores.contains(QStringLiteral("init-db"))) << errores.toStdString();
    EXPECT_FALSE(QFile::exists(base));
    qunsetenv("ZAFIRO_PRUEBA_CLAVE_ALTA");
}

// The bridge forwards only to its listed servers: with none it says so at start.
TEST(PuenteSinServidores, TheBridgeWarnsWhenItHasNoServers)
{
    QTemporaryDir dir;
    const auto arrancar = [&](const QString& pStIni) {
        const QString ini = dir.filePath(QStringLiteral("servidor-%1.ini").arg(QUuid::createUuid().toString(QUuid::Id128).left(6)));
        QFile f(ini);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pStIni.toUtf8());
        f.close();
        TProcesoServidor puente({QStringLiteral("bridge"), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--config"), ini});
        EXPECT_GT(puente.Puerto(), 0);
        puente.Detener();
        return QString::fromUtf8(puente.Proceso().readAllStandardError());
    };
    EXPECT_TRUE(arrancar(QString()).contains(QStringLiteral("Aviso: [Puente] Servidores está vacío")));
    EXPECT_FALSE(arrancar(QStringLiteral("[Puente]\nServidores=127.0.0.1:7411\n")).contains(QStringLiteral("Aviso")));
}

} // namespace
} // namespace zafiro::test
