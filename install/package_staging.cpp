// A downloaded database into the scratch folder: opened once below the held download folder, checked
// on that descriptor, copied into the private scratch folder where others could write it.
#include "install/package_staging.h"

#include "connection/remote_base.h"
#include "install/my_file_op.h"
#include "install/staging_folder.h"
#include "platform/confined_folder.h"
#include "platform/file_descriptor.h"
#include "platform/file_identity.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace packagestaging {

namespace {

constexpr qint64 kCopyBlock = 1 << 20;

QString Why()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The open file's bytes from its start into `to`; false with errno set.
bool CopyBytes(int from, int to, const std::function<void(int64_t done)> &progress)
{
    QByteArray buffer(kCopyBlock, Qt::Uninitialized);
    int64_t done = 0;
    for (;;) {
        const ssize_t n = ::pread(from, buffer.data(), size_t(buffer.size()), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || !platform::WriteWhole(to, buffer.constData(), n))
            return false;
        if (n == 0)
            return ::lseek(to, 0, SEEK_SET) == 0;
        done += n;
        if (progress)
            progress(done);
    }
}

// An unnamed file in the private folder: nobody else can open it, and it
// goes with its last descriptor.
int UnnamedFile(int folder)
{
    const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // A file system without O_TMPFILE: a name nobody else can reach, gone
    // at once.
    const char *name = ".package";
    ::unlinkat(folder, name, 0);
    const int named = ::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (named >= 0)
        ::unlinkat(folder, name, 0);
    return named;
}

int OpenDownload(MyFileOp &op, const platform::ConfinedFolder &downloads, const QString &path)
{
    const int fd = downloads.Open(path, O_RDONLY | O_NONBLOCK);
    struct stat status {};
    if (fd >= 0 && ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    op.Log(fd < 0 ? downloads.Error() : QStringLiteral("'%1' is no file").arg(path));
    if (fd >= 0)
        ::close(fd);
    return -1;
}

} // namespace

int MakeScratch(MyFileOp &op, int downloads, const QString &path)
{
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    int fd = -1;
    if (!atfolder::RemoveTree(downloads, name))
        op.Log(QStringLiteral("Kasowanie ") + path + QStringLiteral(" nie powiodło się: ") + Why());
    else if ((fd = atfolder::MakePrivateFolder(downloads, name)) < 0)
        op.Log(QStringLiteral("Nie można utworzyć ") + path + QStringLiteral(": ") + Why());
    return fd;
}

int OpenVerifiedPackage(MyFileOp &op, const TRemoteBase &base, const platform::ConfinedFolder &downloads,
                        const QString &path, int scratch)
{
    const platform::FileDescriptor download(OpenDownload(op, downloads, path));
    if (download.get() < 0)
        return -1;
    // Another user who can write the file could change its bytes between
    // the check and the archiver's read: the copy is ours alone.
    const bool shared = !platform::OnlyOwnerWrites(download.get());
    const platform::FileDescriptor copy(shared ? UnnamedFile(scratch) : -1);
    if (shared && (copy.get() < 0 || !CopyBytes(download.get(), copy.get(), {}))) {
        op.Log(QStringLiteral("cannot copy '%1' into '%2': %3").arg(path, QFileInfo(path).path() + QStringLiteral("/unpack"), Why()));
        return -1;
    }
    const int package = shared ? copy.get() : download.get();
    if (!base.VerifyOpen(package)) {
        op.Log(QStringLiteral("Pobrana baza ") + path
               + QStringLiteral(" nie jest tą z listy (rozmiar lub MD5 się nie zgadza); nie zostanie zainstalowana"));
        return -1;
    }
    // Above the standard three, which the archiver's child replaces.
    return ::fcntl(package, F_DUPFD_CLOEXEC, 3);
}

bool CopyChecked(MyFileOp &op, const platform::ConfinedFolder &downloads, const QString &path, int scratch,
                 const std::function<bool(int copy)> &check, const std::function<void(int64_t done)> &progress)
{
    const platform::FileDescriptor source(OpenDownload(op, downloads, path));
    if (source.get() < 0)
        return false;
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    // Over a file of the same name that the package brought: the folder is
    // ours alone, so nothing else can stand there meanwhile.
    ::unlinkat(scratch, name.constData(), 0);
    const platform::FileDescriptor copy(
        ::openat(scratch, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    struct stat status {};
    bool ok = copy.get() >= 0 && ::fstat(source.get(), &status) == 0 && CopyBytes(source.get(), copy.get(), progress);
    if (ok) {
        const timespec times[2] = {status.st_atim, status.st_mtim};
        ok = ::futimens(copy.get(), times) == 0;
    }
    if (!ok)
        op.Log(QStringLiteral("cannot copy '%1': %2").arg(path, Why()));
    else if (!(ok = check(copy.get())))
        op.Log(QStringLiteral("Pobrany plik ") + path + QStringLiteral(" nie jest tym z listy (rozmiar lub MD5 się nie zgadza)"));
    if (!ok && copy.get() >= 0)
        ::unlinkat(scratch, name.constData(), 0);
    return ok;
}

} // namespace packagestaging
