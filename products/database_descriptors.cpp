/*
 * Builds database descriptors from a product folder. The base constructor takes the caller's ini
 * path when it names a file, else the first of baza.ini, ferrin.ini and agd.ini found there, reads
 * BAZA and DATA from it, and by kind adds PAKER and the price-list version. The update descriptor
 * snapshots a recursive scan at construction, and NeedsUpdate matches server entries against that
 * snapshot.
 */
#include "products/database_descriptors.h"

#include "environment/folder_text.h"
#include "environment/profile_ini.h"
#include "products/price_list_version.h"
#include "products/product_file.h"

#include <QFileInfo>

#include <array>

namespace Quillon {

namespace {

struct KindIni {
    const char *name;
    int32_t kind;
};

// Tried in this order; the first that exists decides.
constexpr std::array<KindIni, 3> kKindInis = {{
    {"baza.ini", TABazaDanych::kGeneral},
    {"ferrin.ini", TABazaDanych::kInteriors},
    {"agd.ini", TABazaDanych::kAppliances},
}};

// Chops every trailing slash or backslash but never the last character: "db//" gives "db", while
// "/" stays "/".
QString WithoutTrailingSeparator(QString folder)
{
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    return folder;
}

// Folders as the file-name comparison sees them: either separator, any case.
QString FolderKey(const QString &folder)
{
    // Example: "Data\Sub\" and "data/sub/" both give "data/sub", so a scanned folder matches the
    // server's folder whatever its separators or case.
    QString key = WithoutTrailingSeparator(folder);
    key.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return key.toCaseFolded();
}

} // namespace

TABazaDanych::TABazaDanych(const QString &folder, const QString &iniPath)
    : IniPath(iniPath), Folder(WithTrailingDelimiter(folder))
{
    int32_t kind = kNamedIni;
    // A given path that is empty or is no regular file is dropped; only then are the known names
    // tried, and a found one changes the kind.
    if (iniPath.isEmpty() || !QFileInfo(iniPath).isFile()) {
        IniPath.clear();
        for (const KindIni &candidate : kKindInis) {
            IniPath = products::ExistingFile(Folder, QString::fromLatin1(candidate.name));
            if (!IniPath.isEmpty()) {
                kind = candidate.kind;
                break;
            }
        }
        // Nothing found: Kind stays kNoIni and the texts stay empty, since Kind is set only below.
        if (IniPath.isEmpty())
            return;
    }
    const TProfileIni ini(IniPath);
    Kind = kind;
    Baza = ini.ReadString(QStringLiteral("info"), QStringLiteral("BAZA"), QString());
    Data = ini.ReadString(QStringLiteral("info"), QStringLiteral("DATA"), QString());
    if (kind == kNamedIni)
        return;
    Packed = ini.SectionExists(QStringLiteral("PAKER"));
    if (kind == kGeneral)
        Version = GetPriceListVersion(Folder);
}

TRBazaDanych::TRBazaDanych(const QString &folder, const QString &iniPath) : TABazaDanych(folder, iniPath)
{
    TSkanujKatalog scanner;
    scanner.Mask = QStringLiteral("*.*");
    scanner.Recurse = true;
    scanner.StopAtFirst = false;
    scanner.MaxDepth = 0;
    scanner.ScanFolder(WithoutTrailingSeparator(Folder));
    LocalFiles = std::move(scanner.Files);
}

bool TRBazaDanych::NeedsUpdate(const TMySearchRec &remote, int32_t tolerance) const
{
    const QString dir = FolderKey(remote.Dir);
    for (const TMySearchRec &local : LocalFiles) {
        // The first local file with the same name, ignoring case, and the same folder key decides.
        // Example: local 1000 with tolerance 2 makes remote 1003 an update, but not remote 1002.
        if (local.Name.compare(remote.Name, Qt::CaseInsensitive) != 0 || FolderKey(local.Dir) != dir)
            continue;
        // Widened, so a date near the end of the packed range cannot overflow.
        return int64_t(local.Time) + tolerance < int64_t(remote.Time);
    }
    return true;
}

} // namespace Quillon
