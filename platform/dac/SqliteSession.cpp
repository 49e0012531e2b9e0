#include "platform/dac/SqliteSession.h"

#include "platform/core/Exceptions.h"

#include <QDeadlineTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

namespace zafiro::dac {

namespace {

bool IsBusy(const QSqlError& pError)
{
    // SQLITE_BUSY (5) and SQLITE_LOCKED (6), also as extended codes.
    bool ok = false;
    // Extended codes keep the primary code in the low byte: 261 & 0xff is 5. Text that is not a
    // number counts as not busy.
    const int code = pError.nativeErrorCode().toInt(&ok);
    return ok && ((code & 0xff) == 5 || (code & 0xff) == 6);
}

void Exec(QSqlQuery& pQuery, const QString& pStSql)
{
    if (!pQuery.exec(pStSql))
        throw core::EDatabaseError(pQuery.lastError().text());
}

} // namespace

void PrepareSqliteSession(QSqlDatabase& pDb, int pInTimeoutMs)
{
    QSqlQuery q(pDb);
    // Clamped because QDeadlineTimer reads -1 as never expiring; with 0 the switch is still tried
    // once.
    const QDeadlineTimer deadline(std::max(pInTimeoutMs, 0));
    for (;;) {
        if (q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
            q.finish();
            break;
        }
        const QSqlError error = q.lastError();
        if (!IsBusy(error) || deadline.hasExpired())
            throw core::EDatabaseError(error.text());
        QThread::msleep(10);
    }
    // SQLite keeps this setting per connection, not in the file.
    Exec(q, QStringLiteral("PRAGMA foreign_keys=ON"));
    Exec(q, QStringLiteral("PRAGMA synchronous=NORMAL"));
    q.finish();
}

} // namespace zafiro::dac
