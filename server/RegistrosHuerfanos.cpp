#include "server/RegistrosHuerfanos.h"

#include "platform/core/DateTime.h"
#include "platform/core/Exceptions.h"
#include "server/ServerDb.h"
#include "server/ServerLog.h"

#include <QSqlError>
#include <QSqlQuery>

namespace zafiro::server {

int LimpiarRegistrosHuerfanos(QSqlDatabase& pDb, const TParametrosLiquidacion& pParams, double pDoMinutos)
{
    QSqlQuery q(pDb);
    q.prepare(QStringLiteral("DELETE FROM GN_RGPRO WHERE COD_EMPR = ? AND COD_USUA = ? AND COD_PROG = ? AND RMT_IPRO <> ?"
                             " AND FEC_RGPR < ?"));
    q.addBindValue(int(pParams.SmCodEmpr));
    q.addBindValue(pParams.StCodUsua);
    q.addBindValue(pParams.StCodProg);
    q.addBindValue(pParams.InSessionID);
    q.addBindValue(DateValue(pDb, core::TDateTime(double(core::Now()) - pDoMinutos / 1440.0)));
    if (!q.exec())
        throw core::EDatabaseError(QStringLiteral("Error LimpiarRegistrosHuerfanos: ") + q.lastError().text());
    const int borrados = q.numRowsAffected();
    if (borrados > 0)
        qCInfo(lcServer).noquote() << "Session" << pParams.InSessionID << "removed" << borrados
                                   << "progress rows of interrupted runs of" << pParams.StCodUsua;
    return borrados;
}

} // namespace zafiro::server
