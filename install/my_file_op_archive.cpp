#include "install/my_file_op.h"

#include "environment/application_end.h"
#include "environment/general_mod.h"
#include "environment/my_setup.h"
#include "install/archiver_output.h"
#include "install/archiver_run.h"
#include "install/native_paths.h"
#include "install/staging_folder.h"
#include "platform/confined_folder.h"
#include "platform/file_descriptor.h"
#include "platform/file_identity.h"
#include "platform/folder_listing.h"
#include "platform/proc_self.h"
#include "platform/safe_path.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Switches of every run: no questions, archive and file names taken
// literally (no wildcards), names printed in UTF-8.
const QStringList kCommonSwitches {QStringLiteral("-y"), QStringLiteral("-spd"), QStringLiteral("-sccUTF-8")};
// Progress on standard output, nothing else there.
const QStringList kProgressSwitches {QStringLiteral("-bso0"), QStringLiteral("-bsp1")};

// The archiver asks for a password only when it needs one, and reads it from
// its input then.
QByteArray PasswordInput(const QString &password)
{
    return password.isEmpty() ? QByteArray() : password.toUtf8() + '\n';
}

const QString kExtractPrefix = QStringLiteral(".extract-");
const QString kPackPrefix = QStringLiteral(".pack-");

// The folder, held open, that the archiver's private folder is made in. A
// path under none of the roots is the caller's own, trusted as given.
platform::FileDescriptor OpenFolderBelow(const platform::ConfinedFolder &base, const QString &folder)
{
    if (!base.IsOpen() || !nativepath::IsRealFolder(folder))
        return platform::FileDescriptor();
    return base.Open(folder, O_RDONLY | O_DIRECTORY);
}

const QString kLinkNotFollowed = QStringLiteral(": a symbolic link on the way is not followed");

bool IsLinkAt(int folder, const QByteArray &name)
{
    struct stat status {};
    return ::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode);
}

// The archive a build writes, named through the child's own working folder.
// A bare relative name is not enough: 7zz makes the name whole with the
// working folder's path (getcwd) and creates that folder when it is
// missing, so a folder on that path swapped for a link meanwhile would get
// a folder made through it. The kernel's link to the working folder itself
// leads nowhere else.
QString InOwnFolder(const QString &name)
{
    return platform::ProcSelfMounted() ? QStringLiteral("/proc/self/cwd/") + name : name;
}

void SetBar(ProgressBarView *bar, double value)
{
    if (bar)
        bar->SetValue(value);
}

void StartBar(ProgressBarView *bar)
{
    if (bar) {
        bar->SetRange(0, 100);
        bar->SetValue(0);
    }
}

void AddToInstallationLog(const QString &line)
{
    if (GeneralMod)
        GeneralMod->InstallationLog.Add(line);
}

} // namespace

QString MyFileOp::GetArchivePassword()
{
    return Setup.ArchivePassword;
}

bool MyFileOp::ListArchive(const QString &archive, std::vector<ArchiveEntry> &entries, int package)
{
    // Taken before the listing: a file changed while it is read counts as
    // another next time.
    std::optional<platform::FileIdentity> identity;
    if (package < 0) {
        identity = platform::IdentityBeforeReading(archive);
    } else {
        identity = platform::IdentityOf(package);
        if (identity && !platform::LaterChangesShow(*identity))
            identity.reset();
    }
    const QString name = package < 0 ? archive : SharedFileName(package);
    if (name.isEmpty()) {
        Log(QStringLiteral("Nie można odczytać archiwum ") + archive + QStringLiteral(": /proc is not mounted"));
        return false;
    }
    QStringList arguments {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba")};
    arguments << kCommonSwitches << QStringLiteral("--") << name;
    const ArchiverOutcome outcome = RunArchiver(arguments, PasswordInput(GetArchivePassword()), {}, -1, package);
    auto parsed = outcome.Succeeded() ? ParseArchiveListing(outcome.output) : std::nullopt;
    if (!parsed) {
        Log(QStringLiteral("Nie można odczytać archiwum ") + archive + QStringLiteral(": ")
            + (outcome.Succeeded() ? QStringLiteral("nieczytelna lista") : outcome.Describe()));
        return false;
    }
    entries = std::move(*parsed);
    const std::lock_guard<std::mutex> lock(listedLock_);
    const bool unchanged = package < 0 ? platform::StillSame(archive, identity)
                                       : identity && platform::IdentityOf(package) == identity;
    lastListed_ = {archive, unchanged ? identity : std::nullopt, int(entries.size())};
    return true;
}

ArchiverOutcome MyFileOp::RunWithProgress(const QStringList &arguments, const QByteArray &input,
                                          const std::function<void(int percent, int filesDone)> &onProgress,
                                          int workingFolder, int sharedFile)
{
    ArchiverProgress progress;
    ArchiverCalls calls;
    calls.onOutput = [&](const QByteArray &chunk) {
        if (progress.Take(chunk))
            onProgress(progress.Percent(), progress.FilesDone());
    };
    calls.shouldStop = [this] {
        Pump();
        return archiveCancel_ || ApplicationTerminating();
    };
    return RunArchiver(arguments, input, calls, workingFolder, sharedFile);
}

int MyFileOp::GetArchiveItemCount(const QString &archive)
{
    if (!QFileInfo(archive).isFile())
        return 0;
    Pump();
    {
        const std::lock_guard<std::mutex> lock(listedLock_);
        if (archive == lastListed_.path && platform::StillSame(archive, lastListed_.identity))
            return lastListed_.count;
    }
    std::vector<ArchiveEntry> entries;
    const int count = ListArchive(archive, entries) ? int(entries.size()) : 0;
    Pump();
    return count;
}

// Files done count more than bytes: a database package holds many small
// pictures beside one large file.
void MyFileOp::UpdateExtractProgress(int percent, int filesDone)
{
    currentItem_ = std::min(filesDone, int(itemCount_));
    const double items = itemCount_ > 0 ? double(currentItem_) / itemCount_ : 0;
    const double fraction = items * 0.65 + std::clamp(percent, 0, 100) / 100.0 * 0.35;
    SetBar(itemBar_, fraction * 100);
    if (overallBar_ != itemBar_)
        SetBar(overallBar_, fraction * 100);
}

bool MyFileOp::ExtractArchive(const QString &archive, const QString &folder, ProgressBarView *overallBar,
                              ProgressBarView *itemBar)
{
    // Listed and extracted from one open file, so the entries vetted are
    // those written.
    const platform::FileDescriptor package(
        ::open(nativepath::Encode(archive).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (!package.IsOpen() || ::fstat(package.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        AddToInstallationLog(QStringLiteral("Archiwum nie istnieje: ") + archive);
        return false;
    }
    std::vector<ArchiveEntry> entries;
    if (!ListAndVet(archive, package.get(), entries))
        return false;
    // The archiver writes into a private folder made in the target, both
    // held open, and the entries go from there into the target by
    // descriptor: renaming or linking either folder's path, or one above
    // them, while this runs sends nothing elsewhere.
    const platform::ConfinedFolder base = BaseInside(folder, true);
    const platform::FileDescriptor target = OpenFolderBelow(base, folder);
    if (!target.IsOpen()) {
        Log(QStringLiteral("Nie można utworzyć folderu ") + folder + (base.MetLink() ? kLinkNotFollowed : QString()));
        return false;
    }
    const atfolder::StagingFolder staging(target.get(), kExtractPrefix);
    if (!staging.IsOpen()) {
        Log(QStringLiteral("Nie można utworzyć folderu ") + folder);
        return false;
    }
    if (!ExtractListed(archive, package.get(), int(entries.size()), staging.Fd(), overallBar, itemBar))
        return false;
    if (!PlaceExtracted(staging.Fd(), target.get(), folder)) {
        Log(QStringLiteral("Rozpakowanie ") + archive + QStringLiteral(" nie powiodło się: nie wszystko trafiło na miejsce"));
        return false;
    }
    return true;
}

bool MyFileOp::ExtractArchiveInto(const QString &archive, int package, int folder, ProgressBarView *overallBar,
                                  ProgressBarView *itemBar)
{
    std::vector<ArchiveEntry> entries;
    return ListAndVet(archive, package, entries)
        && ExtractListed(archive, package, int(entries.size()), folder, overallBar, itemBar);
}

// Every entry is vetted before anything is written.
bool MyFileOp::ListAndVet(const QString &archive, int package, std::vector<ArchiveEntry> &entries)
{
    archiveCancel_ = false;
    if (!ListArchive(archive, entries, package))
        return false;
    Pump();
    for (const ArchiveEntry &entry : entries) {
        if (!entry.refusal.isEmpty()) {
            Log(QStringLiteral("Archiwum ") + archive + QStringLiteral(" odrzucone: ") + entry.path
                + QStringLiteral(" (") + entry.refusal + QStringLiteral(")"));
            return false;
        }
    }
    return true;
}

// The archiver works in the private folder by its descriptor: nobody else
// can add to it, so no entry written there can be sent elsewhere through a
// link another process planted.
bool MyFileOp::ExtractListed(const QString &archive, int package, int itemCount, int folder,
                             ProgressBarView *overallBar, ProgressBarView *itemBar)
{
    itemBar_ = itemBar;
    overallBar_ = overallBar;
    itemCount_ = int32_t(itemCount);
    StartBar(itemBar);
    StartBar(overallBar);
    if (archiverStarting_)
        archiverStarting_();

    QStringList arguments {QStringLiteral("x")};
    arguments << kCommonSwitches << kProgressSwitches << QStringLiteral("-o.") << QStringLiteral("--")
              << SharedFileName(package);
    const ArchiverOutcome outcome = RunWithProgress(
        arguments, PasswordInput(GetArchivePassword()),
        [this](int percent, int files) { UpdateExtractProgress(percent, files); }, folder, package);
    const bool ok = outcome.Succeeded();
    if (!ok)
        Log(QStringLiteral("Rozpakowanie ") + archive + QStringLiteral(" nie powiodło się: ") + outcome.Describe());
    Pump();
    itemBar_ = overallBar_ = nullptr;
    itemCount_ = 0;
    currentItem_ = 0;
    return ok;
}

// The tree the archiver wrote holds only files and folders (links and
// devices were refused with the listing). It goes into place entry by
// entry, from folder to folder by descriptor: a folder of the target that is
// a link is skipped with what it would hold, never written through; so is a
// target that cannot be replaced. False when an entry could not be moved
// for any other reason.
bool MyFileOp::PlaceExtracted(int from, int to, const QString &toPath)
{
    bool complete = true;
    for (const platform::FolderItem &entry : platform::ListFolder(from).value_or(std::vector<platform::FolderItem> {})) {
        const QString target = platform::WithTrailingSlash(toPath) + QFile::decodeName(entry.name);
        if (entry.kind == platform::EntryKind::Folder) {
            if (::mkdirat(to, entry.name.constData(), 0777) != 0 && errno != EEXIST) {
                Log(QStringLiteral("Nie można utworzyć folderu ") + target + QStringLiteral(": ")
                    + QString::fromLocal8Bit(std::strerror(errno)));
                complete = false;
                continue;
            }
            const platform::FileDescriptor source = atfolder::OpenFolder(from, entry.name);
            const platform::FileDescriptor into = atfolder::OpenFolder(to, entry.name);
            if (!into.IsOpen()) {
                Log(QStringLiteral("Pominięto ") + target + (IsLinkAt(to, entry.name) ? kLinkNotFollowed : QString()));
            } else if (!source.IsOpen()) {
                Log(QStringLiteral("Pominięto ") + target + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
                complete = false;
            } else {
                complete = PlaceExtracted(source.get(), into.get(), target) && complete;
            }
        } else if (entry.kind == platform::EntryKind::File) {
            complete = PlaceItem(from, to, entry.name, target) && complete;
        }
    }
    return complete;
}

// A target that cannot be deleted (read-only, in use, a folder or anything
// but a file or link) keeps its place and the item is skipped. Where nothing
// stands yet, one call moves the item without a look first: it never
// replaces what another process put there meanwhile, which then gets the
// look like any target (as does everything on a file system without
// RENAME_NOREPLACE).
bool MyFileOp::PlaceItem(int from, int to, const QByteArray &name, const QString &target)
{
    if (::renameat2(from, name.constData(), to, name.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (!CanReplaceAt(to, name, true)) {
        Log(QStringLiteral("Pominięto ") + target);
        return true;
    }
    if (::renameat(from, name.constData(), to, name.constData()) == 0)
        return true;
    Log(QStringLiteral("Pominięto ") + target + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    return false;
}

bool MyFileOp::CompressArchive(const QString &archive, const QStringList &files, const QStringList &folders,
                               const QStringList &exclusions, const QString &password, ProgressBarView *bar)
{
    archiveCancel_ = false;
    StartBar(bar);
    Pump();
    QStringList inputs;
    for (const QString &file : files)
        inputs.append(QFileInfo(file).absoluteFilePath());
    bool ok = CollectFolderInputs(folders, exclusions, inputs);
    // Built in a private folder beside the archive that the archiver works
    // in by descriptor, then moved over it from folder to folder by
    // descriptor.
    const QFileInfo target(archive);
    const platform::ConfinedFolder base = BaseOf(target.absoluteFilePath());
    const platform::FileDescriptor parent = ok ? OpenFolderBelow(base, target.absolutePath()) : platform::FileDescriptor(-1);
    std::optional<atfolder::StagingFolder> staging;
    if (parent.get() >= 0)
        staging.emplace(parent.get(), kPackPrefix);
    if (ok && (inputs.isEmpty() || !staging || !staging->IsOpen())) {
        Log(QStringLiteral("Nie można spakować ") + archive
            + (parent.get() < 0 && base.MetLink() ? kLinkNotFollowed : QString()));
        ok = false;
    }
    if (ok && archiverStarting_)
        archiverStarting_();
    if (ok) {
        const QByteArray name = QFile::encodeName(target.fileName());
        QStringList arguments {QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-snl")};
        arguments << kCommonSwitches << kProgressSwitches;
        if (!password.isEmpty())
            arguments << QStringLiteral("-p");
        arguments << QStringLiteral("--") << InOwnFolder(target.fileName()) << inputs;
        const ArchiverOutcome outcome = RunWithProgress(
            arguments, PasswordInput(password), [bar](int percent, int) { SetBar(bar, percent); }, staging->Fd());
        ok = outcome.Succeeded();
        QString why = outcome.Describe();
        if (ok && ::renameat(staging->Fd(), name.constData(), parent.get(), name.constData()) != 0) {
            why = QString::fromLocal8Bit(std::strerror(errno));
            ok = false;
        }
        if (!ok)
            Log(QStringLiteral("Pakowanie ") + archive + QStringLiteral(" nie powiodło się: ") + why);
    }
    staging.reset();
    SetBar(bar, 100);
    Pump();
    return ok;
}

// Each folder's direct files, less the excluded names, and its subfolders
// whole: its contents stand at the archive's root. A folder that is missing
// fails the build.
bool MyFileOp::CollectFolderInputs(const QStringList &folders, const QStringList &exclusions, QStringList &inputs)
{
    QStringList excluded;
    for (const QString &exclusion : exclusions)
        excluded.append(QFileInfo(exclusion).fileName().toLower());
    for (const QString &folder : folders) {
        if (!nativepath::IsRealFolder(folder)) {
            Log(QStringLiteral("Folder nie istnieje: ") + folder);
            return false;
        }
        const QString absolute = QFileInfo(folder).absoluteFilePath();
        for (const QString &file : ListFiles(absolute, QStringLiteral("*.*"))) {
            // A copy a killed run left half-written is no file of the folder.
            const QString name = QFileInfo(file).fileName();
            if (!excluded.contains(name.toLower()) && CutCopyTarget(name).isEmpty())
                inputs.append(file);
            Pump();
        }
        inputs << ListSubfolders(absolute);
    }
    return true;
}

bool MyFileOp::CompressFiles(const QString &archive, ProgressBarView *bar, const QStringList &files)
{
    return CompressArchive(archive, files, {}, {}, QString(), bar);
}

bool MyFileOp::CompressFolder(const QString &archive, const QString &folder, ProgressBarView *bar)
{
    return CompressArchive(archive, {}, {folder}, {}, QString(), bar);
}
