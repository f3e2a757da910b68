// What happens to the installed copy of a database before its new package
// goes in. The backup archive is built while the installed files stay under
// their own names: what goes into it under stamped names lies in a hidden
// folder beside them, so a run that dies half-way still leaves a working
// installation.
#include "install/download_manager.h"

#include "connection/remote_base.h"
#include "connection/ruv_dm.h"
#include "environment/profile_ini.h"
#include "environment/text_routines.h"
#include "install/finish_installation.h"
#include "install/native_paths.h"
#include "install/progress_bar_view.h"
#include "platform/regular_file.h"
#include "platform/safe_path.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <filesystem>

#include <unistd.h>

namespace {

constexpr int kTilesCategory = 0;
constexpr int kGroutCategory = 7;

const QString kInfo = QStringLiteral("info");
constexpr qint64 kMaxNoteBytes = 1024 * 1024;
const QString kBaseName = QStringLiteral("BAZA");

// "a.b.7z" -> "a.b": only the last extension goes.
QString WithoutExtension(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

// A hidden folder beside `unstamped` for what goes into its backup. The
// ones a dead run left for the same name go first: they hold the old files
// as links and would keep their space taken for good.
void RemoveBackupSides(MyFileOp &fileOp, const QString &unstamped)
{
    const QFileInfo info(unstamped);
    const QString prefix = QStringLiteral(".backup-") + info.fileName() + QLatin1Char('_');
    for (const nativepath::FolderEntry &entry : nativepath::ReadFolder(info.path())) {
        if (entry.kind == platform::EntryKind::Folder && entry.name.startsWith(prefix))
            fileOp.Delete(entry.path, true);
    }
}

QString MakeBackupSide(MyFileOp &fileOp, const QString &unstamped, const QString &stamp)
{
    RemoveBackupSides(fileOp, unstamped);
    const QFileInfo info(unstamped);
    const QString side = platform::WithTrailingSlash(info.path()) + QStringLiteral(".backup-") + info.fileName() + stamp;
    return fileOp.MakeFolders(side) ? side : QString();
}

// A hard link costs no space; a file system without them gets a copy.
bool PlaceAside(MyFileOp &fileOp, const QString &from, const QString &to)
{
    return fileOp.HardLink(from, to) || fileOp.CopyFileStream(from, to, true);
}

// Beside the installed copy, hidden: which backup archive holds it, and the
// digest of its ini then.
QString BackupNotePath(const QString &unstamped)
{
    const QFileInfo info(unstamped);
    return platform::WithTrailingSlash(info.path()) + QStringLiteral(".backup-") + info.fileName() + QStringLiteral(".note");
}

QByteArray IniDigest(const QString &ini)
{
    const platform::RegularFile read = platform::ReadRegularFile(ini, kMaxNoteBytes);
    if (read.status != platform::FileRead::Read || !read.whole)
        return {};
    return QCryptographicHash::hash(read.bytes, QCryptographicHash::Md5).toHex();
}

void SetBackupStatus(const QString &text)
{
    if (RuvDM)
        RuvDM->SetStatusText(text);
}

// The archive holds what lies in `side` and the contents of `folders`; the
// side folder goes whichever way the build ends.
bool PackBackup(MyFileOp &fileOp, const QString &stamped, const QString &side, const QStringList &folders,
                const QStringList &exclusions, ProgressBarView *bar)
{
    const QStringList files = fileOp.ListFiles(side, QStringLiteral("*.*"));
    const bool ok = fileOp.CompressArchive(stamped + QStringLiteral(".7z"), files, folders, exclusions, QString(), bar);
    fileOp.Delete(side, true);
    return ok;
}

} // namespace

bool TDownloadManager::BackupExistingBase(TRemoteBase &base, int category, const QString &folder, bool &unpackWanted,
                                          int choice)
{
    unpackWanted = true;
    QStringList superseded;
    return PrepareInstalledCopy(base, category, folder, choice, superseded);
}

bool TDownloadManager::PrepareInstalledCopy(const TRemoteBase &base, int category, const QString &folder, int choice,
                                            QStringList &superseded)
{
    if (!nativepath::IsRealFolder(folder))
        return true;
    if (category == kTilesCategory || category == kGroutCategory)
        return PrepareTileBase(base, folder, choice, superseded);
    if (category >= 1 && category <= 3 && choice == 1)
        return ArchiveFolderBase(folder);
    return true;
}

// The package brings the database file and the ini again, so the installed
// ones it does not overwrite go once it is in. Archiving asks for the ini
// and both forms of the database.
bool TDownloadManager::PrepareTileBase(const TRemoteBase &base, const QString &folder, int choice,
                                       QStringList &superseded)
{
    const QString stemName = WithoutExtension(base.Name);
    const auto file = [&](const char *extension) { return ProductFile(folder, stemName + QLatin1String(extension)); };
    const QString ini = file(".ini");
    const QString mdb = file(".mdb");
    const QString fdb = file(".fdb");
    const QString database = FileExists(fdb) ? fdb : mdb;
    if (FileExists(ini))
        superseded.append(ini);
    if (choice != 1 || !FileExists(ini) || !FileExists(mdb) || !FileExists(fdb))
        return true;
    superseded.append(database);

    const QString unstamped = platform::WithTrailingSlash(folder) + stemName;
    if (ReuseBackup(unstamped, ini))
        return true;
    const QString stamp = FormatTimeStamp();
    const QString stamped = unstamped + stamp;
    const QString side = MakeBackupSide(fileOp_, unstamped, stamp);
    const QString sideName = platform::WithTrailingSlash(side) + QFileInfo(stamped).fileName();
    const bool placed = !side.isEmpty()
                     && PlaceAside(fileOp_, database, sideName + QLatin1Char('.') + QFileInfo(database).suffix())
                     && PlaceAside(fileOp_, ini, sideName + QStringLiteral(".ini"));
    if (!placed) {
        fileOp_.Log(QStringLiteral("Nie można przygotować kopii ") + database);
        if (!side.isEmpty())
            fileOp_.Delete(side, true);
        return false;
    }
    // Noted first: the archive appears only once complete, so a note that
    // names a missing one is never taken.
    NoteBackup(unstamped, stamped + QStringLiteral(".7z"), ini);
    if (PackBackup(fileOp_, stamped, side, {}, {}, mainBar_))
        return true;
    DropBackupNote();
    return false;
}

// The archived ini names the database as the old one, so a restored copy
// can be told from the new package; the installed ini stays as it is.
bool TDownloadManager::ArchiveFolderBase(const QString &folder)
{
    const QString ini = fileOp_.FirstMatchingFile(folder, QStringLiteral("*.ini"));
    if (ReuseBackup(nativepath::WithoutTrailingSlash(folder), ini))
        return true;
    const QString name = ini.isEmpty() ? QString() : TProfileIni(ini).ReadString(kInfo, kBaseName, QString());
    const QString status = RuvDM ? RuvDM->StatusText() : QString();
    SetBackupStatus(QStringLiteral("Pakowanie"));
    const QString stamp = FormatTimeStamp();
    const QString stamped = nativepath::WithoutTrailingSlash(folder) + stamp;
    const QString side = MakeBackupSide(fileOp_, nativepath::WithoutTrailingSlash(folder), stamp);
    bool ok = !side.isEmpty();
    QStringList exclusions;
    if (ok && !name.isEmpty()) {
        const QString tagged = platform::WithTrailingSlash(side) + QFileInfo(ini).fileName();
        TProfileIni copy(ini);
        copy.WriteString(kInfo, kBaseName, name + QStringLiteral(" [old") + stamp + QLatin1Char(']'));
        const std::optional<QByteArray> bytes = copy.Bytes(tagged);
        ok = bytes && fileOp_.WriteFile(tagged, *bytes);
        exclusions.append(ini);
    }

    Phase = 2;
    // The packing drives the main bar in percent; the installation's own
    // scale comes back afterwards.
    const double minimum = mainBar_ ? mainBar_->Minimum() : 0;
    const double maximum = mainBar_ ? mainBar_->Maximum() : 0;
    const double value = mainBar_ ? mainBar_->Value() : 0;
    if (ok) {
        NoteBackup(nativepath::WithoutTrailingSlash(folder), stamped + QStringLiteral(".7z"), ini);
        ok = PackBackup(fileOp_, stamped, side, {folder}, exclusions, mainBar_);
        if (!ok)
            DropBackupNote();
    }
    else if (!side.isEmpty())
        fileOp_.Delete(side, true);
    Phase = 1;
    if (mainBar_) {
        mainBar_->SetRange(minimum, maximum);
        mainBar_->SetValue(value);
    }
    SetBackupStatus(status);
    if (!ok)
        fileOp_.Log(QStringLiteral("Nie można zarchiwizować ") + folder);
    return ok;
}

bool TDownloadManager::ReuseBackup(const QString &unstamped, const QString &ini)
{
    const QString note = BackupNotePath(unstamped);
    const platform::RegularFile read = platform::ReadRegularFile(note, kMaxNoteBytes);
    if (read.status != platform::FileRead::Read)
        return false;
    const QStringList lines = QString::fromUtf8(read.bytes).split(QLatin1Char('\n'));
    const QString archive = platform::WithTrailingSlash(QFileInfo(unstamped).path()) + lines[0];
    const auto name = platform::SafeRelativeComponents(lines[0]);
    const bool same = lines.size() == 2 && !ini.isEmpty() && name && name->size() == 1
                   && lines[0].startsWith(QFileInfo(unstamped).fileName() + QLatin1Char('_'))
                   && QFileInfo(archive).isFile() && !QFileInfo(archive).isSymLink() && !lines[1].isEmpty()
                   && lines[1].toLatin1() == IniDigest(ini);
    if (!same) {
        // Of another installed copy, or of a backup never finished.
        fileOp_.Delete(note, true);
        return false;
    }
    // A run that died once the archive was in may have left its side folder.
    RemoveBackupSides(fileOp_, unstamped);
    fileOp_.Log(QStringLiteral("Kopia ") + archive + QStringLiteral(" z przerwanej instalacji pozostaje kopią zapasową"));
    backupNote_ = note;
    return true;
}

void TDownloadManager::DropBackupNote()
{
    if (!backupNote_.isEmpty())
        fileOp_.Delete(backupNote_, true);
    backupNote_.clear();
}

void TDownloadManager::NoteBackup(const QString &unstamped, const QString &archive, const QString &ini)
{
    const QByteArray digest = ini.isEmpty() ? QByteArray() : IniDigest(ini);
    if (digest.isEmpty())
        return;
    const QString note = BackupNotePath(unstamped);
    if (fileOp_.WriteFile(note, QFileInfo(archive).fileName().toUtf8() + '\n' + digest))
        backupNote_ = note;
}
