// Opening the server's databases: the mode of the SQLite files it creates, a database that
// must exist, and what a failed connection says (its cause and the next step, in Spanish,
// with the database's own text after a Spanish lead).
#include "platform/core/Exceptions.h"
#include "server/Schema.h"
#include "server/ServerDb.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QUuid>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zafiro::test {
namespace {

unsigned Modo(const QString& pStArchivo)
{
    struct stat st {};
    if (::stat(QFile::encodeName(pStArchivo).constData(), &st) != 0)
        return 0;
    return st.st_mode & 0777;
}

// The message of the failure to open pStUbicacion; empty when it opened.
QString FalloAlAbrir(const QString& pStUbicacion, server::TSiNoExiste pSiNoExiste = server::TSiNoExiste::Crear)
{
    const QString nombre = QStringLiteral("apertura-") + QUuid::createUuid().toString(QUuid::Id128);
    try {
        server::OpenDatabase(pStUbicacion, nombre, pSiNoExiste);
    } catch (const core::EDatabaseError& e) {
        return e.Message();
    }
    server::CloseDatabase(nombre);
    return QString();
}

// The Spanish part of a message comes first; the database's own text only after its lead.
void EsperarGuia(const QString& pStMensaje, const QStringList& pSlPasos)
{
    SCOPED_TRACE(pStMensaje.toStdString());
    const qsizetype guia = pStMensaje.indexOf(QStringLiteral("(mensaje de PostgreSQL: "));
    ASSERT_GT(guia, 0);
    const QString propio = pStMensaje.left(guia);
    EXPECT_TRUE(propio.startsWith(QStringLiteral("No se pudo conectar a la base de datos ")));
    for (const char* ingles : {"failed", "connection to server", "does not exist", "FATAL"})
        EXPECT_FALSE(propio.contains(QLatin1String(ingles))) << ingles;
    for (const QString& paso : pSlPasos)
        EXPECT_TRUE(propio.contains(paso)) << paso.toStdString();
}

TEST(AperturaSqlite, TheFilesItCreatesAreTheOwnersAlone)
{
    QTemporaryDir dir;
    const QString archivo = dir.filePath(QStringLiteral("nueva.db"));
    const mode_t antes = ::umask(022);
    const QString nombre = QStringLiteral("apertura-modo");
    {
        QSqlDatabase db = server::OpenDatabase(archivo, nombre);
        QSqlQuery q(db);
        server::Exec(q, QStringLiteral("CREATE TABLE T (A INTEGER)"));
        server::Exec(q, QStringLiteral("INSERT INTO T VALUES (1)"));
        // While the connection is open the journal files exist, in WAL mode.
        for (const QString& f : {archivo, archivo + QStringLiteral("-wal"), archivo + QStringLiteral("-shm")}) {
            ASSERT_TRUE(QFile::exists(f)) << f.toStdString();
            EXPECT_EQ(Modo(f), 0600u) << f.toStdString();
        }
    }
    server::CloseDatabase(nombre);
    ::umask(antes);
    EXPECT_EQ(Modo(archivo), 0600u);
}

TEST(AperturaSqlite, ADatabaseThatMustExistIsNotCreated)
{
    QTemporaryDir dir;
    for (const QString& archivo : {dir.filePath(QStringLiteral("no-existe.db")), dir.filePath(QStringLiteral("sin/carpeta.db"))}) {
        const QString mensaje = FalloAlAbrir(archivo, server::TSiNoExiste::Rehusar);
        EXPECT_TRUE(mensaje.contains(QStringLiteral("no existe: créela con \"zafiro-appserver init-db --db %1\"").arg(archivo)))
            << mensaje.toStdString();
        EXPECT_FALSE(QFile::exists(archivo));
        EXPECT_FALSE(QFile::exists(archivo + QStringLiteral("-wal")));
    }
    // An existing one opens.
    const QString existente = dir.filePath(QStringLiteral("existe.db"));
    ASSERT_EQ(FalloAlAbrir(existente), QString());
    EXPECT_EQ(FalloAlAbrir(existente, server::TSiNoExiste::Rehusar), QString());
}

TEST(AperturaSqlite, AFolderThatDoesNotExistIsNamed)
{
    QTemporaryDir dir;
    const QString mensaje = FalloAlAbrir(dir.filePath(QStringLiteral("sin/carpeta.db")));
    EXPECT_TRUE(mensaje.startsWith(QStringLiteral("No se pudo abrir la base de datos %1: compruebe que su carpeta existe")
                                       .arg(dir.filePath(QStringLiteral("sin/carpeta.db")))))
        << mensaje.toStdString();
    EXPECT_TRUE(mensaje.contains(QStringLiteral("(mensaje de SQLite: "))) << mensaje.toStdString();
}

// A PostgreSQL server that asks for a password (what a cluster with scram-sha-256 or md5
// does), on a thread of its own: libpq blocks the test's thread while it connects.
class TServidorPideClave {
public:
    TServidorPideClave()
    {
        FInSocket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t largo = sizeof a;
        if (::bind(FInSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FInSocket, 4) != 0
            || ::getsockname(FInSocket, reinterpret_cast<sockaddr*>(&a), &largo) != 0)
            return;
        FWoPuerto = ntohs(a.sin_port);
        FHilo = std::thread([this] { Atender(); });
    }
    ~TServidorPideClave()
    {
        ::shutdown(FInSocket, SHUT_RDWR);
        ::close(FInSocket);
        if (FHilo.joinable())
            FHilo.join();
    }
    quint16 Puerto() const { return FWoPuerto; }

private:
    static bool Leer(int pInFd, char* pBuffer, size_t pLargo)
    {
        for (size_t hecho = 0; hecho < pLargo;) {
            const ssize_t n = ::recv(pInFd, pBuffer + hecho, pLargo - hecho, 0);
            if (n <= 0)
                return false;
            hecho += size_t(n);
        }
        return true;
    }
    // Every connection until the listening socket is shut: libpq may try more than once.
    void Atender()
    {
        for (int c; (c = ::accept(FInSocket, nullptr, nullptr)) >= 0;) {
            Responder(c);
            ::close(c);
        }
    }
    static void Responder(int c)
    {
        for (;;) {
            unsigned char cabeza[8];
            if (!Leer(c, reinterpret_cast<char*>(cabeza), sizeof cabeza))
                return;
            const uint32_t largo = (uint32_t(cabeza[0]) << 24) | (uint32_t(cabeza[1]) << 16) | (uint32_t(cabeza[2]) << 8) | cabeza[3];
            const uint32_t codigo = (uint32_t(cabeza[4]) << 24) | (uint32_t(cabeza[5]) << 16) | (uint32_t(cabeza[6]) << 8) | cabeza[7];
            std::string resto(largo > 8 ? largo - 8 : 0, '\0');
            if (!resto.empty() && !Leer(c, resto.data(), resto.size()))
                return;
            if (codigo == 80877103 || codigo == 80877104) { // SSL or GSS encryption request: no
                ::send(c, "N", 1, MSG_NOSIGNAL);
                continue;
            }
            // The start-up message: ask for a clear-text password, which the client lacks.
            const char pedido[] = {'R', 0, 0, 0, 8, 0, 0, 0, 3};
            ::send(c, pedido, sizeof pedido, MSG_NOSIGNAL);
            char b;
            while (::recv(c, &b, 1, 0) > 0) {
            }
            return;
        }
    }

    int FInSocket = -1;
    quint16 FWoPuerto = 0;
    std::thread FHilo;
};

TEST(AperturaPg, AMissingPasswordPointsToPgpass)
{
    TServidorPideClave servidor;
    ASSERT_NE(servidor.Puerto(), 0);
    QTemporaryDir dir;
    // No password file of the test's user may answer for it.
    const QByteArray antes = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", QFile::encodeName(dir.filePath(QStringLiteral("no-existe"))));
    const QString mensaje = FalloAlAbrir(QStringLiteral("postgresql://zafiro@127.0.0.1:%1/oficina").arg(servidor.Puerto()));
    if (antes.isNull())
        qunsetenv("PGPASSFILE");
    else
        qputenv("PGPASSFILE", antes);
    EsperarGuia(mensaje, {QStringLiteral("oficina en 127.0.0.1:%1").arg(servidor.Puerto()), QStringLiteral("falta la clave del rol zafiro"),
                          QStringLiteral("~/.pgpass"), QStringLiteral("PGPASSFILE")});
    EXPECT_TRUE(mensaje.contains(QStringLiteral("no password supplied"))) << mensaje.toStdString();
}

TEST(AperturaPg, NoServerAtTheAddressSaysSo)
{
    QTcpServer libre;
    ASSERT_TRUE(libre.listen(QHostAddress::LocalHost));
    const quint16 puerto = libre.serverPort();
    libre.close();
    EsperarGuia(FalloAlAbrir(QStringLiteral("postgresql://zafiro@127.0.0.1:%1/oficina").arg(puerto)),
                {QStringLiteral("ningún servidor PostgreSQL acepta conexiones en 127.0.0.1:%1").arg(puerto)});
}

// On the test cluster: a database and a role that do not exist.
TEST(AperturaPg, WhatDoesNotExistSaysHowToCreateIt)
{
    ZAFIRO_REQUIRE_PG();
    QUrl url(PgUrl());
    const QString nombre = QStringLiteral("no_existe_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
    url.setPath(QLatin1Char('/') + nombre);
    EsperarGuia(FalloAlAbrir(url.toString()), {QStringLiteral("la base de datos %1 no existe").arg(nombre),
                                               QStringLiteral("CREATE DATABASE %1 OWNER zafiro;").arg(nombre),
                                               QStringLiteral("zafiro-appserver init-db")});
    QUrl rol(PgUrl());
    rol.setUserName(QStringLiteral("zafiro_nadie"));
    const QString mensaje = FalloAlAbrir(rol.toString());
    // A cluster that asks for passwords does not tell a missing role from a wrong password.
    if (!mensaje.contains(QStringLiteral("password authentication failed")))
        EsperarGuia(mensaje, {QStringLiteral("el rol zafiro_nadie no existe")});
    else
        EsperarGuia(mensaje, {QStringLiteral("no aceptó el rol zafiro_nadie")});
}

// The schema in a database that the role does not own: the role and the statement that
// makes it the owner.
TEST(AperturaPg, ASchemaItCannotCreateSaysWhoMustOwnTheDatabase)
{
    ZAFIRO_REQUIRE_PG();
    ScopedPgDatabase ajena;
    QUrl url(ajena.Url());
    url.setUserName(QStringLiteral("zafiro_consulta"));
    const QString nombre = QStringLiteral("apertura-esquema");
    QString mensaje;
    {
        QSqlDatabase db = server::OpenDatabase(url.toString(), nombre);
        try {
            server::ApplySchema(db);
        } catch (const core::EDatabaseError& e) {
            mensaje = e.Message();
        }
    }
    server::CloseDatabase(nombre);
    EXPECT_TRUE(mensaje.startsWith(QStringLiteral("El rol zafiro_consulta no puede crear las tablas en la base de datos %1: debe ser su "
                                                  "dueño (un superusuario: ALTER DATABASE %1 OWNER TO zafiro_consulta;) (mensaje de PostgreSQL: ")
                                       .arg(ajena.Name())))
        << mensaje.toStdString();
}

} // namespace
} // namespace zafiro::test
