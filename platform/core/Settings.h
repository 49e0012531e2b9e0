#pragma once
// Where the installation keeps its settings: $ZAFIRO_HOME, else ~/.config/zafiro.
#include <QString>

namespace zafiro::core {

QString SettingsFolder();            // without trailing separator; not created
QString SettingsFile(const QString& pStRelative); // SettingsFolder() + "/" + relative
QString MainSettingsFile();          // SettingsFile("zafiro.ini")

} // namespace zafiro::core
