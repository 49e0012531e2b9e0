/*
 * Looks through /proc for another process holding the same file open for writing. Files are
 * matched by device and inode, and the access mode of each match then decides. Where some process
 * hides its descriptors and no writer was found, a write lease gives the answer instead.
 */
#include "FileUse.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zafiro::core {

namespace {

// Access mode of descriptor fd of process pid, from its fdinfo; -1 when unreadable.
int AccessMode(const QByteArray& pid, const char* fd)
{
    // The flags field is octal, hence base 8: "0100002" masked with O_ACCMODE leaves 2, which is
    // O_RDWR.
    QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(QString::fromLatin1(pid), QString::fromLatin1(fd)));
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = info.readAll();
    const int at = int(text.indexOf("flags:"));
    if (at < 0)
        return -1;
    bool ok = false;
    const int flags = text.mid(at + 6, text.indexOf('\n', at) - at - 6).trimmed().toInt(&ok, 8);
    return ok ? (flags & O_ACCMODE) : -1;
}

// Nobody else has the file open iff a write lease can be taken on it.
bool LeaseRefused(const QByteArray& path)
{
    // O_NONBLOCK keeps the open from waiting, for instance on a FIFO without a writer.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool refused = false;
    // A lease that is granted is given back at once, since it was only a probe. Only EAGAIN and
    // EBUSY count as refusal; other errors yield false.
    if (::fcntl(fd, F_SETLEASE, F_WRLCK) == 0)
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    else
        refused = (errno == EAGAIN || errno == EBUSY);
    ::close(fd);
    return refused;
}

} // namespace

bool FileOpenForWritingByOther(const QString& pStFileName)
{
    const QFileInfo fi(pStFileName);
    if (!fi.exists() || fi.isDir())
        return false;
    const QByteArray target = QFile::encodeName(fi.canonicalFilePath());
    struct stat targetStat{};
    if (::stat(target.constData(), &targetStat) != 0)
        return false;

    const QByteArray self = QByteArray::number(qint64(::getpid()));
    bool uninspectable = false;
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return LeaseRefused(target);
    while (dirent* p = ::readdir(proc)) {
        if (p->d_name[0] < '0' || p->d_name[0] > '9')
            continue;
        const QByteArray pid(p->d_name);
        if (pid == self)
            continue;
        const QByteArray fdDir = "/proc/" + pid + "/fd";
        DIR* fds = ::opendir(fdDir.constData());
        if (!fds) {
            // Only a permission error calls for the lease later; a process that ended during the
            // scan is just skipped.
            if (errno == EACCES)
                uninspectable = true;
            continue;
        }
        bool found = false;
        while (dirent* f = ::readdir(fds)) {
            if (f->d_name[0] == '.')
                continue;
            const QByteArray link = fdDir + '/' + f->d_name;
            struct stat st{};
            // stat() follows the descriptor's link to the open file itself, which also
            // catches a file opened under another path (hard link, bind mount).
            if (::stat(link.constData(), &st) != 0 || st.st_dev != targetStat.st_dev || st.st_ino != targetStat.st_ino)
                continue;
            // Readers, and descriptors whose mode is unreadable (-1), do not count, so the search
            // goes on.
            const int mode = AccessMode(pid, f->d_name);
            if (mode == O_WRONLY || mode == O_RDWR) {
                found = true;
                break;
            }
        }
        ::closedir(fds);
        if (found) {
            ::closedir(proc);
            return true;
        }
    }
    ::closedir(proc);
    // The lease is asked for only when needed, because plain readers make it fail too.
    return uninspectable && LeaseRefused(target);
}

} // namespace zafiro::core
