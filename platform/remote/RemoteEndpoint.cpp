#include "RemoteEndpoint.h"

#include "RemoteError.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

namespace zafiro::remote {

namespace {

QString Bracketed(const QString& pStHost)
{
    return QHostAddress(pStHost).protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + pStHost + QLatin1Char(']')
                                                                             : pStHost;
}

} // namespace

QString TTcpAddress::ToString() const
{
    return QStringLiteral("%1:%2").arg(Bracketed(Host)).arg(Port);
}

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
    const QString computer = pStComputerName.trimmed().isEmpty() ? QStringLiteral("127.0.0.1") : pStComputerName.trimmed();
    // Bracket an IPv6 computer name so that it reads as one host.
    const QString host = Bracketed(computer);
    static const QRegularExpression separators(QStringLiteral("[,;]"));
    for (const QString& part : text.split(separators)) {
        QString one = part.trimmed();
        if (!one.startsWith(u"tcp://", Qt::CaseInsensitive))
            throw invalid();
        QString rest = one.mid(6);
        if (rest.startsWith(u':'))
            rest.prepend(host);
        rest.replace(QStringLiteral("{computer}"), host, Qt::CaseInsensitive);
        const QUrl url(QStringLiteral("tcp://") + rest, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty() || url.port() <= 0 || !url.path().isEmpty() || url.hasQuery()
            || url.hasFragment() || !url.userInfo().isEmpty())
            throw invalid();
        const TTcpAddress address{url.host(), quint16(url.port())};
        // The same server written twice would take two turns of the rotation.
        if (std::find(e.Addresses.begin(), e.Addresses.end(), address) == e.Addresses.end())
            e.Addresses.push_back(address);
    }
    e.Kind = TKind::Tcp;
    e.Host = e.Addresses.front().Host;
    e.Port = e.Addresses.front().Port;
    return e;
}

QString TRemoteEndpoint::ToString() const
{
    if (Kind == TKind::InProcess)
        return QStringLiteral("inproc");
    if (Addresses.size() <= 1)
        return QStringLiteral("tcp://") + TTcpAddress{Host, Port}.ToString();
    QStringList texts;
    for (const TTcpAddress& a : Addresses)
        texts << QStringLiteral("tcp://") + a.ToString();
    return texts.join(QStringLiteral(", "));
}

TRemoteEndpoint TRemoteEndpoint::At(const TTcpAddress& pAddress) const
{
    TRemoteEndpoint e = *this;
    e.Kind = TKind::Tcp;
    e.Host = pAddress.Host;
    e.Port = pAddress.Port;
    e.Addresses = {pAddress};
    return e;
}

} // namespace zafiro::remote
