#pragma once
// Shared helpers for the tests: temporary folders, the settings folder, the
// throwaway PostgreSQL cluster of `./zafiro test`, and the source tree.
#include "platform/core/FormatSettings.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace zafiro::test {

// URL of the test PostgreSQL cluster (postgresql://user@host:port/db), empty when absent.
QString PgUrl();
// Skips the current test when no PostgreSQL cluster was started.
#define ZAFIRO_REQUIRE_PG()                                                 \
    do {                                                                    \
        if (::zafiro::test::PgUrl().isEmpty())                              \
            GTEST_SKIP() << "ZAFIRO_TEST_PG not set: PostgreSQL not started"; \
    } while (0)

QString SourceDir();  // root of the source tree
QString BinaryDir();  // root of the build tree

// Sets ZAFIRO_HOME to a fresh temporary folder for the lifetime of the object.
class ScopedSettingsHome {
public:
    ScopedSettingsHome();
    ~ScopedSettingsHome();
    QString Path() const { return FDir.path(); }
    // Writes a file below the settings folder (folders created as needed).
    void WriteFile(const QString& pStRelative, const QByteArray& pContent) const;

private:
    QTemporaryDir FDir;
    QByteArray FOld;
    bool FHadOld = false;
};

// A fresh, empty PostgreSQL database on the test cluster, dropped on destruction.
// Url() is empty (and the test should skip) when there is no cluster.
class ScopedPgDatabase {
public:
    ScopedPgDatabase();
    ~ScopedPgDatabase();
    const QString& Url() const { return FUrl; }
    const QString& Name() const { return FName; }

private:
    QString FUrl;
    QString FName;
};

// Fixed workstation settings for the duration of a test: '.' decimals, dd/mm/yyyy, '/'
// and ':'; the previous ones come back afterwards.
class TInvariantFormatTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FSavedFormat = core::FormatSettings();
        core::FormatSettings() = core::TFormatSettings::Invariant();
    }
    void TearDown() override { core::FormatSettings() = FSavedFormat; }

private:
    core::TFormatSettings FSavedFormat;
};

} // namespace zafiro::test
