/*
 * Helpers for the TRemoteFile tests. FileInUse holds a file open under an exclusive flock for its
 * lifetime. Md5Of gives the hex digest of bytes. Offered serves content at /files/<name> and
 * returns a matching record in folder "Bin".
 */
#include "tests/connection/remote_file_fixture.h"

#include "tests/server/md5_hex.h"

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using testserver::Reply;

namespace conntest {

FileInUse::FileInUse(const QString &path) : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
{
    EXPECT_GE(fd_, 0);
    // LOCK_NB makes the lock fail at once rather than wait on an existing lock.
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
}

FileInUse::~FileInUse()
{
    ::close(fd_);
}

QString Md5Of(const QByteArray &bytes)
{
    return QString::fromStdString(testserver::Md5Hex(bytes.toStdString()));
}

TRemoteFile RemoteFileFixture::Offered(const QByteArray &content, const QString &name)
{
    const std::string path = "/files/" + name.toStdString();
    server_.Serve(path, Reply::Binary(content.toStdString()));
    TRemoteFile file;
    file.Name = name;
    file.Dir = QStringLiteral("Bin");
    file.Size = content.size();
    file.MD5 = Md5Of(content).toUpper();
    file.URL = QString::fromStdString(server_.Url(path));
    file.Time = int32_t(0x5A216000);
    return file;
}

} // namespace conntest
