#pragma once
// Connection settings of a TDacConnection: an ordered list of Key=Value pairs whose keys
// compare without letter case.
//
// Keys the connection reads: Database (SQLite file or PostgreSQL database name), Server
// (alias HostName), Port, User_Name (alias UserName, User), PasswordFile (a file holding
// the password on its first line; must be a regular file with no access for group or
// others), PasswordEnv (name of an environment variable holding the password),
// BusyTimeout (SQLite, milliseconds, default 30000), ConnectTimeout (PostgreSQL,
// seconds, default 15). Without PasswordFile and PasswordEnv, PostgreSQL falls back to
// libpq's own sources (~/.pgpass, PGPASSFILE).
//
// A password itself is never accepted here: SetValue("Password", …) raises
// core::EDatabaseError, so no password can be built into code or shown with the rest.
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace zafiro::dac {

class TDacConnectionParams {
public:
    QString Value(const QString& pStKey) const; // empty when absent
    // First non-empty value among the keys given (aliases).
    QString ValueOf(std::initializer_list<const char*> pKeys) const;
    void SetValue(const QString& pStKey, const QString& pStValue);
    bool Contains(const QString& pStKey) const;
    void Remove(const QString& pStKey);
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    // Adds "Key=Value" (the platform's Params.Add form).
    void Add(const QString& pStLine);
    QStringList Keys() const;
    QString Text() const; // "Key=Value" lines; holds no secret

private:
    std::vector<std::pair<QString, QString>> FItems;
};

} // namespace zafiro::dac
