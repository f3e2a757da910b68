// The finalisation of the current product after its program files (uninstall entry, menu links,
// manuals, defaultIDav, the desktop icon once per product under Icos) and the viewer's desktop
// link (IcosOb) and file type after a database package: the classes-root values, and for the
// desktop a shared-mime-info package in $XDG_DATA_HOME/mime/packages with a hidden handler entry,
// update-mime-database run when it is installed. Every step writes only what differs; keys that
// are only read are opened read-only. The log texts keep their old wording, misspelling included.
#include "install/download_manager.h"

#include "environment/general_mod.h"
#include "environment/registry_values.h"
#include "install/finish_installation.h"
#include "install/shell_ops.h"
#include "platform/drive_path.h"
#include "platform/find_files.h"
#include "platform/registry.h"
#include "platform/safe_path.h"
#include "products/aplikacja.h"
#include "products/kitchen_products.h"
#include "products/module_files.h"
#include "products/tile_products.h"

#include <QFileInfo>

#include <exception>

namespace {

// Name of the manuals' sub-menu.
constexpr int kManualsMenuText = 186;

const QString kDefaultIDav = QStringLiteral("defaultIDav");

// The second-generation products of the three lines that finalisation
// serves; the professional edition is a kitchen product, so it is tested
// first.
enum class FinishedKind { None, LumioPro, Other };

FinishedKind KindOf(TAplikacja *product)
{
    if (dynamic_cast<TZorvLumioPro *>(product))
        return FinishedKind::LumioPro;
    if (dynamic_cast<TZorvVantor6 *>(product) || dynamic_cast<TZorvLumio2 *>(product))
        return FinishedKind::Other;
    return FinishedKind::None;
}

} // namespace

QString ProductFile(const QString &folder, const QString &relative)
{
    return platform::ResolveCaseInsensitive(folder, relative).value_or(QString());
}

bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void LogInstallation(const QString &line)
{
    if (GeneralMod)
        GeneralMod->InstallationLog.Add(line);
}

ShellOps &TDownloadManager::Shell()
{
    if (!shellOps_)
        shellOps_ = std::make_unique<ShellOps>();
    return *shellOps_;
}

void TDownloadManager::FinishInstallation()
{
    TAplikacja *product = GetCurrentApplication();
    if (!product)
        return;
    const QString commandLine =
        QStringLiteral("/product:") + product->GetShortCode() + QStringLiteral(" /langcode:") + product->Language;
    const QString displayName = product->GetDisplayName(false);
    const QString programFolder = product->GetExeDir();
    const QString exeName = product->GetExeName();
    Shell().WriteUninstallEntry(programFolder, displayName, exeName, commandLine);

    const FinishedKind kind = KindOf(product);
    if (kind == FinishedKind::None || !product->IsUpdatedEdition())
        return;
    const QString title = product->GetTitle();
    AddStartMenuShortcuts(title, programFolder, exeName, product->GetEditionDir());
    if (kind == FinishedKind::LumioPro)
        AddManualShortcuts(title, programFolder + QStringLiteral("manuals"));
    CopyDefaultIDav();

    // The desktop icon is made once per product, never again once recorded,
    // even when the user has removed it.
    const QString editionFolder = product->GetProgramDir();
    const QString exe = ProductFile(editionFolder, exeName);
    if (IsIconCreated(displayName) || !FileExists(exe)
        || !FileExists(ProductFile(editionFolder, products::TileModuleFile)))
        return;
    Shell().CreateDesktopLink(exe, title, false, QString(), QString());
    MarkIconCreated(displayName, title);
}

void TDownloadManager::CopyDefaultIDav()
{
    TAplikacja *product = GetCurrentApplication();
    if (!product)
        return;
    const int line = static_cast<int>(product->GetProductLine());
    QString path;
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKeyReadOnly(TGeneralMod::GetProductRegistryKey(line, 1)) && reg.ValueExists(kDefaultIDav))
            path = reg.ReadString(kDefaultIDav);
    } catch (const std::exception &) {
        LogInstallation(kDefaultIDavFailed);
    }
    if (path.isEmpty() || !FileExists(platform::LocalPath(path))) {
        LogInstallation(kFinalizingFailed);
        return;
    }
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKey(TGeneralMod::GetProductRegistryKey(line, 0), true))
            WriteStringIfChanged(reg, kDefaultIDav, path);
    } catch (const std::exception &) {
        LogInstallation(kDefaultIDavFailed);
    }
}

void TDownloadManager::AddStartMenuShortcuts(const QString &title, const QString &programFolder,
                                             const QString &exeName, const QString &editionFolder)
{
    if (!GeneralMod)
        return;
    for (const TShortcutToAdd &shortcut : GeneralMod->GetShortcutsToAdd(exeName, editionFolder, title)) {
        const QString relative = shortcut.SubFolder.isEmpty()
            ? shortcut.ExeName
            : platform::WithTrailingSlash(shortcut.SubFolder) + shortcut.ExeName;
        const QString found = ProductFile(programFolder, relative);
        const QString path = found.isEmpty() ? programFolder + relative : found;
        if (!FileExists(found)) {
            if (shortcut.WarnIfMissing)
                LogInstallation(kFileMissing + path);
            continue;
        }
        if (!shortcut.StartMenu)
            continue;
        try {
            Shell().DeleteOtherMenuLinks(path, shortcut.DisplayName, false,
                                         ShellOps::MenuLinkPath(title, shortcut.DisplayName, false).value_or(QString()));
            if (Shell().CreateMenuLink(title, path, shortcut.DisplayName, false).isEmpty())
                LogInstallation(kMenuItemFailed + path);
        } catch (const std::exception &) {
            LogInstallation(kMenuItemWarning + path);
        }
    }
}

void TDownloadManager::AddManualShortcuts(const QString &title, const QString &folder)
{
    const QString menu = title + u'\\' + ProductText(kManualsMenuText);
    for (const platform::FoundEntry &entry : platform::FindEntries(folder, QStringLiteral("*.pdf"))) {
        const QString path = platform::WithTrailingSlash(folder) + entry.name;
        if (!FileExists(path))
            continue;
        const QString name = ManualLinkName(path);
        Shell().DeleteOtherMenuLinks(path, QString(), false,
                                     ShellOps::MenuLinkPath(menu, name, false).value_or(QString()));
        Shell().CreateMenuLink(menu, path, name, false);
    }
}

QString TDownloadManager::ManualLinkName(const QString &path)
{
    return QFileInfo(path).completeBaseName();
}

bool TDownloadManager::IsIconCreated(const QString &displayName) const
{
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        return reg.OpenKeyReadOnly(kIcosKey) && reg.ValueExists(displayName);
    } catch (const std::exception &) {
        return false;
    }
}

void TDownloadManager::MarkIconCreated(const QString &displayName, const QString &title)
{
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        if (reg.OpenKey(kIcosKey, true) && !reg.ValueExists(displayName))
            reg.WriteString(displayName, title);
    } catch (const std::exception &) {
        // An unwritable store only means the icon may be made again.
    }
}
