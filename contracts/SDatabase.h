#pragma once
// The suite's database connection component: a connection of the database access
// library with the suite's own switches, which the suite keeps and the module reads.
//
// LoadFromSettings reads a section of a settings file:
//   Driver=SQLite|PG   Database=<SQLite file, or PostgreSQL database>   Server=<host>
//   Port=<n>   User=<name>   PasswordFile=<file, mode 0600>   PasswordEnv=<variable>
// Relative SQLite files and password files are taken from the settings file's folder.
// Keys that are absent leave the current value. The connection must be closed.
// No password is ever read from the settings file itself.
#include "platform/core/IniFile.h"
#include "platform/dac/DacConnection.h"

namespace zafiro::suite {

class SDatabase : public dac::TDacConnection {
    Q_OBJECT
public:
    explicit SDatabase(QObject* pOwner = nullptr);

    bool STransac() const { return FBoSTransac; }
    void SetSTransac(bool pBoValue) { FBoSTransac = pBoValue; }
    int SIsolationLevel() const { return FInSIsolationLevel; }
    void SetSIsolationLevel(int pInValue) { FInSIsolationLevel = pInValue; }

    // core::EDatabaseError when connected or when the section sets a Password key.
    void LoadFromSettings(const core::TIniFile& pIni, const QString& pStSection);

private:
    bool FBoSTransac = false;
    int FInSIsolationLevel = 0;
};

} // namespace zafiro::suite
