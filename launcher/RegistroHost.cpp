#include "launcher/RegistroHost.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr qint64 kMaxBytesRegistro = 16 * 1024 * 1024;

// Written from any thread: worker threads' connections and the in-process server log too.
struct TRegistro {
    QMutex Mutex;
    QFile Archivo;
};

TRegistro& Registro()
{
    static TRegistro r;
    return r;
}

const char* Nivel(QtMsgType pTipo)
{
    switch (pTipo) {
    case QtDebugMsg: return "depuracion";
    case QtInfoMsg: return "info";
    case QtWarningMsg: return "aviso";
    case QtCriticalMsg: return "error";
    case QtFatalMsg: return "fatal";
    }
    return "?";
}

void Escribir(QtMsgType pTipo, const QMessageLogContext& pContexto, const QString& pStTexto)
{
    const QByteArray linea = QStringLiteral("%1 %2 %3: %4\n")
                                 .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs), QLatin1String(Nivel(pTipo)),
                                      QLatin1String(pContexto.category ? pContexto.category : "default"), pStTexto)
                                 .toUtf8();
    TRegistro& r = Registro();
    {
        QMutexLocker bloqueo(&r.Mutex);
        r.Archivo.write(linea);
        r.Archivo.flush();
    }
    if (pTipo == QtFatalMsg) {
        std::fputs(linea.constData(), stderr);
        std::fflush(stderr);
    }
}

} // namespace

bool DesviarRegistroHost(const QString& pStArchivo)
{
    const QFileInfo info(pStArchivo);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    if (info.size() > kMaxBytesRegistro) {
        QFile::remove(pStArchivo + QStringLiteral(".1"));
        QFile::rename(pStArchivo, pStArchivo + QStringLiteral(".1"));
    }
    const int fd = ::open(QFile::encodeName(pStArchivo).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    TRegistro& r = Registro();
    if (!r.Archivo.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    qInstallMessageHandler(&Escribir);
    return true;
}
