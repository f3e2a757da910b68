/*
 * Gives the viewer package a desktop link and a file association. InstallViewerShortcut accepts
 * only a base named like kViewerPackage whose server fields check out, and finds its exe below the
 * exe folder. It makes the link once, recording it per product display name in the current user's
 * registry, and on later runs only renames it. RegisterViewerFileType then writes the classes-root
 * association and the desktop MIME files, but only for an extension not yet in the classes root.
 * Registry exceptions are swallowed.
 */
#include "install/download_manager.h"

#include "connection/remote_base.h"
#include "environment/general_mod.h"
#include "environment/registry_values.h"
#include "install/finish_installation.h"
#include "install/finish_installation_mime.h"
#include "install/shell_ops.h"
#include "platform/registry.h"
#include "platform/safe_path.h"
#include "products/aplikacja.h"

#include <QFileInfo>

#include <exception>

namespace {

const QString kViewerPackage = QStringLiteral("Vistrel");

// Sets the default value of `key` below the classes root, creating the key;
// a key that cannot be opened is passed over.
void SetDefaultValue(TRegistry &reg, const QString &key, const QString &value)
{
    if (reg.OpenKey(key, true))
        WriteStringIfChanged(reg, QString(), value);
    reg.CloseKey();
}

} // namespace

void TDownloadManager::InstallViewerShortcut(const TRemoteBase *base)
{
    if (!base || base->GetDisplayName().compare(kViewerPackage, Qt::CaseInsensitive) != 0
        || !base->CheckServerFields())
        return;
    const std::optional<QString> folder = base->RelativeFolder();
    if (!folder)
        return;
    const QString linkName = QFileInfo(base->Name).completeBaseName();
    // For example, Name "viewer.zip" in folder "tools" gives the link "viewer", looked up as
    // "tools/viewer.exe"; an empty folder looks in the exe folder itself.
    const QString relative = folder->isEmpty() ? linkName : *folder + u'/' + linkName;
    const std::optional<QString> target =
        platform::ResolveCaseInsensitive(GetExeDir(), relative + QStringLiteral(".exe"));
    TAplikacja *product = GetCurrentApplication();
    if (!target || !product)
        return;
    const QString displayName = product->GetDisplayName(false);
    const bool done = IsViewerLinkDone(displayName, linkName);
    if (!QFileInfo(*target).isFile())
        return;
    // With a record, only the rename runs; the link is created, and the record written, just until
    // the record exists.
    if (done) {
        Shell().RenameDesktopLink(*target, linkName);
    } else {
        Shell().CreateDesktopLink(*target, linkName, false, QString(), QString());
        MarkViewerLinkDone(displayName, linkName);
    }
    RegisterViewerFileType(*target);
}

bool TDownloadManager::IsViewerLinkDone(const QString &displayName, const QString &linkName) const
{
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        // A missing key or value, or a registry error, reads as not done, so the link is created
        // again.
        return reg.OpenKeyReadOnly(kIcosObKey + u'\\' + displayName) && reg.ValueExists(linkName);
    } catch (const std::exception &) {
        return false;
    }
}

void TDownloadManager::MarkViewerLinkDone(const QString &displayName, const QString &linkName)
{
    try {
        TRegistry reg(HKEY_CURRENT_USER);
        // Each OpenKey creates its level, the second one below the first; a value already there is
        // left as it is.
        if (reg.OpenKey(kIcosObKey, true) && reg.OpenKey(displayName, true) && !reg.ValueExists(linkName))
            reg.WriteString(linkName, QStringLiteral("done"));
    } catch (const std::exception &) {
        // Without the record the next install makes the link anew.
    }
}

void TDownloadManager::RegisterViewerFileType(const QString &exePath)
{
    if (!GeneralMod)
        return;
    const QString extension = GeneralMod->ViewerFileExtension;
    // An existing key for the extension, whoever made it, keeps its association.
    if (!FileTypeKeyExists(extension))
        RegisterFileType(extension, exePath);
}

bool TDownloadManager::FileTypeKeyExists(const QString &key)
{
    try {
        return TRegistry(HKEY_CLASSES_ROOT).KeyExists(key);
    } catch (const std::exception &) {
        return false;
    }
}

// The association as the products' other tools read it from the classes
// root, and the same file type for the desktop.
void TDownloadManager::RegisterFileType(const QString &extension, const QString &exePath)
{
    const QFileInfo exe(exePath);
    const QString programId = exe.completeBaseName();
    try {
        TRegistry reg(HKEY_CLASSES_ROOT);
        SetDefaultValue(reg, extension, programId);
        // For example, for /opt/v/Viewer.exe the extension maps to "Viewer", the command is
        // "/opt/v/Viewer.exe %1", and the icon is ico.ico in the exe's folder.
        SetDefaultValue(reg, programId + QStringLiteral("\\shell\\open\\command"), exePath + QStringLiteral(" %1"));
        SetDefaultValue(reg, programId + QStringLiteral("\\DefaultIcon"),
                        platform::WithTrailingSlash(exe.absolutePath()) + QStringLiteral("ico.ico"));
    } catch (const std::exception &) {
        // A store that cannot be written leaves the association unmade.
    }
    // Runs even when the registry writes threw.
    filetype::RegisterMimeType(extension, programId, exePath);
}
