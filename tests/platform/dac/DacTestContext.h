#pragma once
// The dac suites on both backends: a test database (tests/support/TestDatabase.h) that
// hands out connections of the access library, and the DDL that differs between them.
#include "platform/dac/DacConnection.h"
#include "tests/support/TestDatabase.h"

#include <memory>

namespace zafiro::test {

class TDacTestContext : public TTestDatabase {
public:
    using TTestDatabase::TTestDatabase;

    // Points pConnection at this context's database.
    void Configure(dac::TDacConnection& pConnection) const
    {
        if (IsPg()) {
            const QUrl url = PgUrl();
            pConnection.SetDriverName(QStringLiteral("PG"));
            pConnection.Params().SetValue(QStringLiteral("Server"), url.host());
            pConnection.Params().SetValue(QStringLiteral("Port"), QString::number(url.port(5432)));
            pConnection.Params().SetValue(QStringLiteral("User_Name"), url.userName());
            pConnection.Params().SetValue(QStringLiteral("Database"), PgName());
        } else {
            pConnection.SetDriverName(QStringLiteral("SQLite"));
            pConnection.Params().SetValue(QStringLiteral("Database"), SqliteFile());
        }
    }

    std::unique_ptr<dac::TDacConnection> NewConnection() const
    {
        auto c = std::make_unique<dac::TDacConnection>();
        Configure(*c);
        return c;
    }

    // A key that the database numbers itself.
    QString GeneratedKey() const
    {
        return IsPg() ? QStringLiteral("SERIAL PRIMARY KEY") : QStringLiteral("INTEGER PRIMARY KEY");
    }
};

class DacBackendTest : public TOnEveryBackend<TDacTestContext> {
protected:
    void Prepare() override
    {
        Conn = FBase->NewConnection();
    }
    void TearDown() override
    {
        Conn.reset(); // before the database goes
        FBase.reset();
    }

    std::unique_ptr<dac::TDacConnection> Conn;
};

} // namespace zafiro::test
