#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>

// The program's work with the desktop: special folders, desktop and menu
// links, and the products' uninstall entries.
//
// A link is a freedesktop desktop entry (".desktop", mode 0755): desktop
// links go to the XDG desktop folder, menu links below
// $XDG_DATA_HOME/applications, where a sub-menu is a sub-folder. There are
// no all-users folders here, so the all-users preference always ends at the
// user's folder. The Windows folders (system, fonts, ...) are those of the
// drive mapping. Nothing here throws; failures are "" or false results.
//
// Walks never follow symbolic links, and a file is deleted or replaced only
// when it is a regular file that reads as a desktop entry. A link that is
// already as it should be is not written again.
class ShellOps {
public:
    ShellOps();

    const QString &GetProgramFilesDir() const { return programFilesDir_; }
    const QString &GetWindowsDir() const { return windowsDir_; }
    // Where files marked for the Windows system folder go.
    const QString &GetSystemDir() const { return systemDir_; }
    const QString &GetFontsDir() const { return fontsDir_; }
    const QString &GetCommonFilesDir() const { return commonFilesDir_; }
    // No 32-bit system folder of its own here: the system folder.
    const QString &GetWow64SystemDir() const { return wow64SystemDir_; }
    // Ends with "/".
    const QString &GetTempDir() const { return tempDir_; }

    // The desktop folder of the XDG user dirs; "" when none is known.
    static QString GetDesktopFolder();
    // $XDG_DATA_HOME/applications; "" when none is known.
    static QString GetProgramsFolder(bool userOnly);

    // Makes "<desktop>/<linkName>.desktop" starting `target` in the target's
    // folder. Links on the desktop that start the same target (or
    // `formerFolder` + the target's file name) go first. The path of the
    // saved link, or "" when none was saved.
    QString CreateDesktopLink(const QString &target, const QString &linkName, bool userOnly,
                              const QString &arguments, const QString &formerFolder);
    // Makes "<programs>/<subFolder>/<linkName>.desktop"; "\" in `subFolder`
    // separates sub-menus. The path of the saved link, or "".
    QString CreateMenuLink(const QString &subFolder, const QString &target, const QString &linkName,
                           bool userOnly);
    // Where CreateMenuLink saves; nullopt when it would save nowhere.
    static std::optional<QString> MenuLinkPath(const QString &subFolder, const QString &linkName, bool userOnly);
    // Removes the first menu link below a "zorv..." sub-menu whose command is
    // exactly `target` (a link with arguments never matches). When that link
    // is `keep`, the one about to be saved again, nothing is removed.
    void DeleteOtherMenuLinks(const QString &target, const QString &linkName, bool userOnly,
                              const QString &keep = QString());
    // Gives the first desktop link to `target` the name `newLinkName`, file
    // and shown name alike; true when it was renamed.
    bool RenameDesktopLink(const QString &target, const QString &newLinkName);

    // The uninstall entry of a product on the local machine: keys of the
    // same product with a version in their name go, the entry itself is
    // written where it differs.
    void WriteUninstallEntry(const QString &programFolder, const QString &displayName,
                             const QString &exeName, const QString &commandLine);

    // Target, a blank and the arguments of a link; "" when the file is no
    // desktop entry or starts nothing.
    static QString GetLinkCommand(const QString &linkFile);
    // Every regular file below `folder`, a sub-folder's files at its place
    // in the listing; symbolic links are neither listed nor entered.
    static QStringList ListFilesDeep(const QString &folder);
    // A "zorv..." key name without digits, points and lower-case "v"; ""
    // for any other name.
    static QString StripVersionText(const QString &keyName);

    // The "FileVersion" text of a file's version resource with its own
    // '.'-only splitting, for the tile-module rule.
    static int GetVersionInfoString(const QString &file, const QString &valueName, QString *buffer,
                                    int bufferLength);
    static QString GetVersionValue(const QString &file, const QString &valueName);
    static QString GetFileVersionText(const QString &file);
    static QString GetFileVersionParts(const QString &file, std::array<int32_t, 4> &parts);
    // Four outputs, -1 where a part is missing; a short text's parts slide
    // towards the last output ("2.0.4" gives 2, 0, -1, 4).
    static std::array<int32_t, 4> SplitVersionText(const QString &text);

private:
    void ReadSystemFolders();
    static QStringList FindLinksTo(const QString &folder, const QString &target,
                                   const QString &formerTarget);

    QString programFilesDir_;
    QString windowsDir_;
    QString systemDir_;
    QString fontsDir_;
    QString commonFilesDir_;
    QString wow64SystemDir_;
    QString tempDir_;
};

// The pieces of `text` between characters of `separators`, empty pieces
// dropped.
QStringList SplitAtChars(const QString &text, const QString &separators);
QString JoinTexts(const QStringList &pieces, const QString &separator);

// Uninstall entries, local machine.
inline const QString kUninstallKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
