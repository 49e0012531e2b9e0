#pragma once
// The text of a QtSql error as users should see it: the server's own message when
// there is one, else the driver's.
#include <QString>

class QSqlError;

namespace zafiro::dac {

QString SqlErrorText(const QSqlError& pError);

} // namespace zafiro::dac
