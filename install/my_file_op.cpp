#include "install/my_file_op.h"

#include "connection/local_file_ops.h"
#include "connection/ruv_dm.h"
#include "install/native_paths.h"
#include "install/staging_folder.h"
#include "platform/byte_copy.h"
#include "platform/confined_folder.h"
#include "platform/confined_save_file.h"
#include "platform/debug_trace.h"
#include "platform/file_descriptor.h"
#include "platform/folder_listing.h"
#include "platform/new_bytes_mode.h"
#include "platform/safe_path.h"

#include <QCoreApplication>
#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using nativepath::FromFs;
using nativepath::WithoutTrailingSlash;


namespace {

constexpr qint64 kCopyBlock = 16384;
// The bars move and the pump runs once in this many blocks.
constexpr int kBlocksPerProgress = 26;

QString TimeOfDay()
{
    return QLocale::system().toString(QTime::currentTime(), QLocale::LongFormat);
}

QString ParentOf(const QString &path)
{
    return QFileInfo(WithoutTrailingSlash(path)).path();
}

// The deepest folder holding both paths.
QString CommonFolder(const QString &a, const QString &b)
{
    QString folder = ParentOf(a);
    const QString other = QDir::cleanPath(ParentOf(b));
    while (folder.size() > 1 && !(other == folder || other.startsWith(platform::WithTrailingSlash(folder))))
        folder = ParentOf(folder);
    return folder;
}

} // namespace

// Hidden, and marked so that nothing but a copy of ours is ever taken for one.
QString MyFileOp::TemporaryCopyName(const QString &fileName)
{
    return platform::ConfinedSaveFile::TemporaryName(fileName);
}

QString MyFileOp::CutCopyTarget(const QString &entryName)
{
    static const QRegularExpression copy(QStringLiteral("^\\.(.+)\\.[0-9a-f]{8}\\.part$"));
    const QRegularExpressionMatch match = copy.match(entryName);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The folder is held by descriptor from its base down, each subfolder
// opened from its parent without following a link, so nothing outside it is
// reached whatever is swapped on the way. Only a file with the name our
// copies have while they are written goes; a folder or link so named stays.
void MyFileOp::ClearCutCopies(const QString &folder)
{
    const platform::ConfinedFolder base = BaseInside(folder, false);
    const platform::FileDescriptor top = base.IsOpen() ? base.OpenFolder(folder) : platform::FileDescriptor();
    if (top.get() < 0) {
        Refused(base);
        return;
    }
    ClearCutCopiesIn(top.get(), WithoutTrailingSlash(folder));
}

void MyFileOp::ClearCutCopiesIn(int folder, const QString &path)
{
    for (const platform::FolderItem &item : platform::ListFolder(folder).value_or(std::vector<platform::FolderItem> {})) {
        const QString name = QFile::decodeName(item.name);
        const QString entry = platform::WithTrailingSlash(path) + name;
        if (item.kind == platform::EntryKind::Folder) {
            const platform::FileDescriptor sub(
                ::openat(folder, item.name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (sub.get() >= 0)
                ClearCutCopiesIn(sub.get(), entry);
        } else if (item.kind == platform::EntryKind::File && !CutCopyTarget(name).isEmpty()) {
            if (::unlinkat(folder, item.name.constData(), 0) == 0)
                Log(QStringLiteral("Usunięto pozostałość przerwanej instalacji ") + entry);
            else
                Log(QStringLiteral("cannot remove '%1': %2").arg(entry, QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
}

bool MyFileOp::CopySource::Open(int folder, const QByteArray &name)
{
    fd = platform::FileDescriptor(::openat(folder, name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    return fd.IsOpen() && ::fstat(fd.get(), &status) == 0 && S_ISREG(status.st_mode);
}

bool MyFileOp::CanReplace(const QString &target, bool readOnlyBlocks, const struct stat *source)
{
    return CanReplaceAt(AT_FDCWD, nativepath::Encode(target), readOnlyBlocks, source);
}

bool MyFileOp::CanReplaceAt(int folder, const QByteArray &name, bool readOnlyBlocks, const struct stat *source,
                            struct stat *found)
{
    struct stat existing {};
    if (::fstatat(folder, name.constData(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (found)
        *found = existing;
    if (source && existing.st_dev == source->st_dev && existing.st_ino == source->st_ino)
        return false;
    // A link goes itself; what it points at is never written.
    if (S_ISLNK(existing.st_mode))
        return true;
    if (!S_ISREG(existing.st_mode))
        return false;
    return !(readOnlyBlocks && !(existing.st_mode & S_IWUSR)) && !localfile::IsInUseAt(folder, name);
}

MyFileOp::MyFileOp(bool logging) : logging_(logging)
{
    pump_ = [] {
        const QCoreApplication *app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            QCoreApplication::processEvents();
    };
}

void MyFileOp::Pump()
{
    if (pump_)
        pump_();
}

void MyFileOp::Log(const QString &text)
{
    if (logging_)
        log_.append(TimeOfDay() + QStringLiteral(": ") + text);
}

int MyFileOp::AddJournalEntry(const QString &from, const QString &to, Operation operation)
{
    journal_.push_back({from, to, operation, TimeOfDay()});
    return int(journal_.size());
}

const QString *MyFileOp::RootOf(const QString &path) const
{
    const QString *deepest = nullptr;
    for (const QString &root : roots_) {
        if (platform::IsInside(root, path) && QDir::cleanPath(root) != QDir::cleanPath(path)
            && (!deepest || root.size() > deepest->size()))
            deepest = &root;
    }
    return deepest;
}

void MyFileOp::SetRoots(const QStringList &roots)
{
    roots_ = roots;
    heldRoots_.clear();
    // Outer roots first: an inner one is reached from its outer one.
    std::vector<qsizetype> byDepth;
    for (qsizetype i = 0; i < roots_.size(); ++i)
        byDepth.push_back(i);
    std::sort(byDepth.begin(), byDepth.end(), [this](qsizetype a, qsizetype b) { return roots_[a].size() < roots_[b].size(); });
    std::vector<std::optional<platform::ConfinedFolder>> held(std::size_t(roots_.size()));
    for (const qsizetype i : byDepth)
        held[std::size_t(i)] = OpenRoot(i, held);
    for (auto &root : held)
        heldRoots_.push_back(std::move(*root));
}

// Reached from the deepest other root that holds it, with no link
// followed; a root inside none is trusted as given.
platform::ConfinedFolder MyFileOp::OpenRoot(qsizetype index,
                                            const std::vector<std::optional<platform::ConfinedFolder>> &held) const
{
    const QString &root = roots_[index];
    std::optional<qsizetype> outer;
    for (qsizetype i = 0; i < roots_.size(); ++i) {
        if (i != index && held[std::size_t(i)] && platform::IsInside(roots_[i], root)
            && QDir::cleanPath(roots_[i]) != QDir::cleanPath(root) && (!outer || roots_[i].size() > roots_[*outer].size()))
            outer = i;
    }
    return outer ? platform::ConfinedFolder(*held[std::size_t(*outer)], root) : platform::ConfinedFolder(root);
}

// A root that could not be opened when it was set (not made yet) is tried
// again, the same way.
platform::ConfinedFolder MyFileOp::HeldBase(qsizetype index) const
{
    const platform::ConfinedFolder &root = heldRoots_[std::size_t(index)];
    if (root.IsOpen())
        return root.Duplicate();
    std::vector<std::optional<platform::ConfinedFolder>> held;
    for (const platform::ConfinedFolder &other : heldRoots_)
        held.emplace_back(other.Duplicate());
    return OpenRoot(index, held);
}

platform::ConfinedFolder MyFileOp::HeldRoot(const QString &root) const
{
    for (qsizetype i = 0; i < roots_.size(); ++i) {
        if (QDir::cleanPath(roots_[i]) == QDir::cleanPath(root))
            return HeldBase(i);
    }
    return platform::ConfinedFolder(platform::ConfinedFolder(QString()), root);
}

platform::ConfinedFolder MyFileOp::BaseOf(const QString &path) const
{
    const QString *root = RootOf(path);
    return root ? HeldBase(root - roots_.constData()) : platform::ConfinedFolder(ParentOf(path));
}

platform::ConfinedFolder MyFileOp::BaseInside(const QString &folder, bool make)
{
    if (make)
        MakeFolders(folder);
    if (const QString *root = RootOf(folder))
        return HeldBase(root - roots_.constData());
    return platform::ConfinedFolder(folder);
}

bool MyFileOp::Refused(const platform::ConfinedFolder &base)
{
    Log(base.Error());
    return false;
}

bool MyFileOp::MakeFolders(const QString &folder)
{
    const QString *root = RootOf(folder);
    if (!root)
        return QDir().mkpath(folder); // nothing above it is ours to guard
    const platform::ConfinedFolder base = BaseOf(folder);
    return base.MakeFolders(folder) || Refused(base);
}

bool MyFileOp::WriteFile(const QString &path, const QByteArray &bytes)
{
    QString error;
    if (platform::WriteConfined(BaseOf(path), path, bytes, &error))
        return true;
    Log(error);
    return false;
}

bool MyFileOp::WriteFileBelow(const QString &base, const QString &path, const QByteArray &bytes)
{
    QString error;
    if (platform::WriteConfined(platform::ConfinedFolder(base), path, bytes, &error))
        return true;
    Log(error);
    return false;
}

bool MyFileOp::RemoveFileBelow(const QString &base, const QString &path)
{
    const platform::ConfinedFolder folder(base);
    return folder.Remove(path) || Refused(folder);
}

bool MyFileOp::HardLink(const QString &from, const QString &to)
{
    const platform::ConfinedFolder base = BaseOf(CommonFolder(from, to) + QStringLiteral("/."));
    return base.HardLink(from, to) || Refused(base);
}

bool MyFileOp::Rename(const QString &from, const QString &to, bool /*quiet*/)
{
    const QString source = WithoutTrailingSlash(from);
    const QString target = WithoutTrailingSlash(to);
    const platform::ConfinedFolder base = BaseOf(CommonFolder(source, target) + QStringLiteral("/."));
    if (!base.Rename(source, target, false)) {
        if (base.MetLink())
            Refused(base);
        Log(QStringLiteral("Zmiana nazwy z ") + source + QStringLiteral(" na ") + target
            + QStringLiteral(" nie powiodło się"));
        return false;
    }
    AddJournalEntry(source, target, kRenamed);
    return true;
}

bool MyFileOp::Delete(const QString &path, bool /*quiet*/)
{
    const bool contentsOnly = path.endsWith(QLatin1Char('/'));
    const QString shown = contentsOnly ? path + QStringLiteral("*.*") : path;
    bool ok = PathExists(path);
    if (ok && contentsOnly) {
        // The contents of a link to a folder are not the folder's: the
        // folder is opened once, its own name not followed (the slash
        // would have the kernel follow a link there), and emptied through
        // that descriptor.
        const QString folder = WithoutTrailingSlash(path);
        const platform::ConfinedFolder base = BaseOf(folder);
        const platform::FileDescriptor held = base.Open(folder, O_RDONLY | O_DIRECTORY);
        ok = held.get() >= 0 || Refused(base);
        // A listing that cannot be read is no sign of an empty folder.
        const std::optional<std::vector<platform::FolderItem>> items =
            ok ? platform::ListFolder(held.get()) : std::nullopt;
        if (ok && !items)
            Log(QStringLiteral("cannot list '%1': %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
        ok = ok && items;
        for (const platform::FolderItem &item : ok ? *items : std::vector<platform::FolderItem> {})
            ok = atfolder::RemoveTree(held.get(), item.name) && ok;
    } else if (ok) {
        const platform::ConfinedFolder base = BaseOf(path);
        ok = base.RemoveTree(WithoutTrailingSlash(path)) || Refused(base);
    }
    if (!ok) {
        Log(QStringLiteral("Kasowanie ") + shown + QStringLiteral(" nie powiodło się"));
        return false;
    }
    AddJournalEntry(shown, QString(), kDeleted);
    return true;
}

bool MyFileOp::PathExists(const QString &path) const
{
    struct stat status {};
    return !path.isEmpty() && ::lstat(nativepath::Encode(WithoutTrailingSlash(path)).constData(), &status) == 0;
}

// New bytes in place of a regular file keep its permission bits and owner,
// never its set-user or set-group bit, as a program file's new bytes do
// (ModeForNewBytes logs a bit dropped), and its owner may write them: a copy
// ends writable. In place of nothing, or of a link, they get a copy's mode.
MyFileOp::NewBytesMode MyFileOp::NewBytesModeFor(const struct stat &replaced, const QString &target)
{
    if (!S_ISREG(replaced.st_mode))
        return {false, platform::ModeForNewFile(), 0, 0};
    return {true, mode_t(platform::ModeForNewBytes(replaced.st_mode, target) | S_IWUSR), replaced.st_uid,
            replaced.st_gid};
}

bool MyFileOp::NewBytesMode::GiveTo(int fd, const struct stat &now) const
{
    if (replacing)
        return platform::KeepOwnerAndMode(fd, now, owner, group, mode);
    return (now.st_mode & 07777) == mode || ::fchmod(fd, mode) == 0;
}

MyFileOp::CopyEnd MyFileOp::CopyThroughTemporary(const platform::ConfinedFolder &base, const QString &source,
                                                 const QString &target,
                                                 const std::function<void(int block, qint64 done)> &afterBlock)
{
    CopySource from;
    if (!from.Open(AT_FDCWD, nativepath::Encode(source)) || !CanReplace(target, false, &from.status))
        return CopyEnd::Failed;
    return CopyOpenFile(base, from, source, target, afterBlock);
}

MyFileOp::CopyEnd MyFileOp::CopyOpenFile(const platform::ConfinedFolder &base, const CopySource &from,
                                         const QString &source, const QString &target,
                                         const std::function<void(int block, qint64 done)> &afterBlock)
{
    ::fcntl(from.fd.get(), F_SETFL, ::fcntl(from.fd.get(), F_GETFL) & ~O_NONBLOCK);
    struct stat replaced {};
    if (!base.Stat(target, replaced))
        replaced.st_mode = 0;
    QString temporary;
    platform::FileDescriptor to = base.CreateBeside(target, TemporaryCopyName, temporary);
    if (!to.IsOpen()) {
        Refused(base);
        return CopyEnd::Failed;
    }
    CopyEnd end = CopyEnd::Done;
    const auto failed = [&](const char *what, const QString &path) {
        Log(QStringLiteral("cannot %1 '%2': %3")
                .arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno))));
        end = CopyEnd::Failed;
    };
    // The new bytes are the owner's alone while they are written (the
    // hidden file is made so); mode and owner come once they are complete.
    const NewBytesMode mode = NewBytesModeFor(replaced, target);
    switch (platform::CopyBytes(from.fd.get(), to.get(), kCopyBlock, [&](int block, int64_t done) {
        afterBlock(block, done);
        return !copyStop_;
    })) {
    case platform::ByteCopyEnd::Done:
        break;
    case platform::ByteCopyEnd::Stopped:
        end = CopyEnd::Stopped;
        break;
    case platform::ByteCopyEnd::ReadFailed:
        failed("read", source);
        break;
    case platform::ByteCopyEnd::WriteFailed:
        failed("write", target);
        break;
    }
    const timespec times[2] = {from.status.st_atim, from.status.st_mtim};
    if (end == CopyEnd::Done && ::futimens(to.get(), times) != 0)
        failed("date", target);
    struct stat written {};
    if (end == CopyEnd::Done && (::fstat(to.get(), &written) != 0 || !mode.GiveTo(to.get(), written)))
        failed("set the mode of", target);
    if (!to.Close() && end == CopyEnd::Done)
        failed("write", target);
    if (end == CopyEnd::Done && !base.Rename(temporary, target, true)) {
        Refused(base);
        end = CopyEnd::Failed;
    }
    if (end != CopyEnd::Done)
        base.Remove(temporary);
    return end;
}

// The file is checked on its descriptor, and it is that very file, not
// whatever stands under its name by then, that goes: it is linked beside the
// target through its descriptor, its name in the source goes, and only a
// file left with that one new link is re-moded and renamed over the target.
// Anyone who can write into the source folder could otherwise swap the entry
// between the check and the rename (a link, a FIFO, a hard link to a file
// elsewhere), and have it put into place or re-moded.
std::optional<MyFileOp::CopyEnd> MyFileOp::MoveFile(const CopySource &file, int from, int to, const QByteArray &name,
                                                    const QString &source, const QString &target,
                                                    const struct stat &replaced)
{
    // A file with other links, or another owner's, is not ours alone to
    // take and re-mode: it is copied, as the folder copy would.
    if (file.status.st_nlink != 1 || file.status.st_uid != ::geteuid())
        return std::nullopt;
    if (moveChecked_)
        moveChecked_(source);
    const QByteArray self = QByteArray("/proc/self/fd/") + QByteArray::number(file.fd.get());
    QByteArray hidden;
    for (int attempt = 0; attempt < 100 && hidden.isEmpty(); ++attempt) {
        hidden = nativepath::Encode(TemporaryCopyName(QFile::decodeName(name)));
        if (::linkat(AT_FDCWD, self.constData(), to, hidden.constData(), AT_SYMLINK_FOLLOW) == 0)
            break;
        // Another file system, or the file's last name gone meanwhile
        // (the descriptor still reads it): it is copied.
        if (errno != EEXIST)
            return std::nullopt;
        hidden.clear();
    }
    if (hidden.isEmpty())
        return std::nullopt;
    // Whatever was swapped in under the name goes with it; the count of
    // links then tells whether the file still has a name elsewhere.
    ::unlinkat(from, name.constData(), 0);
    struct stat now {};
    if (::fstat(file.fd.get(), &now) != 0 || now.st_nlink != 1) {
        ::unlinkat(to, hidden.constData(), 0);
        return std::nullopt;
    }
    // The file has no other name now: a failed move puts it back under its
    // name in the source, where the next attempt finds it, or, where that
    // name was taken meanwhile, leaves it beside the target and says where.
    // Where it stayed goes to the run's log and the trace too: the next run
    // installs it from there, and whoever looks for it should find it.
    const auto failed = [&] {
        Log(QStringLiteral("cannot move '%1': %2").arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        QString kept = QStringLiteral("'%1' stays where it was").arg(source);
        if (::renameat2(to, hidden.constData(), from, name.constData(), RENAME_NOREPLACE) != 0)
            kept = QStringLiteral("'%1' stays as '%2': %3")
                       .arg(source, platform::WithTrailingSlash(QFileInfo(target).path()) + QFile::decodeName(hidden),
                            QString::fromLocal8Bit(std::strerror(errno)));
        Log(kept);
        DebugTrace(QUILLON_TRACE_UNIT, __LINE__, kept);
        if (RuvDM)
            RuvDM->Log(QStringLiteral("'%1' is not installed: %2").arg(target, kept));
        return CopyEnd::Failed;
    };
    if (!NewBytesModeFor(replaced, target).GiveTo(file.fd.get(), now))
        return failed();
    if (::renameat(to, hidden.constData(), to, name.constData()) != 0)
        return failed();
    return CopyEnd::Done;
}

bool MyFileOp::CopyFileWithProgress(const QString &source, const QString &target, ProgressBarView *mainBar,
                                    ProgressBarView *secondBar)
{
    const double mainStart = mainBar ? mainBar->Value() : 0;
    const double secondStart = secondBar ? secondBar->Value() : 0;
    if (copyStop_ || !QFileInfo::exists(source))
        return false;
    const auto progress = [&](int block, qint64 done) {
        if (!IsProgressBlock(block))
            return;
        // The database installation gives the second bar alone: it shows
        // the copy of a plain database.
        if (mainBar)
            mainBar->SetValue(mainStart + double(done));
        if (secondBar)
            secondBar->SetValue(secondStart + double(done));
        Pump();
    };
    const CopyEnd end = CopyThroughTemporary(BaseOf(target), source, target, progress);
    if (end != CopyEnd::Done)
        return false;
    const double size = double(QFileInfo(target).size());
    if (mainBar)
        mainBar->SetValue(mainStart + size);
    if (secondBar)
        secondBar->SetValue(secondStart + size);
    Pump();
    return true;
}

bool MyFileOp::IsProgressBlock(int block)
{
    return block > 0 && block % kBlocksPerProgress == 0;
}

bool MyFileOp::CopyFileStream(const QString &source, const QString &target, bool overwrite)
{
    if (copyStop_ || !QFileInfo::exists(source))
        return false;
    if (!overwrite && PathExists(target))
        return true;
    const auto pumpBetween = [this](int block, qint64) {
        if (block > 0)
            Pump();
    };
    return CopyThroughTemporary(BaseOf(target), source, target, pumpBetween) == CopyEnd::Done;
}
