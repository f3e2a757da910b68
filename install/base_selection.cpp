// Which category a remote database belongs to, how old its installed copy is,
// whether it fits the current product, and the yes/no questions on databases
// that the step machine and the windows ask.
#include "install/download_manager.h"

#include "connection/remote_base.h"
#include "connection/ruv_dm.h"
#include "environment/profile_ini.h"
#include "environment/text_routines.h"
#include "platform/debug_trace.h"
#include "platform/safe_path.h"
#include "products/aplikacja.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

// The ini section that every key below is read from and written to.
const QString kInfoSection = QStringLiteral("info");
const QString kData = QStringLiteral("DATA");

// False when the connection module is absent, so callers that use RuvDM after this test only do so
// when it exists.
bool Online()
{
    return RuvDM && RuvDM->IsOnline();
}

// Any file in the folder itself whose name ends in .ini, in any letter case, counts, whatever the
// rest of its name is.
bool HasInstalledIni(const QString &folder)
{
    const QStringList entries = QDir(folder).entryList(QDir::Files);
    return std::any_of(entries.begin(), entries.end(),
                       [](const QString &name) { return name.endsWith(QStringLiteral(".ini"), Qt::CaseInsensitive); });
}

// The ini of the installed copy, found without regard to letter case as the
// product's own file system does.
std::optional<QString> InstalledIniPath(const QString &folder, const TRemoteBase &base)
{
    // The record's ini name is trimmed so surrounding spaces do not miss the file, and a resolved
    // path that names a folder yields nothing.
    const auto path = platform::ResolveCaseInsensitive(folder, base.BaseIniName.trimmed());
    if (!path || !QFileInfo(*path).isFile())
        return std::nullopt;
    return path;
}

// Written from the product folder with no link followed.
void SaveCorrected(MyFileOp &fileOp, const QString &productFolder, const TProfileIni &ini, const QString &path)
{
    // A failed serialisation and a failed write are logged alike, and only when the connection
    // module exists; nothing is thrown.
    const std::optional<QByteArray> bytes = ini.Bytes(path);
    if (!(bytes && fileOp.WriteFileBelow(productFolder, path, *bytes)) && RuvDM)
        RuvDM->Log(QStringLiteral("Nie mozna zapisac poprawki daty bazy: ") + path);
}

// The installed ini's date, with the corrections older installations need
// made in `ini`; `changed` tells whether there were any.
QString CorrectedDate(TProfileIni &ini, const TRemoteBase &base, int category, bool &changed)
{
    const QString name = QStringLiteral("BAZA");
    // For category 5 ("Materials_Pro" in kCategoryNames), a missing BAZA key is filled from the
    // NAME key when that one is set.
    if (category == 5 && ini.ReadString(kInfoSection, name, {}).isEmpty()) {
        const QString older = ini.ReadString(kInfoSection, QStringLiteral("NAME"), {});
        if (!older.isEmpty()) {
            ini.WriteString(kInfoSection, name, older);
            changed = true;
        }
    }
    // A category 5 ini without DATA takes the server's time text for the database.
    QString date = ini.ReadString(kInfoSection, kData, {});
    if (category == 5 && date.isEmpty())
        date = base.GetTimeText();
    // Texts of nine characters or more are taken as complete and left alone; e.g. "14.03.07" (8
    // characters) in category 4 becomes "2014.03.07".
    if (date.size() < 9) {
        const QString id = QStringLiteral("IDBAZY");
        // Only a year of two digits gets its century, whether the date is
        // written with dashes or dots: the corrected text no longer matches,
        // so the ini is corrected once, and an empty date stays empty.
        static const QRegularExpression twoDigitYear(QStringLiteral(R"(^\d\d[-.]\d{1,2}[-.]\d{1,2}$)"));
        if (category == 4 && twoDigitYear.match(date).hasMatch())
            date = QStringLiteral("20") + date;
        // Category 0 ("Tiles"): a base with this BAZA text dated only "2006" gets a full date.
        if (category == 0 && ini.ReadString(kInfoSection, name, {}) == QStringLiteral("Baza Veldmark") &&
            date == QStringLiteral("2006")) {
            // The default of -1 makes a missing IDBAZY count like 126.
            const int number = ini.ReadInteger(kInfoSection, id, -1);
            if (number == 126 || number == -1)
                date = QStringLiteral("2006-03-06");
        }
        // Runs after the correction above, so when both apply this one wins; toInt gives 0 for a
        // missing or non-numeric key, so only a value reading as 14 takes the server's date.
        if (category == 0 && ini.ReadString(kInfoSection, id, {}).toInt() == 14)
            date = base.GetTimeText();
    }
    // Comparing with the stored DATA keeps an unchanged date from marking the ini changed, so no
    // write follows.
    if (date != ini.ReadString(kInfoSection, kData, {})) {
        ini.WriteString(kInfoSection, kData, date);
        changed = true;
    }
    return date;
}

} // namespace

// ClassifyBaseCategory takes the first prefix that matches, so "Materials_Pro" must stay before
// "Materials", whose prefix also matches "bazy/Materials_Pro" folders.
const QString TDownloadManager::kCategoryNames[kCategoryCount] = {
    QStringLiteral("Tiles"), QStringLiteral("Interior"),      QStringLiteral("Cabinets"),
    QStringLiteral("Household"), QStringLiteral("Walls"),     QStringLiteral("Materials_Pro"),
    QStringLiteral("Materials"), QStringLiteral("Fugi"),      QStringLiteral("Paints")};

// Both server lists are loaded and the furniture folder renamed before every remote base is
// classified and dated; the dates returned are dropped, but the ini corrections made while reading
// them still happen.
int TDownloadManager::CheckInstalledBases()
{
    if (!Online() || !GetCurrentApplication())
        return -1;
    RuvDM->LoadBaseList();
    RuvDM->LoadRemoteBases();
    RenameUniversalFurnitureFolder();
    for (const auto &base : RuvDM->RemoteBases) {
        ClassifyBaseCategory(*base);
        ReadLocalBaseDate(*base);
    }
    return int(RuvDM->RemoteBases.size());
}

// A base that matches no prefix keeps whatever category it had; unlike the folder lookups, the
// comparison is case sensitive.
void TDownloadManager::ClassifyBaseCategory(TRemoteBase &base) const
{
    for (int i = 0; i < kCategoryCount; ++i) {
        if (base.RemoteDir.startsWith(QStringLiteral("bazy/") + kCategoryNames[i], Qt::CaseSensitive)) {
            base.SetCategory(i);
            return;
        }
    }
}

QString TDownloadManager::ProductFolder() const
{
    const TAplikacja *product = GetCurrentApplication();
    return product ? product->ProductFolder : GetExeDir();
}

// Nothing when the record's fields fail the check or no relative folder comes from it; callers
// test whether the resolved path is a folder.
std::optional<QString> TDownloadManager::InstalledFolder(const TRemoteBase &base) const
{
    if (!base.CheckBaseFields(nullptr))
        return std::nullopt;
    const auto relative = base.RelativeFolder();
    if (!relative)
        return std::nullopt;
    return platform::ResolveCaseInsensitive(ProductFolder(), *relative);
}

bool TDownloadManager::IsBaseFolderPresent(const TRemoteBase &base) const
{
    // A base with an absolute folder is looked up at Dir as it stands, without the
    // case-insensitive resolution.
    if (base.AbsoluteFolder)
        return base.CheckBaseFields(nullptr) && QFileInfo(base.Dir).isDir();
    const auto folder = InstalledFolder(base);
    return folder && QFileInfo(*folder).isDir();
}

TDateYMD TDownloadManager::ReadLocalBaseDate(TRemoteBase &base)
{
    // InstalledFolder is resolved again even for an absolute-folder base, so such a base also
    // needs a relative folder that resolves before it gets a date.
    const auto folder = IsBaseFolderPresent(base) ? InstalledFolder(base) : std::nullopt;
    if (!folder)
        return {};
    const int category = base.GetCategory();
    // A category 5 folder with no ini at all: the ini is fetched when a product is current, and
    // DATA is then set to this fixed date and saved, over any DATA a fetched ini brought.
    if (category == 5 && !HasInstalledIni(*folder)) {
        if (GetCurrentApplication()) {
            try {
                base.DownloadIni(ProductFolder());
            } catch (const std::exception &) {
                // A missing ini is written below all the same.
            }
        }
        const QString path = platform::ResolveCaseInsensitive(*folder, base.BaseIniName.trimmed()).value_or(QString());
        TProfileIni ini(path);
        ini.WriteString(kInfoSection, kData, QStringLiteral("2014-11-02"));
        SaveCorrected(fileOp_, ProductFolder(), ini, path);
    }
    // Tested again because the fetch or the save above may not have produced a file.
    if (!HasInstalledIni(*folder))
        return {};
    // Passing the test above needs only some ini, but only the record's own ini name is read; a
    // folder holding other ini files yields no date.
    const auto path = InstalledIniPath(*folder, base);
    if (!path)
        return {};
    TProfileIni ini(*path);
    // One flag collects both the BAZA and the DATA corrections, so a single save covers them.
    bool changed = false;
    const QString date = CorrectedDate(ini, base, category, changed);
    if (changed)
        SaveCorrected(fileOp_, ProductFolder(), ini, *path);
    return ReadIniDateYMD(date);
}

QString TDownloadManager::NormalizeDate(const QString &text)
{
    // The :: prefix calls the free function from text_routines.h rather than this member, which
    // would recurse.
    return ::NormalizeDate(text);
}

// Dates are compared as (year, month, day) tuples and equal dates count as up to date. E.g.
// installed 2014-11-02 against server 2015-01-01: (2015,1,1) > (2014,11,2), so false. A missing
// install, {0,0,0}, is older than any real server date.
bool TDownloadManager::IsBaseUpToDate(TRemoteBase &base)
{
    const TDateYMD installed = ReadLocalBaseDate(base);
    const TDateYMD server = ParseDateYMD(base.GetTimeText());
    const auto key = [](const TDateYMD &date) { return std::tuple(date.Year, date.Month, date.Day); };
    return !(key(server) > key(installed));
}

// The database's own version test is strict at both ends.
bool TDownloadManager::IsBaseApplicable(const TRemoteBase &base) const
{
    const TAplikacja *product = GetCurrentApplication();
    // With no current product every base counts as applicable.
    if (!product)
        return true;
    const int category = base.GetCategory();
    // Categories 2 and 3 ("Cabinets" and "Household") are refused for product type 1.
    if ((category == 2 || category == 3) && product->GetProductType() == 1)
        return false;
    return base.IsApplicable(product->WersjaKafli);
}

bool TDownloadManager::IsFilePresent(const TRemoteBase &base) const
{
    if (!base.CheckBaseFields(nullptr))
        return false;
    // Resolved below the program's folder, not below the product folder that InstalledFolder uses.
    const auto path = platform::ResolveCaseInsensitive(GetExeDir(), base.GetIniPath());
    return path && QFileInfo(*path).isFile();
}

bool TDownloadManager::HasBasesToDownload() const
{
    // The download limit blocks even a list that still has pending bases.
    if (!Online() || RuvDM->RemoteBases.empty() || IsDownloadLimitReached())
        return false;
    // Only pending bases that are not yet downloaded count.
    return std::any_of(RuvDM->RemoteBases.begin(), RuvDM->RemoteBases.end(),
                       [](const auto &base) { return base->IsDownloadPending() && !base->IsDownloaded(); });
}

bool TDownloadManager::IsAnyBaseDownloaded() const
{
    if (!Online())
        return false;
    // Only install-pending bases are tested; the first downloaded one ends the search, and the
    // debug lines before it only trace it.
    for (const auto &base : RuvDM->RemoteBases) {
        if (!base->IsInstallPending()) {
            platform::OutputDebugString(QStringLiteral(" baza nie ma sie pobierac ") + base->Name);
        } else if (base->IsDownloaded()) {
            platform::OutputDebugString(QStringLiteral(" baza pobrana ") + base->Name);
            return true;
        } else {
            platform::OutputDebugString(QStringLiteral(" baza nie pobrana ") + base->Name);
        }
    }
    return false;
}

bool TDownloadManager::HasBasesToInstall(bool onlyChosen)
{
    if (!Online() || RuvDM->RemoteBases.empty() || IsDownloadLimitReached())
        return false;
    platform::OutputDebugString(QStringLiteral("bazy: ") + QString::number(RuvDM->RemoteBases.size()));
    for (const auto &base : RuvDM->RemoteBases) {
        platform::OutputDebugString(QStringLiteral("baza: ") + base->GetDisplayName());
        // The installed date comes from ReadLocalBaseDate, so this test may also write corrected
        // ini files.
        if (!IsBaseUpToDate(*base) && IsBaseApplicable(*base)) {
            platform::OutputDebugString(base->GetDisplayName() + QStringLiteral(" check not installed 1 "));
            // With onlyChosen, a base whose InstallChoice is 2 does not count; PrepareDownloadList
            // and DownloadBases skip that choice as well.
            if (!onlyChosen || base->InstallChoice != 2)
                return true;
        }
        platform::OutputDebugString(QStringLiteral("check not installed 2 "));
    }
    return false;
}

bool TDownloadManager::AreRequiredBasesDownloaded() const
{
    // Online is tested first because RequiredBasesNotDownloaded returns an empty list when the
    // module is missing, which on its own would read as all downloaded.
    return Online() && RequiredBasesNotDownloaded().isEmpty();
}

QStringList TDownloadManager::RequiredBasesNotDownloaded() const
{
    QStringList names;
    if (!RuvDM)
        return names;
    for (const auto &base : RuvDM->RemoteBases) {
        // Only forced bases chosen for download count.
        if (base->IsDownloadPending() && base->Force && !base->IsDownloaded())
            names.append(base->ShownName());
    }
    return names;
}
