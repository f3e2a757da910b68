// The updater's own folders below the product folder, checked once at the start from the product
// folder's descriptor (TEMP, TEMP/TFILES, every folder below TEMP; no link followed), those that
// fail set aside under a new name ("<name>.set-aside-<UTC time>-<8 hex digits>") and made afresh,
// and TEMP held open for the run, so that every ConfinedFolder at or below it is reached from that
// descriptor. Folders already set aside are never entered again.
#include "platform/cache_folders.h"

#include "platform/confined_save_file.h"
#include "platform/debug_trace.h"
#include "platform/file_descriptor.h"
#include "platform/folder_listing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// Named rather than anonymous: the library's files are compiled together.
namespace cachefolders {

constexpr char kCacheName[] = "TFILES";
constexpr char kAsideMark[] = ".set-aside-";
// Deeper than any folder the run makes below TEMP (a database package
// unpacked with its picture folders); a tree deeper still is not walked on.
constexpr int kMaxDepth = 24;

QString ErrnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

struct HeldCache {
    QString product; // with a trailing "/"
    QString temp;    // cleaned
    std::optional<ConfinedFolder> folder;
    // Stays open beside `folder` to see whether TEMP was removed.
    FileDescriptor fd {-1};
    // TEMP failed and could not be set aside: nothing at or below it is used.
    bool refused = false;
    std::function<void(const QString &)> say;
};

// Recursive: a ConfinedFolder made while the cache is prepared asks
// CacheFolderAt too. Made at their first use: ConfinedFolders are made
// during static initialisation (the settings object's self-copy).
std::recursive_mutex &HeldMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

HeldCache &Held()
{
    static HeldCache held;
    return held;
}

void Say(const std::function<void(const QString &)> &say, const QString &line)
{
    WriteToStderr("Quillon: " + line.toUtf8() + "\n");
    DebugTrace(QUILLON_TRACE_UNIT, __LINE__, line);
    if (say)
        say(line);
}

QString Joined(const QString &folder, const QByteArray &name)
{
    return folder + QLatin1Char('/') + QFile::decodeName(name);
}

// Walks the folders below the product folder, each opened from the one above
// it; every folder met is as private as the product or made so.
class CacheCheck {
public:
    CacheCheck(const struct stat &product, const std::function<void(const QString &)> &say)
        : product_(product), say_(say)
    {
    }

    // The folder `name` of the open folder `parent` (`path` for the log), as
    // private as the product: the one there, or a fresh one when it is
    // missing or failed (that one set aside). -1 when neither.
    FileDescriptor Folder(int parent, const QByteArray &name, const QString &path)
    {
        FileDescriptor fd(
            ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        QString why;
        if (fd.get() >= 0) {
            struct stat status {};
            if (::fstat(fd.get(), &status) != 0)
                why = ErrnoText(errno);
            else if (IsAsPrivateAsProduct(status, product_, &why))
                return fd;
        } else if (errno == ENOENT) {
            return Make(parent, name, path);
        } else {
            // O_NOFOLLOW refuses a link (ELOOP), or O_DIRECTORY takes it for
            // no folder (ENOTDIR) first.
            struct stat entry {};
            const int error = errno;
            const bool link = error == ELOOP
                           || (::fstatat(parent, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(entry.st_mode));
            why = link              ? QStringLiteral("a symbolic link")
                : error == ENOTDIR ? QStringLiteral("no folder")
                                    : QStringLiteral("not readable (%1)").arg(ErrnoText(error));
        }
        const QByteArray aside = name + kAsideMark
                               + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss")).toLatin1()
                               + QByteArray("-")
                               + QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
        const QString asidePath = Joined(QFileInfo(path).path(), aside);
        if (::renameat2(parent, name.constData(), parent, aside.constData(), RENAME_NOREPLACE) != 0) {
            Say(say_, QStringLiteral("The updater's folder '%1' is %2 and cannot be set aside (%3): nothing in it is used")
                          .arg(path, why, ErrnoText(errno)));
            return FileDescriptor(-1);
        }
        Say(say_, QStringLiteral("The updater's folder '%1' is %2: it is set aside as '%3' and made afresh; "
                                 "nothing in it is used")
                      .arg(path, why, asidePath));
        return Make(parent, name, path);
    }

    // Every folder below the open folder `folder`, to kMaxDepth.
    void Below(int folder, const QString &path, int depth = 0)
    {
        if (depth >= kMaxDepth)
            return;
        const std::optional<std::vector<FolderItem>> items = ListFolder(folder);
        for (const FolderItem &item : items.value_or(std::vector<FolderItem> {})) {
            if (item.kind != EntryKind::Folder || item.name.contains(kAsideMark))
                continue;
            const QString below = Joined(path, item.name);
            const FileDescriptor child = Folder(folder, item.name, below);
            if (child.get() >= 0)
                Below(child.get(), below, depth + 1);
        }
    }

private:
    FileDescriptor Make(int parent, const QByteArray &name, const QString &path)
    {
        const mode_t mode = FreshFolderMode(product_);
        const auto failed = [&](int error) {
            Say(say_, QStringLiteral("The updater's folder '%1' cannot be made: %2").arg(path, ErrnoText(error)));
            return FileDescriptor(-1);
        };
        if (::mkdirat(parent, name.constData(), S_IRWXU) != 0)
            return failed(errno);
        FileDescriptor fd(::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat status {};
        if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0)
            return failed(errno);
        // The group bits go with the product folder's group, or not at all.
        mode_t given = mode;
        if ((mode & S_IRWXG) && status.st_gid != product_.st_gid && ::fchown(fd.get(), uid_t(-1), product_.st_gid) != 0)
            given = S_IRWXU;
        if (::fchmod(fd.get(), given) != 0)
            return failed(errno);
        return fd;
    }

    const struct stat &product_;
    const std::function<void(const QString &)> &say_;
};

} // namespace cachefolders


bool IsAsPrivateAsProduct(const struct stat &folder, const struct stat &product, QString *why)
{
    const auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (folder.st_uid != ::geteuid() && folder.st_uid != product.st_uid)
        return fail(QStringLiteral("owned by user %1").arg(folder.st_uid));
    const bool everyoneWritesProduct = product.st_mode & S_IWOTH;
    if ((folder.st_mode & S_IWOTH) && !everyoneWritesProduct)
        return fail(QStringLiteral("writable by everyone (mode %1)").arg(folder.st_mode & 07777, 4, 8, QLatin1Char('0')));
    const bool groupWritesProduct = (product.st_mode & S_IWGRP) && folder.st_gid == product.st_gid;
    if ((folder.st_mode & S_IWGRP) && !groupWritesProduct && !everyoneWritesProduct)
        return fail(QStringLiteral("writable by group %1 (mode %2)")
                        .arg(folder.st_gid)
                        .arg(folder.st_mode & 07777, 4, 8, QLatin1Char('0')));
    return true;
}

mode_t FreshFolderMode(const struct stat &product)
{
    return S_IRWXU | (product.st_mode & S_IRWXG);
}

bool PrepareCacheFolders(const QString &productFolder, std::function<void(const QString &)> say)
{
    using cachefolders::ErrnoText;
    std::lock_guard lock(cachefolders::HeldMutex());
    cachefolders::HeldCache &held = cachefolders::Held();
    const QString product = productFolder.endsWith(QLatin1Char('/')) ? productFolder : productFolder + QLatin1Char('/');
    held = cachefolders::HeldCache {};
    held.product = product;
    held.temp = QDir::cleanPath(product + QLatin1String(kTempFolderName));
    held.say = std::move(say);
    // The product folder itself is trusted as given.
    const FileDescriptor productFd(::open(QFile::encodeName(product).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat productStatus {};
    if (productFd.get() < 0 || ::fstat(productFd.get(), &productStatus) != 0) {
        cachefolders::Say(held.say, QStringLiteral("The updater's folder '%1' cannot be opened: %2").arg(product, ErrnoText(errno)));
        held.refused = true;
        return false;
    }
    cachefolders::CacheCheck check(productStatus, held.say);
    const FileDescriptor temp = check.Folder(productFd.get(), QByteArray(kTempFolderName), held.temp);
    if (temp.get() < 0) {
        held.refused = true;
        return false;
    }
    // TFILES first, so that it is there even when a deeper folder fails.
    const QByteArray cache(cachefolders::kCacheName);
    check.Folder(temp.get(), cache, held.temp + QLatin1Char('/') + QFile::decodeName(cache));
    check.Below(temp.get(), held.temp);
    held.fd = FileDescriptor(::fcntl(temp.get(), F_DUPFD_CLOEXEC, 0));
    held.folder = ConfinedFolder::Adopt(held.temp, FileDescriptor(::fcntl(temp.get(), F_DUPFD_CLOEXEC, 0)));
    return held.folder->IsOpen();
}

std::optional<ConfinedFolder> CacheFolderAt(const QString &path)
{
    std::lock_guard lock(cachefolders::HeldMutex());
    cachefolders::HeldCache &held = cachefolders::Held();
    if (held.temp.isEmpty())
        return std::nullopt;
    const QString clean = QDir::cleanPath(path);
    if (clean != held.temp && !clean.startsWith(held.temp + QLatin1Char('/')))
        return std::nullopt;
    struct stat status {};
    if (!held.refused && held.fd.IsOpen() && ::fstat(held.fd.get(), &status) == 0 && status.st_nlink == 0) {
        DebugTrace(QUILLON_TRACE_UNIT, __LINE__, QStringLiteral("'%1' was removed; it is checked and made again").arg(held.temp));
        const QString product = held.product;
        PrepareCacheFolders(product, held.say);
    }
    if (held.refused || !held.folder)
        return ConfinedFolder(ConfinedFolder(QString()), clean);
    return ConfinedFolder(*held.folder, clean);
}

RegularFile ReadKeptFile(const QString &path, qint64 maxBytes)
{
    const QFileInfo info(path);
    return ReadRegularFileBelow(ConfinedFolder(info.absolutePath()), info.absoluteFilePath(), maxBytes);
}

bool WriteKeptFile(const QString &path, const QByteArray &bytes, QString *error)
{
    const QFileInfo info(path);
    ConfinedFolder folder(info.absolutePath());
    // A folder removed since the start is made again, for this user only.
    if (!folder.IsOpen() && errno == ENOENT
        && ConfinedFolder(QFileInfo(info.absolutePath()).path()).MakeFolder(info.absolutePath(), S_IRWXU))
        folder = ConfinedFolder(info.absolutePath());
    if (!folder.IsOpen()) {
        if (error)
            *error = folder.Error();
        return false;
    }
    ConfinedSaveFile file(folder, info.absoluteFilePath());
    file.KeepAsPrivateAsFolder();
    file.LeaveFolderUnsynced();
    const bool saved = file.Open() && file.Write(bytes) && file.Commit();
    if (!saved && error)
        *error = file.Error().isEmpty() ? file.Device().errorString() : file.Error();
    return saved;
}

QString HeldCacheProduct()
{
    std::lock_guard lock(cachefolders::HeldMutex());
    return cachefolders::Held().product;
}

void ForgetCacheFolders()
{
    std::lock_guard lock(cachefolders::HeldMutex());
    cachefolders::Held() = cachefolders::HeldCache {};
}

} // namespace platform
