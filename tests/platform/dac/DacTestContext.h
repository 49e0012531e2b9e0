#pragma once
// One database suite, two backends: a context that hands out connections to a fresh
// SQLite file or a fresh PostgreSQL database, and the DDL that differs between them.
#include "platform/dac/DacConnection.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <string>

namespace zafiro::test {

enum class TDacBackendKind { SQLite, PG };

inline std::string BackendName(const ::testing::TestParamInfo<TDacBackendKind>& pInfo)
{
    return pInfo.param == TDacBackendKind::SQLite ? "SQLite" : "PG";
}

class TDacTestContext {
public:
    explicit TDacTestContext(TDacBackendKind pKind) : FKind(pKind)
    {
        if (pKind == TDacBackendKind::PG)
            FPg = std::make_unique<ScopedPgDatabase>();
    }

    bool IsPg() const { return FKind == TDacBackendKind::PG; }
    bool Available() const { return !IsPg() || (FPg && !FPg->Url().isEmpty()); }

    // Points pConnection at this context's database.
    void Configure(dac::TDacConnection& pConnection) const
    {
        if (IsPg()) {
            const QUrl url(FPg->Url());
            pConnection.SetDriverName(QStringLiteral("PG"));
            pConnection.Params().SetValue(QStringLiteral("Server"), url.host());
            pConnection.Params().SetValue(QStringLiteral("Port"), QString::number(url.port(5432)));
            pConnection.Params().SetValue(QStringLiteral("User_Name"), url.userName());
            pConnection.Params().SetValue(QStringLiteral("Database"), FPg->Name());
        } else {
            pConnection.SetDriverName(QStringLiteral("SQLite"));
            pConnection.Params().SetValue(QStringLiteral("Database"), FDir.filePath(QStringLiteral("test.db")));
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
    QString TempPath(const QString& pStName) const { return FDir.filePath(pStName); }

private:
    TDacBackendKind FKind;
    QTemporaryDir FDir;
    std::unique_ptr<ScopedPgDatabase> FPg;
};

class DacBackendTest : public ::testing::TestWithParam<TDacBackendKind> {
protected:
    void SetUp() override
    {
        if (GetParam() == TDacBackendKind::PG)
            ZAFIRO_REQUIRE_PG();
        Ctx = std::make_unique<TDacTestContext>(GetParam());
        ASSERT_TRUE(Ctx->Available());
        Conn = Ctx->NewConnection();
    }
    void TearDown() override
    {
        Conn.reset(); // before the database goes
        Ctx.reset();
    }

    std::unique_ptr<TDacTestContext> Ctx;
    std::unique_ptr<dac::TDacConnection> Conn;
};

#define ZAFIRO_DAC_BACKENDS(Suite)                                                                              \
    INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                                                   \
                             ::testing::Values(::zafiro::test::TDacBackendKind::SQLite,                         \
                                               ::zafiro::test::TDacBackendKind::PG),                             \
                             ::zafiro::test::BackendName)

} // namespace zafiro::test
