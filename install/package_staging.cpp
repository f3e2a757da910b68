// A downloaded database into the scratch folder: opened once below the held download folder, checked
// on that descriptor, copied into the private scratch folder where others could write it.
#include "install/package_staging.h"

#include "connection/remote_base.h"
#include "install/my_file_op.h"
#include "install/staging_folder.h"
#include "platform/byte_copy.h"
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

constexpr int64_t kCopyBlock = 1 << 20;

QString Why()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The open file's bytes from its start into `to`, which is left at its
// start for reading; false with errno set.
bool CopyWhole(int from, int to, const std::function<void(int64_t done)> &progress)
{
    const platform::ByteCopyEnd end = platform::CopyBytes(from, to, kCopyBlock, [&](int, int64_t done) {
        if (progress)
            progress(done);
        return true;
    });
    return end == platform::ByteCopyEnd::Done && ::lseek(to, 0, SEEK_SET) == 0;
}

// An unnamed file in the private folder: nobody else can open it, and it
// goes with its last descriptor.
platform::FileDescriptor UnnamedFile(int folder)
{
    platform::FileDescriptor fd(::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.IsOpen() || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return fd;
    // A file system without O_TMPFILE: a name nobody else can reach, gone
    // at once.
    const char *name = ".package";
    ::unlinkat(folder, name, 0);
    fd = platform::FileDescriptor(::openat(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (fd.IsOpen())
        ::unlinkat(folder, name, 0);
    return fd;
}

platform::FileDescriptor OpenDownload(MyFileOp &op, const platform::ConfinedFolder &downloads, const QString &path)
{
    platform::FileDescriptor fd = downloads.Open(path, O_RDONLY | O_NONBLOCK);
    struct stat status {};
    if (fd.IsOpen() && ::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode)) {
        ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    op.Log(fd.IsOpen() ? QStringLiteral("'%1' is no file").arg(path) : downloads.Error());
    return platform::FileDescriptor(-1);
}

} // namespace

platform::FileDescriptor MakeScratch(MyFileOp &op, int downloads, const QString &path)
{
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    if (!atfolder::RemoveTree(downloads, name)) {
        op.Log(QStringLiteral("Kasowanie ") + path + QStringLiteral(" nie powiodło się: ") + Why());
        return platform::FileDescriptor(-1);
    }
    platform::FileDescriptor fd = atfolder::MakePrivateFolder(downloads, name);
    if (!fd.IsOpen())
        op.Log(QStringLiteral("Nie można utworzyć ") + path + QStringLiteral(": ") + Why());
    return fd;
}

platform::FileDescriptor OpenVerifiedPackage(MyFileOp &op, const TRemoteBase &base,
                                             const platform::ConfinedFolder &downloads, const QString &path,
                                             int scratch)
{
    const platform::FileDescriptor download = OpenDownload(op, downloads, path);
    if (!download.IsOpen())
        return platform::FileDescriptor(-1);
    // Another user who can write the file could change its bytes between
    // the check and the archiver's read: the copy is ours alone.
    const bool shared = !platform::OnlyOwnerWrites(download.get());
    const platform::FileDescriptor copy = shared ? UnnamedFile(scratch) : platform::FileDescriptor(-1);
    if (shared && (!copy.IsOpen() || !CopyWhole(download.get(), copy.get(), {}))) {
        op.Log(QStringLiteral("cannot copy '%1' into '%2': %3").arg(path, QFileInfo(path).path() + QStringLiteral("/unpack"), Why()));
        return platform::FileDescriptor(-1);
    }
    const int package = shared ? copy.get() : download.get();
    if (!base.VerifyOpen(package)) {
        op.Log(QStringLiteral("Pobrana baza ") + path
               + QStringLiteral(" nie jest tą z listy (rozmiar lub MD5 się nie zgadza); nie zostanie zainstalowana"));
        return platform::FileDescriptor(-1);
    }
    // Above the standard three, which the archiver's child replaces.
    platform::FileDescriptor held(::fcntl(package, F_DUPFD_CLOEXEC, 3));
    if (!held.IsOpen())
        op.Log(QStringLiteral("cannot hold '%1' open: %2").arg(path, Why()));
    return held;
}

bool CopyChecked(MyFileOp &op, const platform::ConfinedFolder &downloads, const QString &path, int scratch,
                 const std::function<bool(int copy)> &check, const std::function<void(int64_t done)> &progress)
{
    const platform::FileDescriptor source = OpenDownload(op, downloads, path);
    if (!source.IsOpen())
        return false;
    const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
    // Over a file of the same name that the package brought: the folder is
    // ours alone, so nothing else can stand there meanwhile.
    ::unlinkat(scratch, name.constData(), 0);
    const platform::FileDescriptor copy(
        ::openat(scratch, name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    struct stat status {};
    bool ok = copy.IsOpen() && ::fstat(source.get(), &status) == 0 && CopyWhole(source.get(), copy.get(), progress);
    if (ok) {
        const timespec times[2] = {status.st_atim, status.st_mtim};
        ok = ::futimens(copy.get(), times) == 0;
    }
    if (!ok)
        op.Log(QStringLiteral("cannot copy '%1': %2").arg(path, Why()));
    else if (!(ok = check(copy.get())))
        op.Log(QStringLiteral("Pobrany plik ") + path + QStringLiteral(" nie jest tym z listy (rozmiar lub MD5 się nie zgadza)"));
    if (!ok && copy.IsOpen())
        ::unlinkat(scratch, name.constData(), 0);
    return ok;
}

} // namespace packagestaging
