// ShellOps, the shell work on this desktop. Links are freedesktop desktop entries (mode 0755):
// the desktop folder of the XDG user dirs, menu links below $XDG_DATA_HOME/applications with a
// sub-menu as a sub-folder, Exec quoted by the Desktop Entry rules and read back by
// GetLinkCommand; string values escaped, a blank at either end as \s, so a name keeps its
// blanks; a program whose path holds a '%' (and no '=') is started through /usr/bin/env, as GLib
// refuses an Exec whose program reads "%%". There are no all-users folders, so the all-users
// preference ends at the user's. The Windows folders come from the drive mapping. Uninstall entries
// under the local machine. Walks do not follow symbolic links; entries are written (through a
// hidden file renamed over) and removed, and menu sub-folders made, through
// platform::ConfinedFolder of the desktop or menu folder, so a link on the way fails the write;
// only regular files that read as desktop entries are deleted or replaced, and a link already as it
// should be is not written again. The tile-module reader with its '.'-only version split.
#include "install/shell_ops.h"

#include "environment/registry_values.h"
#include "platform/drive_path.h"
#include "platform/file_version.h"
#include "platform/registry.h"
#include "platform/safe_path.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace {

// The buffer sizes of the reader that the tile-module rule was written for.
constexpr int kSubBlockLimit = 100;
constexpr int kValueBuffer = 255;
// "\StringFileInfo\xxxxxxxx\" before the value name.
constexpr int kSubBlockPrefix = 25;

const QString kEditionFolder = QStringLiteral("V3_I6x86/");

bool StartsWithFamilyWord(const QString &name)
{
    return name.left(4).toLower() == QLatin1String("zorv");
}

// Lower-cases A to Z only, as the key names were compared.
QString AsciiLower(QString text)
{
    for (QChar &c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    }
    return text;
}

// The integer of a version piece, -1 when it is none.
int32_t PieceValue(const QString &piece)
{
    bool ok = false;
    const int value = piece.toInt(&ok);
    return ok ? value : -1;
}

// 1-based position of the first '.', 0 when there is none.
qsizetype DotPosition(const QString &text)
{
    return text.indexOf(u'.') + 1;
}

} // namespace

ShellOps::ShellOps()
{
    ReadSystemFolders();
}

// The Windows folders live in the drive mapping; C: is the system drive.
void ShellOps::ReadSystemFolders()
{
    programFilesDir_ = platform::MapWindowsPath(QStringLiteral("C:\\Program Files"));
    windowsDir_ = platform::MapWindowsPath(QStringLiteral("C:\\windows"));
    systemDir_ = platform::SystemFolder();
    fontsDir_ = platform::MapWindowsPath(QStringLiteral("C:\\windows\\Fonts"));
    commonFilesDir_ = platform::MapWindowsPath(QStringLiteral("C:\\Program Files\\Common Files"));
    wow64SystemDir_ = systemDir_;
    tempDir_ = platform::WithTrailingSlash(QDir::tempPath());
}

void ShellOps::WriteUninstallEntry(const QString &programFolder, const QString &displayName,
                                   const QString &exeName, const QString &commandLine)
{
    // Every key that is not the family's strips to an empty name, so an
    // empty display name would take all other programs' entries with it.
    if (displayName.trimmed().isEmpty())
        return;
    try {
        // Every start brings the entry up to date: one reading and at most
        // one write of the store for all of it, rather than one per value.
        const TRegistryBatch batch(HKEY_LOCAL_MACHINE);
        TRegistry reg(HKEY_LOCAL_MACHINE);
        QStringList names;
        if (reg.OpenKeyReadOnly(kUninstallKey)) {
            names = reg.GetKeyNames();
            reg.CloseKey();
        }
        const QString wanted = displayName.toLower();
        for (const QString &name : names) {
            const QString trimmed = name.trimmed();
            // The entry of the display name itself stays and is brought up
            // to date below instead of being written afresh.
            if (AsciiLower(StripVersionText(trimmed)) != wanted
                || trimmed.compare(displayName, Qt::CaseInsensitive) == 0)
                continue;
            const QString key = kUninstallKey + u'\\' + trimmed;
            if (reg.KeyExists(key))
                reg.DeleteKey(key);
        }
        if (!reg.OpenKey(kUninstallKey + u'\\' + displayName, true))
            return;
        const QString editionExe = programFolder + kEditionFolder + exeName;
        const QString icon = QFileInfo::exists(editionExe) ? editionExe : programFolder + exeName;
        WriteStringIfChanged(reg, QStringLiteral("DisplayName"), displayName);
        WriteStringIfChanged(reg, QStringLiteral("DisplayVersion"), programFolder);
        WriteStringIfChanged(reg, QStringLiteral("UninstallString"),
                             programFolder + QStringLiteral("uninstall.exe ") + commandLine);
        WriteStringIfChanged(reg, QStringLiteral("Publisher"), QStringLiteral("Veldmark"));
        WriteStringIfChanged(reg, QStringLiteral("DisplayIcon"), icon);
    } catch (const std::exception &) {
        // A store that cannot be written leaves the entry as it was.
    }
}

QString ShellOps::StripVersionText(const QString &keyName)
{
    if (!StartsWithFamilyWord(keyName))
        return {};
    return JoinTexts(SplitAtChars(keyName, QStringLiteral("0123456789.v")), QString()).trimmed();
}

QStringList SplitAtChars(const QString &text, const QString &separators)
{
    QStringList pieces;
    QString piece;
    for (const QChar c : text) {
        if (!separators.contains(c)) {
            piece += c;
            continue;
        }
        if (!piece.isEmpty())
            pieces += piece;
        piece.clear();
    }
    if (!piece.isEmpty())
        pieces += piece;
    return pieces;
}

QString JoinTexts(const QStringList &pieces, const QString &separator)
{
    return pieces.join(separator);
}

int ShellOps::GetVersionInfoString(const QString &file, const QString &valueName, QString *buffer,
                                   int bufferLength)
{
    // The sub-block name was cut to fit its buffer, which only a value name
    // this long reaches.
    const QString name = valueName.left(kSubBlockLimit - 1 - kSubBlockPrefix);
    return platform::GetFileVersionString(file, name, buffer, bufferLength);
}

QString ShellOps::GetVersionValue(const QString &file, const QString &valueName)
{
    QString text;
    GetVersionInfoString(file, valueName, &text, kValueBuffer);
    return text.trimmed();
}

QString ShellOps::GetFileVersionText(const QString &file)
{
    if (!QFileInfo::exists(file))
        return {};
    return GetVersionValue(file, QStringLiteral("FileVersion"));
}

QString ShellOps::GetFileVersionParts(const QString &file, std::array<int32_t, 4> &parts)
{
    const QString text = GetFileVersionText(file);
    parts = SplitVersionText(text);
    return text;
}

// Each step takes the number before the next '.' and moves past it; a piece
// without a '.' is left for the next step, so missing parts shift the last
// ones towards the end.
std::array<int32_t, 4> ShellOps::SplitVersionText(const QString &text)
{
    std::array<int32_t, 4> parts{-1, -1, -1, -1};
    QString rest = text.trimmed();
    qsizetype dot = DotPosition(rest);
    if (rest.isEmpty() || dot <= 1)
        return parts;
    parts[0] = PieceValue(rest.left(dot - 1));
    rest = rest.mid(dot);
    for (int part = 1; part <= 2; ++part) {
        dot = DotPosition(rest);
        if (dot > 1)
            parts[part] = PieceValue(rest.left(dot - 1));
        if (rest.size() > dot)
            rest = rest.mid(dot);
    }
    dot = DotPosition(rest);
    if (dot > 1)
        parts[3] = PieceValue(rest.left(dot - 1));
    else if (dot == 0)
        parts[3] = PieceValue(rest);
    return parts;
}
