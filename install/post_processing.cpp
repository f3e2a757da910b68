// After a database package: DWX files above version 203 rewritten in version 203 for products below
// 2.0.6.0 (through the DWX writer's own replace-by-rename; its messages go to the run's message
// list), the Access or Firebird twin of a tile database removed by the product's age, all before
// the database's ini goes in; and, once it is in, the materials folder tidied for tile modules
// 2.0.1 to 2.0.4.5 through FixTileBaseFolder, which the file operations plug in.
#include "install/download_manager.h"

#include "connection/remote_base.h"
#include "connection/ruv_dm.h"
#include "dwx/klasa_dwx.h"
#include "install/file_walk.h"
#include "install/finish_installation.h"
#include "install/shell_ops.h"
#include "platform/file_version.h"
#include "platform/folder_sync.h"
#include "platform/safe_path.h"
#include "products/aplikacja.h"
#include "products/module_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <exception>

namespace {

constexpr int kTilesCategory = 0;
constexpr int kMaterialsCategory = 6;

// Products below this version read DWX files up to version 203 only.
constexpr TFileVersion kDwxThreshold{2, 0, 6, 0};
// Products below this version open the Access form of a tile database,
// later ones the Firebird form.
constexpr TFileVersion kFirebirdThreshold{2, 0, 0, 0};

// The package's folder below the product folder; nullopt when the server's
// folder is refused or a link on the way leads out of the product.
std::optional<QString> PackageFolder(const QString &productFolder, const TRemoteBase &base)
{
    const std::optional<QString> relative = base.RelativeFolder();
    const std::optional<QString> folder =
        relative ? platform::ResolveCaseInsensitive(productFolder, *relative) : std::nullopt;
    if (!folder || !platform::StaysInsideOnDisk(productFolder, *folder))
        return std::nullopt;
    return folder;
}

} // namespace

bool TDownloadManager::AfterBaseInstalled(const TRemoteBase &base)
{
    TAplikacja *product = GetCurrentApplication();
    if (!product)
        return true;
    const QString productFolder = platform::WithTrailingSlash(product->ProductFolder);
    const int category = base.GetCategory();
    const std::optional<QString> folder = PackageFolder(productFolder, base);
    if (category != kTilesCategory) {
        try {
            if (folder && IsVersionLower(product->WersjaKafli, kDwxThreshold))
                return ConvertDwxFolder(*folder);
        } catch (const std::exception &) {
            // Files the rewrite did not reach stay as the package brought
            // them; that alone does not hold the database back.
        }
    } else if (IsVersionLower(product->WersjaKafli, kFirebirdThreshold)) {
        RemoveFdbTwin(base);
    } else {
        RemoveMdbTwin(base);
    }
    return true;
}

void TDownloadManager::TidyMaterialsFolder(const TRemoteBase &base)
{
    TAplikacja *product = GetCurrentApplication();
    if (!product)
        return;
    const QString productFolder = platform::WithTrailingSlash(product->ProductFolder);
    if (base.GetCategory() != kMaterialsCategory || !FixTileBaseFolder || !IsOldTileModule(productFolder))
        return;
    const std::optional<QString> package = base.PathBelow(productFolder);
    const QString packageFolder = package ? QFileInfo(*package).absolutePath() : QString();
    if (!packageFolder.isEmpty() && platform::StaysInsideOnDisk(productFolder, packageFolder))
        FixTileBaseFolder(packageFolder);
}

// A rewritten file whose folder cannot be synced fails as its write would
// have failed without the batch: a stop of the machine may bring back the
// version the product cannot read, so the database is not yet installed.
bool TDownloadManager::ConvertDwxFolder(const QString &path)
{
    // The rewritten files' folders go to the disk once each, at the end.
    platform::FolderSyncBatch renames;
    VisitFilesWithSuffix(path, QStringLiteral("dwx"), [this](const QString &file) { ConvertDwxFile(file); });
    if (renames.Sync())
        return true;
    fileOp_.Log(renames.Error());
    if (RuvDM)
        RuvDM->Log(QStringLiteral("The DWX files rewritten below '%1' may not survive a stop of the machine (%2); "
                                  "the database counts as not installed")
                       .arg(path, renames.Error()));
    return false;
}

void TDownloadManager::ConvertDwxFile(const QString &path)
{
    KlasaDwx dwx;
    dwx.SetMessageSink([this, path](const QString &text) { AddMessage(path + QStringLiteral(": ") + text); });
    dwx.Load(path);
    if (dwx.Version <= KlasaDwx::kRewriteVersion)
        return;
    // Written from the product folder, so that no link swapped in since the
    // walk leads the rewrite out of it.
    if (const std::optional<QByteArray> bytes = dwx.Encode(KlasaDwx::kRewriteVersion))
        fileOp_.WriteFileBelow(ProductFolder(), path, *bytes);
}

// The tile modules 2.0.1 to 2.0.4.5 keep materials in a folder layout of
// their own.
bool TDownloadManager::IsOldTileModule(const QString &productFolder)
{
    const QString module = ProductFile(productFolder, products::TileModuleFile);
    if (!FileExists(module))
        return false;
    std::array<int32_t, 4> p{};
    ShellOps::GetFileVersionParts(module, p);
    return p[0] == 2 && p[1] == 0 && ((p[2] >= 1 && p[2] <= 3) || (p[2] == 4 && p[3] <= 5));
}

namespace {

// Of a tile database that came as both an Access and a Firebird file, the
// one the product cannot open goes.
void RemoveTwin(MyFileOp &fileOp, const TAplikacja *product, const TRemoteBase &base, const QString &removedSuffix)
{
    if (base.GetCategory() != kTilesCategory || !product)
        return;
    const QString productFolder = platform::WithTrailingSlash(product->ProductFolder);
    const std::optional<QString> path = base.PathBelow(productFolder);
    if (!path)
        return;
    const QFileInfo package(*path);
    const QString folder = package.absolutePath();
    const QString fdb = ProductFile(folder, package.completeBaseName() + QStringLiteral(".fdb"));
    const QString mdb = ProductFile(folder, package.completeBaseName() + QStringLiteral(".mdb"));
    if (!FileExists(fdb) || !FileExists(mdb))
        return;
    const QString &victim = removedSuffix == QLatin1String(".fdb") ? fdb : mdb;
    fileOp.RemoveFileBelow(productFolder, victim);
}

} // namespace

void TDownloadManager::RemoveFdbTwin(const TRemoteBase &base)
{
    RemoveTwin(fileOp_, GetCurrentApplication(), base, QStringLiteral(".fdb"));
}

void TDownloadManager::RemoveMdbTwin(const TRemoteBase &base)
{
    RemoveTwin(fileOp_, GetCurrentApplication(), base, QStringLiteral(".mdb"));
}
