/*
 * Turns endpoint text into a kind, host and port, and back again. Parse expands the short forms
 * into a full tcp URL, lets QUrl split and check it, and refuses any part beyond host and port.
 * ToString restores the brackets that QUrl::host() leaves off an IPv6 address.
 */
#include "RemoteEndpoint.h"

#include "RemoteError.h"

#include <QHostAddress>
#include <QUrl>

namespace zafiro::remote {

TRemoteEndpoint TRemoteEndpoint::Parse(const QString& pStText, const QString& pStComputerName)
{
    const QString text = pStText.trimmed();
    auto invalid = [&] {
        return ERemoteError(QStringLiteral("Dirección de servidor remoto no válida: \"%1\" (se espera inproc o tcp://servidor:puerto).")
                                .arg(pStText));
    };
    TRemoteEndpoint e;
    if (text.compare(u"inproc", Qt::CaseInsensitive) == 0) {
        e.Kind = TKind::InProcess;
        return e;
    }
    if (!text.startsWith(u"tcp://", Qt::CaseInsensitive))
        throw invalid();
    const QString computer = pStComputerName.trimmed().isEmpty() ? QStringLiteral("127.0.0.1") : pStComputerName.trimmed();
    QString rest = text.mid(6);
    // Bracket an IPv6 computer name so that it reads as one host.
    const QString host = QHostAddress(computer).protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + computer + QLatin1Char(']')
                             : computer;
    if (rest.startsWith(u':'))
        rest.prepend(host);
    rest.replace(QStringLiteral("{computer}"), host, Qt::CaseInsensitive);
    const QUrl url(QStringLiteral("tcp://") + rest, QUrl::StrictMode);
    // port() is -1 when the text names none, so a missing port fails together with port 0. Even a
    // trailing slash is refused, since it makes the path non-empty.
    if (!url.isValid() || url.host().isEmpty() || url.port() <= 0 || !url.path().isEmpty() || url.hasQuery()
        || url.hasFragment() || !url.userInfo().isEmpty())
        throw invalid();
    e.Kind = TKind::Tcp;
    e.Host = url.host();
    e.Port = quint16(url.port());
    return e;
}

QString TRemoteEndpoint::ToString() const
{
    if (Kind == TKind::InProcess)
        return QStringLiteral("inproc");
    const bool v6 = QHostAddress(Host).protocol() == QAbstractSocket::IPv6Protocol;
    return QStringLiteral("tcp://%1:%2").arg(v6 ? QLatin1Char('[') + Host + QLatin1Char(']') : Host).arg(Port);
}

} // namespace zafiro::remote
