/*
 * Builds the settings paths by reading ZAFIRO_HOME anew on each call, so a changed variable takes
 * effect at once; an empty value counts as unset.
 */
#include "Settings.h"

#include <QDir>
#include <QStandardPaths>

namespace zafiro::core {

QString SettingsFolder()
{
    const QByteArray home = qgetenv("ZAFIRO_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(home));
    return QDir::cleanPath(QDir::homePath() + QStringLiteral("/.config/zafiro"));
}

QString SettingsFile(const QString& pStRelative)
{
    return SettingsFolder() + QLatin1Char('/') + pStRelative;
}

QString MainSettingsFile()
{
    return SettingsFile(QStringLiteral("zafiro.ini"));
}

} // namespace zafiro::core
