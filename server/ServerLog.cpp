/*
 * Defines the server's logging category and turns a level name from the settings into Qt filter
 * rules. The rules match categories beginning with "zafiro.", so one call sets them together.
 */
#include "server/ServerLog.h"

#include "platform/core/Exceptions.h"

namespace zafiro::server {

Q_LOGGING_CATEGORY(lcServer, "zafiro.server", QtInfoMsg)

void SetLogLevel(const QString& pStLevel)
{
    const QString l = pStLevel.trimmed().toLower();
    QString rules;
    if (l == QStringLiteral("error"))
        rules = QStringLiteral("zafiro.*.debug=false\nzafiro.*.info=false\nzafiro.*.warning=false");
    else if (l == QStringLiteral("aviso") || l == QStringLiteral("warning"))
        rules = QStringLiteral("zafiro.*.debug=false\nzafiro.*.info=false\nzafiro.*.warning=true");
    else if (l == QStringLiteral("info"))
        rules = QStringLiteral("zafiro.*.debug=false\nzafiro.*.info=true\nzafiro.*.warning=true");
    else if (l == QStringLiteral("depuracion") || l == QStringLiteral("debug"))
        rules = QStringLiteral("zafiro.*.debug=true\nzafiro.*.info=true\nzafiro.*.warning=true");
    else
        throw core::Exception(QStringLiteral("Nivel de registro desconocido: \"%1\" (use error, aviso, info o depuracion).").arg(pStLevel));
    // This replaces the rules set by an earlier call, which is why the branches spell out debug,
    // info and warning each time. Critical messages are left untouched, even at "error".
    QLoggingCategory::setFilterRules(rules);
}

} // namespace zafiro::server
