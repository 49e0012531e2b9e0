#include "server/AutorizadorSqlite_p.h"

#include "server/AccesoConsultas.h"
#include "server/Schema.h"
#include "server/SqlGuard.h"

#include <QRandomGenerator>
#include <QSqlDriver>
#include <QVariant>
#include <sqlite3.h>

namespace zafiro::server {

namespace {

// Large enough for the suite's rows and logos and for a batch statement of thousands of
// employees; small enough that printf or replace cannot grow a value without bound.
constexpr int kLargoMaximo = 16 * 1024 * 1024;
// The balanced OR chains of a batch stay far below this (SentenciaBalanceada.h).
constexpr int kProfundidadMaxima = 500;

QString Texto(const char* p)
{
    return p ? QString::fromUtf8(p) : QString();
}

bool LeerPermitido(const QString& pStClave, const char* pTabla, const char* pColumna, const char* pBase, const char* pVista)
{
    const QString tabla = Texto(pTabla);
    if (ColumnaSecreta(Texto(pColumna)))
        return false;
    // No database: the rows of a common table expression of the statement itself, whose
    // own reads were authorized one by one.
    if (!pBase)
        return true;
    const QString base = Texto(pBase);
    // Only the server creates TEMP objects on this connection: its company views.
    if (base == u"temp")
        return TablaConVista(tabla) || (tabla.startsWith(pStClave) && TablaConVista(tabla.mid(pStClave.size())));
    if (base != u"main" || !FindTable(tabla))
        return false;
    if (!TablaConVista(tabla))
        return true;
    // The view responsible must be the server's inner view, whose name carries a key of
    // this connection: a client's view or common table expression of the table's own name
    // does not pass.
    return Texto(pVista) == NombreVistaInterna(pStClave, tabla);
}

int Autorizar(void* pClave, int pInAccion, const char* p1, const char* p2, const char* p3, const char* p4)
{
    switch (pInAccion) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE: // a recursive query only reads; the time limit bounds it
        return SQLITE_OK;
    case SQLITE_READ:
        return LeerPermitido(*static_cast<const QString*>(pClave), p1, p2, p3, p4) ? SQLITE_OK : SQLITE_DENY;
    case SQLITE_FUNCTION: {
        const QString nombre = Texto(p2);
        return FuncionPermitida(nombre) || nombre.compare(u"like", Qt::CaseInsensitive) == 0
                       || nombre.compare(u"glob", Qt::CaseInsensitive) == 0
                   ? SQLITE_OK
                   : SQLITE_DENY;
    }
    default:
        return SQLITE_DENY;
    }
}

} // namespace

sqlite3* ManejadorSqlite(const QSqlDatabase& pDb)
{
    if (!pDb.driver() || pDb.driver()->dbmsType() != QSqlDriver::SQLite)
        return nullptr;
    const QVariant h = pDb.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(h.constData());
}

void LimitarConexionSqlite(const QSqlDatabase& pDb)
{
    sqlite3* h = ManejadorSqlite(pDb);
    if (!h)
        return;
    sqlite3_limit(h, SQLITE_LIMIT_LENGTH, kLargoMaximo);
    sqlite3_limit(h, SQLITE_LIMIT_SQL_LENGTH, kLargoMaximo);
    sqlite3_limit(h, SQLITE_LIMIT_EXPR_DEPTH, kProfundidadMaxima);
    sqlite3_limit(h, SQLITE_LIMIT_ATTACHED, 0);
}

QString NombreVistaInterna(const QString& pStClave, const QString& pStTabla)
{
    return pStClave + pStTabla.toUpper();
}

QString NuevaClaveVistas()
{
    return QStringLiteral("zv%1_").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

TAutorizadorSqlite::TAutorizadorSqlite(const QSqlDatabase& pDb, const QString& pStClave) : FHandle(ManejadorSqlite(pDb)), FStClave(pStClave)
{
    if (FHandle)
        sqlite3_set_authorizer(FHandle, &Autorizar, &FStClave);
}

TAutorizadorSqlite::~TAutorizadorSqlite()
{
    if (FHandle)
        sqlite3_set_authorizer(FHandle, nullptr, nullptr);
}

} // namespace zafiro::server
