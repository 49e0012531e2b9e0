#include "server/ConexionPg_p.h"

#include "server/ServerLog.h"

#include <QSqlDriver>
#include <QVariant>
#include <cerrno>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

namespace zafiro::server {

PGconn* ManejadorPg(const QSqlDatabase& pDb)
{
    if (!pDb.isValid() || !pDb.driver() || pDb.driver()->dbmsType() != QSqlDriver::PostgreSQL)
        return nullptr;
    const QVariant h = pDb.driver()->handle();
    // The metatype names the struct behind the typedef.
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(h.constData());
}

bool ConexionPerdida(const QSqlDatabase& pDb)
{
    PGconn* c = ManejadorPg(pDb);
    if (!c)
        return false;
    if (PQstatus(c) != CONNECTION_OK)
        return true;
    // A server that ends the backend sends its last message and closes the socket. Read
    // what is there (libpq keeps any rows for their reader); the end of the stream means
    // the connection is gone.
    const int fd = PQsocket(c);
    for (int i = 0; i < 3 && fd >= 0; ++i) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        char b = 0;
        const ssize_t n = ::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n == 0)
            return true;
        if (n < 0)
            return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        if (PQconsumeInput(c) == 0 || PQstatus(c) != CONNECTION_OK)
            return true;
    }
    return PQstatus(c) != CONNECTION_OK;
}

namespace {
void RegistrarAviso(void*, const char* pChMensaje)
{
    qCDebug(lcServer).noquote() << "PostgreSQL:" << QString::fromUtf8(pChMensaje).trimmed();
}
} // namespace

void AvisosAlRegistro(const QSqlDatabase& pDb)
{
    if (PGconn* c = ManejadorPg(pDb))
        PQsetNoticeProcessor(c, &RegistrarAviso, nullptr);
}

QString TextoDeError(const QSqlError& pError)
{
    QString texto = pError.databaseText().trimmed();
    // QtSql's own refusals (several statements at once) come with SQLite's "not an error".
    if (texto.isEmpty() || texto == QLatin1String("not an error"))
        texto = pError.driverText().trimmed();
    if (texto.isEmpty())
        texto = pError.text().trimmed();
    if (texto.isEmpty())
        texto = QStringLiteral("se perdió la conexión con la base de datos (¿se reinició el servidor?); la operación no terminó y "
                               "puede repetirse");
    return texto;
}

} // namespace zafiro::server
