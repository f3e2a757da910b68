#include "connection/md5_file.h"
#include "tests/support/test_environment.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

TEST(Md5OfFile, UpperCaseHexOfTheBytes)
{
    testsupport::TestEnvironment env;
    const std::pair<QByteArray, const char *> cases[] = {
        {QByteArray(), "D41D8CD98F00B204E9800998ECF8427E"},
        {QByteArray("The quick brown fox jumps over the lazy dog"), "9E107D9D372BB6826BD81D3542A419D6"},
        // Several read blocks and a tail, every block different.
        {[] {
             QByteArray bytes(5 * 1024 * 1024 + 123, '\0');
             for (qsizetype i = 0; i < bytes.size(); ++i)
                 bytes[i] = char(i ^ (i >> 13));
             return bytes;
         }(),
         nullptr},
    };
    for (const auto &[bytes, digest] : cases) {
        const QString path = env.FilePath(QStringLiteral("f.bin"));
        testsupport::WriteFile(path, bytes);
        const QString hex = Md5HexOfFile(path);
        EXPECT_EQ(hex.size(), 32);
        EXPECT_EQ(hex, hex.toUpper());
        const QByteArray expected =
            digest ? QByteArray(digest) : QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper();
        EXPECT_EQ(hex, QString::fromLatin1(expected));
    }
    EXPECT_TRUE(Md5HexOfFile(env.FilePath(QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(Md5HexOfFile(env.Path()).isEmpty()); // a folder cannot be read
}

TEST(TCheckMd5Thread, HashesOnItsOwnThread)
{
    testsupport::TestEnvironment env;
    const QString path = env.FilePath(QStringLiteral("f.bin"));
    testsupport::WriteFile(path, "abc");
    TCheckMd5Thread worker;
    worker.SetFileName(path);
    EXPECT_FALSE(worker.Finished());
    EXPECT_TRUE(worker.GetResult().isEmpty());
    worker.Resume();
    worker.WaitFor();
    EXPECT_TRUE(worker.Finished());
    EXPECT_EQ(worker.GetResult(), QStringLiteral("900150983CD24FB0D6963F7D28E17F72"));
}
