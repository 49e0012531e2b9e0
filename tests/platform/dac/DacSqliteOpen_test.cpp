#include "platform/core/Exceptions.h"
#include "platform/dac/DacConnection.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace zafiro::test {
namespace {

// Several connections opening a brand-new SQLite file at the same moment: the first one
// switches the file to WAL while the others are opening, which SQLite answers with
// "database is locked" at once instead of waiting for the busy timeout. The first round's
// threads are also the process's first users of QtSql, all at once: that used to leave
// the process unable to end (see PrepareQtSql), which the test's time limit catches.
TEST(DacSqliteOpen, ConnectionsOpeningANewFileTogetherAllSucceed)
{
    constexpr int kRounds = 25;
    constexpr int kThreads = 6;
    for (int round = 0; round < kRounds; ++round) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("nuevo.db"));
        std::atomic<int> ready{0};
        std::vector<QString> errors(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                dac::TDacConnection conn;
                conn.SetDriverName(QStringLiteral("SQLite"));
                conn.Params().SetValue(QStringLiteral("Database"), file);
                ready.fetch_add(1);
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                try {
                    conn.Open();
                    conn.ExecSQLScalar(QStringLiteral("SELECT 1"));
                } catch (const core::Exception& e) {
                    errors[size_t(t)] = e.Message();
                }
            });
        for (auto& th : threads)
            th.join();
        for (int t = 0; t < kThreads; ++t)
            ASSERT_TRUE(errors[size_t(t)].isEmpty()) << "round " << round << ": " << errors[size_t(t)].toStdString();
    }
}

} // namespace
} // namespace zafiro::test
