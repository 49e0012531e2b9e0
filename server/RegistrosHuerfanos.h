#pragma once
// The progress rows that interrupted runs leave behind. A run deletes its session's row
// at its end; when the server or the workstation dies first, the row stays. The next
// batch of the same user, company and program deletes such rows: those of other sessions
// that nothing has updated for pDoMinutos (a live run updates its row after every
// employee, so a row that old belongs to nobody). A row without its moment (not one of
// this server's) is left alone.
#include "server/Liquidacion.h"

#include <QSqlDatabase>

namespace zafiro::server {

// The rows deleted. Throws core::EDatabaseError.
int LimpiarRegistrosHuerfanos(QSqlDatabase& pDb, const TParametrosLiquidacion& pParams, double pDoMinutos);

} // namespace zafiro::server
