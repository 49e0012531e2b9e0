#pragma once
// Where a connection's password comes from: never from code, only from configuration.
//
// ReadPasswordFile: the first line of the file (line break removed). The file must be a
// regular file (symbolic links are followed) that neither group nor others may access,
// and at most 4 KiB; otherwise core::EDatabaseError naming the file, never its content.
// ReadPasswordEnv: the value of the environment variable; EDatabaseError when it is not
// set. Neither message ever carries the password.
#include <QString>

namespace zafiro::dac {

QString ReadPasswordFile(const QString& pStFileName);
QString ReadPasswordEnv(const QString& pStVariable);

// pStText with every occurrence of pStSecret replaced by "****" (secrets shorter than
// three characters are left alone: replacing them would garble the text).
QString HideSecret(QString pStText, const QString& pStSecret);

} // namespace zafiro::dac
