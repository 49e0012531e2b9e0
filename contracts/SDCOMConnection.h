#pragma once
// The suite's connection to an application server (the suite component on top of the
// platform's remote-server connection).
//
// Two sets of class identifiers, as the suite keeps them:
//   - the platform-level ServerGUID and ServerName fields (TRemoteConnection);
//   - the suite-level ones, set with SetServerGUID and SetServerName.
// For resolution a suite-level identifier that is not empty takes the place of the
// platform-level one of its kind; empty ones leave the platform-level value in force.
// PublicKeyToken names the bridge server's assembly; it is carried, not used to resolve.
//
// Threads, errors and time limits as TRemoteConnection: one connection per thread.
// Owned through its QObject parent or by whoever creates it without one.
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

    QString PublicKeyToken; // 16 lowercase hexadecimal characters, or empty

protected:
    TClassKey ResolutionKey() const override;

private:
    QString FStServerGUID;
    QString FStServerName;
};

} // namespace zafiro::suite
