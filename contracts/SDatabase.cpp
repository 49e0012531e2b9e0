/*
 * Fills a closed connection's driver name and parameters from one section of an ini file. The
 * driver is settled first, because it decides whether the Database value is a file path. A table
 * then maps each settings key to its connection parameter, and the keys found are trimmed,
 * resolved where they are paths, and copied.
 */
#include "contracts/SDatabase.h"

#include "platform/core/Exceptions.h"

#include <QDir>
#include <QFileInfo>

namespace zafiro::suite {

namespace {

// Resolves against the ini file's folder, not the working directory: for /etc/app/db.ini,
// data/x.db becomes /etc/app/data/x.db. An empty value passes unchanged, as joining it would name
// the folder itself.
QString FromSettingsFolder(const core::TIniFile& pIni, const QString& pStPath)
{
    if (pStPath.isEmpty() || pStPath == QLatin1String(":memory:") || QDir::isAbsolutePath(pStPath))
        return pStPath;
    return QFileInfo(pIni.FileName()).absoluteDir().filePath(pStPath);
}

} // namespace

SDatabase::SDatabase(QObject* pOwner) : TDacConnection(pOwner) {}

void SDatabase::LoadFromSettings(const core::TIniFile& pIni, const QString& pStSection)
{
    if (Connected())
        throw core::EDatabaseError(QStringLiteral("No se pueden cambiar los parámetros de una conexión abierta"));
    // Checked before the first change, so a refused section leaves the connection as it was.
    if (pIni.ValueExists(pStSection, QStringLiteral("Password")))
        throw core::EDatabaseError(QStringLiteral(
            "La sección [%1] de %2 no debe contener la contraseña: use PasswordFile o PasswordEnv")
                                       .arg(pStSection, pIni.FileName()));
    const QString driver = pIni.ReadString(pStSection, QStringLiteral("Driver"), QString()).trimmed();
    if (!driver.isEmpty())
        SetDriverName(driver);
    // Asked of the connection, not of the setting, so it also holds when Driver is absent.
    const bool sqlite = BackendDriver().compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0;
    struct Key {
        const char* Setting;
        const char* Param;
        bool Path;
    };
    const Key keys[] = {
        {"Database", "Database", sqlite}, {"Server", "Server", false},          {"Port", "Port", false},
        {"User", "User_Name", false},     {"PasswordFile", "PasswordFile", true}, {"PasswordEnv", "PasswordEnv", false},
    };
    for (const Key& k : keys) {
        const QString name = QString::fromLatin1(k.Setting);
        if (!pIni.ValueExists(pStSection, name))
            continue;
        QString value = pIni.ReadString(pStSection, name, QString()).trimmed();
        if (k.Path)
            value = FromSettingsFolder(pIni, value);
        Params().SetValue(QString::fromLatin1(k.Param), value);
    }
}

} // namespace zafiro::suite
