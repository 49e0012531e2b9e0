#pragma once
// Where a server class lives: in this process, behind a registered session factory, or
// at one or more TCP addresses.
//
// Text forms (letter case of "inproc" and "tcp" ignored):
//   inproc                     the in-process server; the computer name is not used
//   tcp://host:port            that host (name, IPv4, or IPv6 in brackets)
//   tcp://{computer}:port      the connection's computer name, 127.0.0.1 when it is empty
//   tcp://:port                same as {computer}
//   tcp://a:7411, tcp://b:7411 several servers of one office, on one database: each new
//                              connection takes the next in turn (AddressRotation.h);
//                              commas or semicolons separate them, "inproc" never is one
#include "ServerSession.h"

#include <QString>
#include <vector>

namespace zafiro::remote {

struct TTcpAddress {
    QString Host;
    quint16 Port = 0;

    QString ToString() const; // "host:port", IPv6 in brackets
    bool operator==(const TTcpAddress&) const = default;
};

struct TRemoteEndpoint {
    enum class TKind { InProcess, Tcp };

    TKind Kind = TKind::InProcess;
    QString Host;           // Tcp: the first address, or the one a connection used
    quint16 Port = 0;       // Tcp
    std::vector<TTcpAddress> Addresses; // Tcp: every address, in the order written
    QString ProgId;         // the class it was resolved for
    TSessionFactory Factory; // InProcess

    // ERemoteError with the offending text when it is none of the forms above.
    static TRemoteEndpoint Parse(const QString& pStText, const QString& pStComputerName);
    // "inproc", "tcp://host:port", or the addresses as "tcp://a:1, tcp://b:2".
    QString ToString() const;
    // The same endpoint at the one address pAddress.
    TRemoteEndpoint At(const TTcpAddress& pAddress) const;
};

} // namespace zafiro::remote
