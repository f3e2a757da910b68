#pragma once

#include "connection/remote_file.h"
#include "tests/connection/remote_fixture.h"

#include <QByteArray>
#include <QString>

namespace conntest {

// Holds a file open with an exclusive lock, as a running program does.
class FileInUse {
public:
    explicit FileInUse(const QString &path);
    ~FileInUse();
    FileInUse(const FileInUse &) = delete;
    FileInUse &operator=(const FileInUse &) = delete;

private:
    int fd_;
};

QString Md5Of(const QByteArray &bytes);

// Records of files that the test server offers for a download in one
// request, and where they land.
class RemoteFileFixture : public RemoteFixture {
protected:
    // A file in the folder "Bin" served at /files/<name>.
    TRemoteFile Offered(const QByteArray &content, const QString &name = QStringLiteral("a.dll"));
    // Its downloaded copy below the download cache, and its installed place.
    QString Cached(const QString &name = QStringLiteral("a.dll")) const { return Base() + QStringLiteral("/Bin/") + name; }
    QString Installed(const QString &name = QStringLiteral("a.dll")) const
    {
        return dm_->ProgramFolder() + QStringLiteral("Bin/") + name;
    }
};

} // namespace conntest
