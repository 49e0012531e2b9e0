#include "platform/core/Exceptions.h"
#include "platform/dac/DacConnection.h"
#include "platform/dac/DacPassword.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using zafiro::core::EDatabaseError;
using namespace zafiro::dac;

const QString kSecret = QStringLiteral("S3cr3t-Pa55word");

QString WriteFile(const QTemporaryDir& pDir, const QString& pStName, const QByteArray& pContent, mode_t pMode)
{
    const QString path = pDir.filePath(pStName);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pContent);
    f.close();
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), pMode), 0);
    return path;
}

TEST(PasswordFile, ReadsTheFirstLineOfAPrivateFile)
{
    QTemporaryDir dir;
    EXPECT_EQ(ReadPasswordFile(WriteFile(dir, "pw", kSecret.toUtf8() + "\r\nsecond line\n", 0600)), kSecret);
    EXPECT_EQ(ReadPasswordFile(WriteFile(dir, "pw2", "with spaces ", 0400)), QStringLiteral("with spaces "));
}

TEST(PasswordFile, RefusesUnsafeOrUnusableFilesWithoutShowingTheContent)
{
    QTemporaryDir dir;
    struct {
        QString Path;
        const char* Message;
    } cases[] = {
        {WriteFile(dir, "group", kSecret.toUtf8(), 0640), "accesible por otros"},
        {WriteFile(dir, "world", kSecret.toUtf8(), 0604), "accesible por otros"},
        {WriteFile(dir, "empty", "", 0600), "vacío"},
        {WriteFile(dir, "big", QByteArray(5000, 'x'), 0600), "demasiado grande"},
        {dir.path(), "no es un archivo regular"},
        {dir.filePath("missing"), "No se pudo abrir"},
    };
    for (const auto& c : cases) {
        try {
            ReadPasswordFile(c.Path);
            ADD_FAILURE() << "accepted " << c.Path.toStdString();
        } catch (const EDatabaseError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Message))) << e.what();
            EXPECT_FALSE(e.Message().contains(kSecret)) << e.what();
        }
    }
}

TEST(PasswordEnv, ReadsTheNamedVariableOrSaysItIsMissing)
{
    qputenv("ZAFIRO_DAC_TEST_PW", kSecret.toUtf8());
    EXPECT_EQ(ReadPasswordEnv(QStringLiteral("ZAFIRO_DAC_TEST_PW")), kSecret);
    qunsetenv("ZAFIRO_DAC_TEST_PW");
    EXPECT_THROW(ReadPasswordEnv(QStringLiteral("ZAFIRO_DAC_TEST_PW")), EDatabaseError);
}

TEST(ConnectionParams, NeverHoldAPassword)
{
    TDacConnectionParams params;
    EXPECT_THROW(params.SetValue(QStringLiteral("password"), kSecret), EDatabaseError);
    EXPECT_THROW(params.Add(QStringLiteral("Password=") + kSecret), EDatabaseError);
    params.Add(QStringLiteral("Server=db1"));
    params.SetValue(QStringLiteral("SERVER"), QStringLiteral("db2"));
    EXPECT_EQ(params.Count(), 1);
    EXPECT_EQ(params.Value(QStringLiteral("server")), QStringLiteral("db2"));
    EXPECT_FALSE(params.Text().contains(kSecret));
}

TEST(ConnectionParams, AWorldReadablePasswordFileStopsTheConnect)
{
    QTemporaryDir dir;
    TDacConnection conn;
    conn.Params().SetValue(QStringLiteral("Database"), dir.filePath("x.db"));
    conn.Params().SetValue(QStringLiteral("PasswordFile"), WriteFile(dir, "pw", kSecret.toUtf8(), 0644));
    try {
        conn.Open();
        ADD_FAILURE() << "connected";
    } catch (const EDatabaseError& e) {
        EXPECT_FALSE(e.Message().contains(kSecret)) << e.what();
    }
    EXPECT_FALSE(conn.Connected());
}

TEST(HideSecret, ReplacesTheSecretInAText)
{
    EXPECT_EQ(HideSecret(QStringLiteral("bad: ") + kSecret, kSecret), QStringLiteral("bad: ****"));
    EXPECT_EQ(HideSecret(QStringLiteral("a b"), QStringLiteral("a")), QStringLiteral("a b"));
}

} // namespace
