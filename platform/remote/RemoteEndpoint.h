#pragma once
// Where a server class lives: in this process, behind a registered session factory, or
// at a TCP address.
//
// Text forms (letter case of "inproc" and "tcp" ignored):
//   inproc                     the in-process server; the computer name is not used
//   tcp://host:port            that host (name, IPv4, or IPv6 in brackets)
//   tcp://{computer}:port      the connection's computer name, 127.0.0.1 when it is empty
//   tcp://:port                same as {computer}
#include "ServerSession.h"

#include <QString>

namespace zafiro::remote {

struct TRemoteEndpoint {
    enum class TKind { InProcess, Tcp };

    TKind Kind = TKind::InProcess;
    QString Host;           // Tcp
    quint16 Port = 0;       // Tcp
    QString ProgId;         // the class it was resolved for
    TSessionFactory Factory; // InProcess

    // ERemoteError with the offending text when it is none of the forms above.
    static TRemoteEndpoint Parse(const QString& pStText, const QString& pStComputerName);
    QString ToString() const; // "inproc" or "tcp://host:port"
};

} // namespace zafiro::remote
