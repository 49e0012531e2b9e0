#include "SDCOMConnection.h"

namespace zafiro::suite {

SDCOMConnection::SDCOMConnection(QObject* pParent) : QObject(pParent) {}

SDCOMConnection::~SDCOMConnection() = default;

void SDCOMConnection::SetServerGUID(const QString& pStGuid)
{
    FStServerGUID = pStGuid;
}

void SDCOMConnection::SetServerName(const QString& pStName)
{
    FStServerName = pStName;
}

remote::TRemoteConnection::TClassKey SDCOMConnection::ResolutionKey() const
{
    return {FStServerGUID.isEmpty() ? ServerGUID : FStServerGUID,
            FStServerName.isEmpty() ? ServerName : FStServerName};
}

} // namespace zafiro::suite
