/*
 * Reads the product's interface language from jezyk.ini while the object is built, and derives its
 * folders and versions from one another. GetExeDir gives RuvDM's program folder when RuvDM exists,
 * else the running module's folder. GetProgramDir appends the virtual GetEditionDir, so an
 * override moves the folder the tile module is read from. That module's version is formatted as
 * "major.minor" for GetTilesVersion, GetProgramVersion and GetTitle.
 */
#include "products/aplikacja.h"

#include "connection/ruv_dm.h"
#include "platform/text_lines_file.h"
#include "environment/translation.h"
#include "platform/exceptions.h"
#include "platform/safe_path.h"
#include "products/module_files.h"
#include "products/product_file.h"

#include <QFileInfo>

const QString TAplikacja::OutdatedState = QStringLiteral("outdated");

namespace {

// jezyk.ini is a few lines; a larger file is read only this far.
constexpr qint64 kMaxLanguageFileBytes = 64 * 1024;

QStringList ReadLanguageFileLines(const QString &path)
{
    bool ok = false;
    // An open or read failure is reported through ok and turned into EFOpenError here. Nothing on
    // the way catches it, so the constructor throws and no object is made.
    const QStringList lines = LoadTextLines(path, &ok, kMaxLanguageFileBytes);
    if (!ok)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\".").arg(path));
    return lines;
}

// The value of the first line named "domyslny" (the name is the text before
// the first "=", letter case ignored).
QString ReadProductLanguage(const QString &folder)
{
    // A folder without jezyk.ini leaves Language empty instead of throwing.
    const QString path = products::ExistingFile(folder, QStringLiteral("jezyk.ini"));
    if (path.isEmpty())
        return {};
    for (const QString &line : ReadLanguageFileLines(path)) {
        // A line without "=" is skipped. For example, "Domyslny=lang3" yields "lang3", untrimmed,
        // while "domyslny =x" does not match because of the blank. The first matching line wins.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals >= 0 && line.left(equals).compare(QLatin1String("domyslny"), Qt::CaseInsensitive) == 0)
            return line.mid(equals + 1);
    }
    return {};
}

// For example, Major 2, Minor 7 and offset 4 give "6.7".
QString MajorMinor(const TFileVersion &version, int majorOffset)
{
    // Widened: a module's version is whatever its file says.
    return QStringLiteral("%1.%2").arg(qint64(version.Major) + majorOffset).arg(version.Minor);
}

} // namespace

QString ProductText(int number)
{
    return TLUM ? TLUM->GetText(number) : QString();
}

TAplikacja::TAplikacja(const QString &productFolder, const QString &sectionName)
    : SectionName(sectionName), ProductFolder(productFolder), Language(ReadProductLanguage(productFolder))
{
}

TAplikacja::~TAplikacja() = default;

// The base scans no databases; TAplikacja2 overrides this.
int TAplikacja::ReadDatabases()
{
    return 0;
}

bool TAplikacja::IsUpdatedEdition() const
{
    return false;
}

bool TAplikacja::IsChecked() const
{
    return Checked;
}

QString TAplikacja::GetEditionDir() const
{
    return {};
}

QString TAplikacja::GetExeDir() const
{
    if (RuvDM)
        return RuvDM->ProgramFolder();
    // Made absolute and ending in a separator, so GetProgramDir can append the edition folder
    // directly.
    return platform::WithTrailingSlash(QFileInfo(GetOwnModuleFileName()).absolutePath());
}

QString TAplikacja::GetProgramDir() const
{
    // The trailing slash is added again, so the base's empty edition folder still gives a path
    // ending in a separator.
    return platform::WithTrailingSlash(GetExeDir() + GetEditionDir());
}

bool TAplikacja::ReadTilesVersion(TFileVersion &version) const
{
    return products::ReadModuleVersion(version, GetProgramDir(), products::TileModuleFile);
}

QString TAplikacja::GetTilesVersion() const
{
    TFileVersion version;
    return ReadTilesVersion(version) ? MajorMinor(version, 0) : QStringLiteral("0.0");
}

QString TAplikacja::GetProgramVersion() const
{
    // The kitchen program counts its versions four above its tile module.
    constexpr int kKitchenVersionOffset = 4;
    TFileVersion version;
    if (!ReadTilesVersion(version))
        return QStringLiteral("0.0");
    // Only short code "ZV" gets the offset: tile module 2.7 gives "6.7" for it and "2.7" for
    // others. A failed read returns "0.0" before any offset is applied.
    return MajorMinor(version, GetShortCode() == QLatin1String("ZV") ? kKitchenVersionOffset : 0);
}

QString TAplikacja::GetTitle() const
{
    // For example, a display name followed by " 6.7".
    return GetDisplayName(false) + QLatin1Char(' ') + GetProgramVersion();
}
