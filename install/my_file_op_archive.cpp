#include "install/my_file_op.h"

#include "environment/application_end.h"
#include "environment/general_mod.h"
#include "environment/my_setup.h"
#include "install/archiver_output.h"
#include "install/archiver_run.h"
#include "install/native_paths.h"
#include "platform/confined_folder.h"
#include "platform/safe_path.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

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
const QString kUniqueTail = QStringLiteral("XXXXXX");

// A private folder (mode 0700) in `parent` for the archiver's output. One
// that a killed run left there goes first.
QString MakePrivateFolder(const platform::ConfinedFolder &base, const QString &parent, const QString &prefix)
{
    for (const nativepath::FolderEntry &entry : nativepath::ReadFolder(parent)) {
        if (entry.type == fs::file_type::directory && entry.name.startsWith(prefix)
            && entry.name.size() == prefix.size() + kUniqueTail.size())
            base.RemoveTree(entry.path);
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString tail = QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(1 << 24), 6, 16, QLatin1Char('0'));
        const QString folder = platform::WithTrailingSlash(parent) + prefix + tail;
        if (base.MakeFolder(folder, 0700, true))
            return folder;
        if (errno != EEXIST)
            break;
    }
    return QString();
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

bool MyFileOp::ListArchive(const QString &archive, std::vector<ArchiveEntry> &entries)
{
    QStringList arguments {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba")};
    arguments << kCommonSwitches << QStringLiteral("--") << archive;
    const ArchiverOutcome outcome = RunArchiver(arguments, PasswordInput(GetArchivePassword()), {});
    auto parsed = outcome.Succeeded() ? ParseArchiveListing(outcome.output) : std::nullopt;
    if (!parsed) {
        Log(QStringLiteral("Nie można odczytać archiwum ") + archive + QStringLiteral(": ")
            + (outcome.Succeeded() ? QStringLiteral("nieczytelna lista") : outcome.Describe()));
        return false;
    }
    entries = std::move(*parsed);
    return true;
}

ArchiverOutcome MyFileOp::RunWithProgress(const QStringList &arguments, const QByteArray &input,
                                          const std::function<void(int percent, int filesDone)> &onProgress)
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
    return RunArchiver(arguments, input, calls);
}

int MyFileOp::GetArchiveItemCount(const QString &archive)
{
    if (!QFileInfo(archive).isFile())
        return 0;
    Pump();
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
    if (!QFileInfo(archive).isFile()) {
        AddToInstallationLog(QStringLiteral("Archiwum nie istnieje: ") + archive);
        return false;
    }
    archiveCancel_ = false;
    std::vector<ArchiveEntry> entries;
    if (!ListArchive(archive, entries))
        return false;
    Pump();
    for (const ArchiveEntry &entry : entries) {
        if (!entry.refusal.isEmpty()) {
            Log(QStringLiteral("Archiwum ") + archive + QStringLiteral(" odrzucone: ") + entry.path
                + QStringLiteral(" (") + entry.refusal + QStringLiteral(")"));
            return false;
        }
    }
    const platform::ConfinedFolder base = BaseInside(folder, true);
    const QString staging = base.IsOpen() && nativepath::IsRealFolder(folder)
                              ? MakePrivateFolder(base, folder, kExtractPrefix)
                              : QString();
    if (staging.isEmpty()) {
        Log(QStringLiteral("Nie można utworzyć folderu ") + folder);
        return false;
    }
    itemBar_ = itemBar;
    overallBar_ = overallBar;
    itemCount_ = int32_t(entries.size());
    StartBar(itemBar);
    StartBar(overallBar);

    QStringList arguments {QStringLiteral("x")};
    arguments << kCommonSwitches << kProgressSwitches << QStringLiteral("-o") + staging << QStringLiteral("--")
              << archive;
    const ArchiverOutcome outcome = RunWithProgress(arguments, PasswordInput(GetArchivePassword()),
                                                    [this](int percent, int files) { UpdateExtractProgress(percent, files); });
    const bool ok = outcome.Succeeded();
    if (ok)
        PlaceExtracted(base, staging, folder);
    else
        Log(QStringLiteral("Rozpakowanie ") + archive + QStringLiteral(" nie powiodło się: ") + outcome.Describe());
    base.RemoveTree(staging);
    Pump();
    itemBar_ = overallBar_ = nullptr;
    itemCount_ = 0;
    currentItem_ = 0;
    return ok;
}

// The tree the archiver wrote holds only files and folders (links and
// devices were refused with the listing). It goes into place entry by
// entry, resolved from the target's base, so a folder of the target that is
// a link is skipped with what it would hold, never written through.
void MyFileOp::PlaceExtracted(const platform::ConfinedFolder &base, const QString &from, const QString &to)
{
    for (const nativepath::FolderEntry &entry : nativepath::ReadFolder(from)) {
        const QString target = platform::WithTrailingSlash(to) + entry.name;
        if (entry.type == fs::file_type::directory) {
            if (base.MakeFolder(target)) {
                PlaceExtracted(base, entry.path, target);
            } else {
                Refused(base);
                Log(QStringLiteral("Pominięto ") + target);
            }
        } else if (entry.type == fs::file_type::regular) {
            PlaceItem(base, entry.path, target);
        }
    }
}

// A target that cannot be deleted (read-only, in use, a folder or anything
// but a file or link) keeps its place and the item is skipped.
void MyFileOp::PlaceItem(const platform::ConfinedFolder &base, const QString &from, const QString &to)
{
    if (!CanReplace(to, true, nullptr) || (!base.Rename(from, to, true) && Refused(base)))
        Log(QStringLiteral("Pominięto ") + to);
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
    const QFileInfo target(archive);
    const platform::ConfinedFolder base = BaseOf(target.absoluteFilePath());
    const QString staging = ok && base.IsOpen() ? MakePrivateFolder(base, target.absolutePath(), kPackPrefix) : QString();
    if (ok && (inputs.isEmpty() || staging.isEmpty())) {
        Log(QStringLiteral("Nie można spakować ") + archive);
        ok = false;
    }
    if (ok) {
        const QString building = staging + QStringLiteral("/") + target.fileName();
        QStringList arguments {QStringLiteral("a"), QStringLiteral("-t7z"), QStringLiteral("-snl")};
        arguments << kCommonSwitches << kProgressSwitches;
        if (!password.isEmpty())
            arguments << QStringLiteral("-p");
        arguments << QStringLiteral("--") << building << inputs;
        const ArchiverOutcome outcome =
            RunWithProgress(arguments, PasswordInput(password), [bar](int percent, int) { SetBar(bar, percent); });
        ok = outcome.Succeeded() && (base.Rename(building, target.absoluteFilePath(), true) || Refused(base));
        if (!ok)
            Log(QStringLiteral("Pakowanie ") + archive + QStringLiteral(" nie powiodło się: ") + outcome.Describe());
    }
    if (!staging.isEmpty())
        base.RemoveTree(staging);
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
            if (!excluded.contains(QFileInfo(file).fileName().toLower()))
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
