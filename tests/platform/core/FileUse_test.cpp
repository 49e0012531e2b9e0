/*
 * Checks that a file counts as in use only when a different process holds it open for writing.
 * Holder starts that process, and its lifetime marks how long the file is held.
 */
#include "platform/core/FileUse.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using zafiro::core::FileOpenForWritingByOther;

namespace {

// Another process that opens the file with the given shell redirection and waits.
class Holder {
public:
    Holder(const QString& path, const QString& redirection)
    {
        // With ">>" the shell runs exec 3>>"$0", where $0 is the path. It prints "ready" only
        // after opening, so the wait below guarantees that the file is held. The exec before sleep
        // keeps descriptor 3 in the process that gets killed.
        FProc.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("exec 3%1\"$0\"; echo ready; exec sleep 30").arg(redirection), path});
        EXPECT_TRUE(FProc.waitForReadyRead(10000)) << "holder did not start";
    }
    // Waits for the process to end, so its descriptor is closed before the next check.
    ~Holder()
    {
        FProc.kill();
        FProc.waitForFinished(5000);
    }

private:
    QProcess FProc;
};

} // namespace

TEST(FileUse, MissingFileIsNotInUse)
{
    QTemporaryDir dir;
    EXPECT_FALSE(FileOpenForWritingByOther(dir.filePath("missing.txt")));
}

TEST(FileUse, OwnDescriptorsDoNotCount)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("own.txt"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    EXPECT_FALSE(FileOpenForWritingByOther(f.fileName()));
}

TEST(FileUse, AnotherProcessWritingOrNot)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.txt");
    {
        // The inner block closes the file before the first check.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    EXPECT_FALSE(FileOpenForWritingByOther(path));
    {
        Holder writer(path, QStringLiteral(">>"));
        EXPECT_TRUE(FileOpenForWritingByOther(path));
    }
    {
        Holder readWrite(path, QStringLiteral("<>"));
        EXPECT_TRUE(FileOpenForWritingByOther(path));
    }
    {
        Holder reader(path, QStringLiteral("<"));
        EXPECT_FALSE(FileOpenForWritingByOther(path));
    }
    EXPECT_FALSE(FileOpenForWritingByOther(path));
}
