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
#include "platform/safe_path.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>

#include <unistd.h>

namespace {

constexpr int kTilesCategory = 0;
constexpr int kGroutCategory = 7;

const QString kInfo = QStringLiteral("info");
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
QString MakeBackupSide(const QString &unstamped, const QString &stamp)
{
    const QFileInfo info(unstamped);
    const QString prefix = QStringLiteral(".backup-") + info.fileName() + QLatin1Char('_');
    for (const nativepath::FolderEntry &entry : nativepath::ReadFolder(info.path())) {
        if (entry.type == std::filesystem::file_type::directory && entry.name.startsWith(prefix))
            nativepath::RemoveTree(entry.path);
    }
    const QString side = platform::WithTrailingSlash(info.path()) + QStringLiteral(".backup-") + info.fileName() + stamp;
    return QDir().mkdir(side) ? side : QString();
}

// A hard link costs no space; a file system without them gets a copy.
bool PlaceAside(MyFileOp &fileOp, const QString &from, const QString &to)
{
    return ::link(nativepath::Encode(from).constData(), nativepath::Encode(to).constData()) == 0
        || fileOp.CopyFileStream(from, to, true);
}

void SetStatus(const QString &text)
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
    nativepath::RemoveTree(side);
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
    const QString stamp = FormatTimeStamp();
    const QString stamped = unstamped + stamp;
    const QString side = MakeBackupSide(unstamped, stamp);
    const QString sideName = platform::WithTrailingSlash(side) + QFileInfo(stamped).fileName();
    const bool placed = !side.isEmpty()
                     && PlaceAside(fileOp_, database, sideName + QLatin1Char('.') + QFileInfo(database).suffix())
                     && PlaceAside(fileOp_, ini, sideName + QStringLiteral(".ini"));
    if (!placed) {
        fileOp_.Log(QStringLiteral("Nie można przygotować kopii ") + database);
        if (!side.isEmpty())
            nativepath::RemoveTree(side);
        return false;
    }
    return PackBackup(fileOp_, stamped, side, {}, {}, mainBar_);
}

// The archived ini names the database as the old one, so a restored copy
// can be told from the new package; the installed ini stays as it is.
bool TDownloadManager::ArchiveFolderBase(const QString &folder)
{
    const QString ini = fileOp_.FirstMatchingFile(folder, QStringLiteral("*.ini"));
    const QString name = ini.isEmpty() ? QString() : TProfileIni(ini).ReadString(kInfo, kBaseName, QString());
    const QString status = RuvDM ? RuvDM->StatusText() : QString();
    SetStatus(QStringLiteral("Pakowanie"));
    const QString stamp = FormatTimeStamp();
    const QString stamped = nativepath::WithoutTrailingSlash(folder) + stamp;
    const QString side = MakeBackupSide(nativepath::WithoutTrailingSlash(folder), stamp);
    bool ok = !side.isEmpty();
    QStringList exclusions;
    if (ok && !name.isEmpty()) {
        const QString tagged = platform::WithTrailingSlash(side) + QFileInfo(ini).fileName();
        TProfileIni copy(ini);
        copy.WriteString(kInfo, kBaseName, name + QStringLiteral(" [old") + stamp + QLatin1Char(']'));
        ok = copy.Save(tagged);
        exclusions.append(ini);
    }

    Phase = 2;
    // The packing drives the main bar in percent; the installation's own
    // scale comes back afterwards.
    const double minimum = mainBar_ ? mainBar_->Minimum() : 0;
    const double maximum = mainBar_ ? mainBar_->Maximum() : 0;
    const double value = mainBar_ ? mainBar_->Value() : 0;
    if (ok)
        ok = PackBackup(fileOp_, stamped, side, {folder}, exclusions, mainBar_);
    else if (!side.isEmpty())
        nativepath::RemoveTree(side);
    Phase = 1;
    if (mainBar_) {
        mainBar_->SetRange(minimum, maximum);
        mainBar_->SetValue(value);
    }
    SetStatus(status);
    if (!ok)
        fileOp_.Log(QStringLiteral("Nie można zarchiwizować ") + folder);
    return ok;
}
