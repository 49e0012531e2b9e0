#include "SDCOMConnection.h"

#include "platform/core/Exceptions.h"

namespace zafiro::suite {

namespace {
constexpr int kTokenLength = 16;
}

SDCOMConnection::SDCOMConnection(QObject* pParent) : QObject(pParent) {}

SDCOMConnection::~SDCOMConnection() = default;

void SDCOMConnection::SetServerGUID(const QString& pStGuid)
{
    FStServerGUID = pStGuid.trimmed();
}

void SDCOMConnection::SetServerName(const QString& pStName)
{
    FStServerName = pStName.trimmed();
}

void SDCOMConnection::SetPublicKeyToken(const QString& pStToken)
{
    const QString token = pStToken.trimmed().toLower();
    bool valid = token.isEmpty() || token.size() == kTokenLength;
    for (QChar c : token)
        valid = valid && ((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'));
    if (!valid)
        throw core::EConvertError(
            QStringLiteral("El token de clave pública \"%1\" no es válido: se esperan %2 caracteres hexadecimales.")
                .arg(pStToken)
                .arg(kTokenLength));
    FStPublicKeyToken = token;
}

remote::TRemoteConnection::TClassKey SDCOMConnection::ResolutionKey() const
{
    return {FStServerGUID.isEmpty() ? ServerGUID : FStServerGUID,
            FStServerName.isEmpty() ? ServerName : FStServerName};
}

} // namespace zafiro::suite
