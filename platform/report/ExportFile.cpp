#include "platform/report/ExportFile_p.h"

#include "platform/core/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zafiro::report::detail {

namespace {

constexpr qsizetype kLargoCola = 1024;
constexpr qsizetype kLargoBufer = 1 << 16;

// Flushes the folder's entry of a renamed file, so that the new name survives a crash.
void SincronizarCarpeta(const QString& pStCarpeta)
{
    const int fd = ::open(QFile::encodeName(pStCarpeta).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

QString MotivoDelSistema(int pInErrno)
{
    switch (pInErrno) {
    case ENOSPC:
        return QStringLiteral("no queda espacio en el disco");
    case EDQUOT:
        return QStringLiteral("se agotó la cuota de disco del usuario");
    case EFBIG:
        return QStringLiteral("el archivo supera el tamaño que el sistema permite");
    case EACCES:
    case EPERM:
        return QStringLiteral("no hay permiso para escribir en la carpeta");
    case EROFS:
        return QStringLiteral("el disco es de solo lectura");
    case ENOENT:
        return QStringLiteral("la carpeta no existe");
    case ENOTDIR:
        return QStringLiteral("la ruta no es una carpeta");
    case EISDIR:
        return QStringLiteral("hay una carpeta con ese nombre");
    case EIO:
        return QStringLiteral("error de lectura o escritura del disco");
    default:
        return QStringLiteral("error del sistema %1 (%2)").arg(pInErrno).arg(QString::fromLocal8Bit(std::strerror(pInErrno)));
    }
}

int ProbarEscritura(const QString& pStCarpeta)
{
    QByteArray ruta = QFile::encodeName(QDir(pStCarpeta).filePath(QStringLiteral(".zafiro-prueba.XXXXXX")));
    const int fd = ::mkostemp(ruta.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    errno = 0;
    if (::write(fd, "ok\n", 3) != 3 || ::fsync(fd) != 0)
        error = errno != 0 ? errno : ENOSPC;
    ::close(fd);
    ::unlink(ruta.constData());
    return error;
}

TSalidaArchivo::TSalidaArchivo(int pInFd) : FInFd(pInFd)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 TSalidaArchivo::writeData(const char* pData, qint64 pInLargo)
{
    if (FInErrno != 0)
        return -1;
    FBufer.append(pData, pInLargo);
    if (FBufer.size() >= kLargoBufer && !Vaciar())
        return -1;
    FInEscritos += pInLargo;
    FCola.append(pData + std::max<qint64>(0, pInLargo - kLargoCola), int(std::min<qint64>(pInLargo, kLargoCola)));
    if (FCola.size() > kLargoCola)
        FCola.remove(0, FCola.size() - kLargoCola);
    return pInLargo;
}

bool TSalidaArchivo::Vaciar()
{
    qsizetype hecho = 0;
    while (FInErrno == 0 && hecho < FBufer.size()) {
        const ssize_t n = ::write(FInFd, FBufer.constData() + hecho, size_t(FBufer.size() - hecho));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            FInErrno = n < 0 ? errno : ENOSPC;
            setErrorString(MotivoDelSistema(FInErrno));
        } else {
            hecho += n;
        }
    }
    FBufer.clear();
    return FInErrno == 0;
}

TArchivoExportado::TArchivoExportado(const QString& pStDestino) : FStDestino(pStDestino)
{
    const QFileInfo destino(pStDestino);
    if (destino.isDir())
        Fallar(MotivoDelSistema(EISDIR));
    FTemporal = QFile::encodeName(destino.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(destino.fileName())));
    FInFd = ::mkostemp(FTemporal.data(), O_CLOEXEC);
    if (FInFd < 0) {
        const int error = errno;
        FTemporal.clear();
        Fallar(MotivoDelSistema(error));
    }
    // A temporary file is private to its owner; the export is an ordinary document.
    ::fchmod(FInFd, S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
    FSalida = std::make_unique<TSalidaArchivo>(FInFd);
}

TArchivoExportado::~TArchivoExportado()
{
    Descartar();
}

void TArchivoExportado::Descartar()
{
    FSalida.reset();
    if (FInFd >= 0)
        ::close(FInFd);
    FInFd = -1;
    if (!FTemporal.isEmpty())
        ::unlink(FTemporal.constData());
    FTemporal.clear();
}

void TArchivoExportado::Confirmar(const std::function<QString(qint64, const QByteArray&)>& pVerificar)
{
    FSalida->Vaciar();
    if (FSalida->Errno() != 0)
        Fallar(MotivoDelSistema(FSalida->Errno()));
    if (pVerificar)
        if (const QString motivo = pVerificar(FSalida->Escritos(), FSalida->Cola()); !motivo.isEmpty())
            Fallar(motivo);
    // Space is often claimed only when the data reach the disk: a full disk may show here.
    if (::fsync(FInFd) != 0)
        Fallar(MotivoDelSistema(errno));
    struct stat datos {};
    if (::fstat(FInFd, &datos) != 0 || qint64(datos.st_size) != FSalida->Escritos())
        Fallar(QStringLiteral("el archivo quedó incompleto en el disco"));
    FSalida.reset();
    const int fd = FInFd;
    FInFd = -1;
    if (::close(fd) != 0)
        Fallar(MotivoDelSistema(errno));
    // rename() replaces the target in one step: a reader sees the old file or the new one.
    if (::rename(FTemporal.constData(), QFile::encodeName(QFileInfo(FStDestino).absoluteFilePath()).constData()) != 0)
        Fallar(MotivoDelSistema(errno));
    FTemporal.clear();
    SincronizarCarpeta(QFileInfo(FStDestino).absolutePath());
}

void TArchivoExportado::Fallar(const QString& pStMotivo) const
{
    throw core::EInOutError(QStringLiteral("No se pudo escribir el archivo \"%1\": %2.").arg(FStDestino, pStMotivo));
}

} // namespace zafiro::report::detail
