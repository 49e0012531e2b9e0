/*
 * Fetches a password from a file or an environment variable at run time, and masks a secret inside
 * text meant for display. The file reader opens first and then tests type, permissions and size on
 * that one descriptor, closing it on each refusal before it raises core::EDatabaseError.
 */
#include "platform/dac/DacPassword.h"

#include "platform/core/Exceptions.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zafiro::dac {

namespace {
constexpr qint64 kMaxPasswordFile = 4096;
}

QString ReadPasswordFile(const QString& pStFileName)
{
    if (pStFileName.trimmed().isEmpty())
        throw core::EDatabaseError(QStringLiteral("No se indicó el archivo de contraseña"));
    const QByteArray path = QFile::encodeName(pStFileName);
    // Checked on the opened descriptor, so that the file cannot be swapped between
    // the check and the read.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw core::EDatabaseError(QStringLiteral("No se pudo abrir el archivo de contraseña %1: %2")
                                       .arg(pStFileName, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw core::EDatabaseError(QStringLiteral("El archivo de contraseña %1 no es un archivo regular").arg(pStFileName));
    }
    // Any group or other bit refuses the file: 0640 & 077 leaves 040, while 0600 and 0400 leave 0.
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        throw core::EDatabaseError(
            QStringLiteral("El archivo de contraseña %1 es accesible por otros usuarios (permisos %2); debe tener permisos 0600")
                .arg(pStFileName)
                .arg(st.st_mode & 0777, 4, 8, QLatin1Char('0')));
    }
    if (st.st_size > kMaxPasswordFile) {
        ::close(fd);
        throw core::EDatabaseError(QStringLiteral("El archivo de contraseña %1 es demasiado grande").arg(pStFileName));
    }
    QFile file;
    // Once this open succeeds, QFile owns the descriptor and closes it on every exit below; until
    // then it must be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw core::EDatabaseError(QStringLiteral("No se pudo leer el archivo de contraseña %1").arg(pStFileName));
    }
    QByteArray content = file.read(kMaxPasswordFile);
    const int eol = content.indexOf('\n');
    if (eol >= 0)
        content.truncate(eol);
    // A file with CRLF line ends still has "\r" after the cut at "\n": "abc\r\n" becomes "abc\r",
    // then "abc".
    if (content.endsWith('\r'))
        content.chop(1);
    // A blank first line also ends here, even when later lines hold text.
    if (content.isEmpty())
        throw core::EDatabaseError(QStringLiteral("El archivo de contraseña %1 está vacío").arg(pStFileName));
    return QString::fromUtf8(content);
}

QString ReadPasswordEnv(const QString& pStVariable)
{
    const QString name = pStVariable.trimmed();
    // Only an unset variable is refused; one that is set but empty yields an empty password.
    if (name.isEmpty() || !qEnvironmentVariableIsSet(name.toLocal8Bit().constData()))
        throw core::EDatabaseError(QStringLiteral("La variable de entorno %1 de la contraseña no está definida").arg(name));
    return qEnvironmentVariable(name.toLocal8Bit().constData());
}

QString HideSecret(QString pStText, const QString& pStSecret)
{
    if (pStSecret.size() >= 3)
        pStText.replace(pStSecret, QStringLiteral("****"));
    return pStText;
}

} // namespace zafiro::dac
