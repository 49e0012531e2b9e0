#pragma once
// The resident memory of a process as /proc reports it, for tests that bound a server's.
#include <QByteArray>
#include <QFile>

namespace zafiro::test {

// Resident kilobytes of a process ("VmRSS:" or the peak, "VmHWM:"); 0 when unreadable.
inline qint64 MemoriaKb(qint64 pInPid, const char* pChCampo)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pInPid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& linea : f.readAll().split('\n'))
        if (linea.startsWith(pChCampo))
            return linea.mid(qstrlen(pChCampo) + 1).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Whether a bound on resident memory means anything in this build: under the sanitizers
// (./zafiro test --sanitize) most of it is their own shadow memory and quarantine.
inline bool MemoriaAcotable()
{
    return !qEnvironmentVariableIsSet("ZAFIRO_SANITIZE");
}

} // namespace zafiro::test
