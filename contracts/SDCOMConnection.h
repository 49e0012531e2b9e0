#pragma once
// The suite's connection to an application server (the suite component on top of the
// platform's remote-server connection).
//
// Two sets of class identifiers, as the suite keeps them:
//   - the platform-level ServerGUID and ServerName fields (TRemoteConnection);
//   - the suite-level ones, set with SetServerGUID and SetServerName.
// For resolution a suite-level identifier that is not empty takes the place of the
// platform-level one of its kind; empty ones leave the platform-level value in force.
// As with the platform fields, changes take effect at the next Open.
//
// PublicKeyToken names the bridge server's assembly: empty, or 16 hexadecimal characters
// (kept in lower case). It is carried for the bridge, not used to resolve the class.
//
// ComputerName, Open/Connect, Close, Connected/SetConnected, Call and AppServer() are the
// platform connection's: one connection per thread, errors as ERemoteError (a
// core::Exception) carrying the server's own message. Owned through its QObject parent or
// by whoever creates it without one; destroying it closes it.
#include "platform/remote/RemoteConnection.h"

#include <QObject>
#include <QString>

namespace zafiro::suite {

class SDCOMConnection : public QObject, public remote::TRemoteConnection {
    Q_OBJECT
public:
    explicit SDCOMConnection(QObject* pParent = nullptr);
    ~SDCOMConnection() override;

    void SetServerGUID(const QString& pStGuid);
    void SetServerName(const QString& pStName);
    const QString& SuiteServerGUID() const { return FStServerGUID; }
    const QString& SuiteServerName() const { return FStServerName; }

    const QString& PublicKeyToken() const { return FStPublicKeyToken; }
    // core::EConvertError when pStToken (trimmed) is neither empty nor 16 hexadecimal
    // characters; the token in force is then kept.
    void SetPublicKeyToken(const QString& pStToken);

protected:
    TClassKey ResolutionKey() const override;

private:
    QString FStServerGUID;
    QString FStServerName;
    QString FStPublicKeyToken;
};

} // namespace zafiro::suite
