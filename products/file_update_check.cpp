// Which of a product's program files the server offers in a newer state.
#include "products/aplikacja.h"

#include "connection/remote_file.h"
#include "connection/ruv_dm.h"
#include "connection/server_reply.h"
#include "platform/dos_datetime.h"
#include "platform/tdatetime.h"
#include "products/companion_ini.h"
#include "products/interiors_product.h"
#include "products/kitchen_products.h"
#include "products/tile_products.h"

#include <QFileInfo>

#include <set>

namespace {

const QString kInfoSection = QStringLiteral("info");
const QString kFileSection = QStringLiteral("File");

bool IsSkipFiles(TRuvDM &dm)
{
    const auto &skipFiles = dm.Hooks().skipFiles;
    return skipFiles && skipFiles();
}

bool IsSystemFileMissing(TRuvDM &dm, const TRemoteFile &file)
{
    const auto &missing = dm.Hooks().systemFileMissing;
    return missing && missing(file);
}

// "lang3" asks for the list in language 3, "lang12" in language 12. No
// address stays none: a query alone is no address to ask.
QString WithLanguage(QString address, const QString &language)
{
    constexpr qsizetype kNumberAt = 4;
    if (address.isEmpty() || language.size() <= kNumberAt)
        return address;
    address += address.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
    return address + QStringLiteral("lang=") + language.mid(kNumberAt, 2);
}

// A copy that no longer reads as an ini text (cut short, overwritten) is
// worth no more than none at all. A list without its info section is one
// all the same: it holds no files, and is kept.
QByteArray CachedList(TRuvDM &dm, const QString &path)
{
    QByteArray reply = LoadCachedReply(path);
    if (reply.isEmpty())
        return reply;
    TMyIniFile list;
    list.LoadFromBytes(reply);
    if (list.SectionCount() > 0)
        return reply;
    dm.Log(QStringLiteral("The cached file list '%1' is damaged; asking the server again").arg(path));
    return {};
}

// The numbers of the file sections that the list holds below `count`, in
// order. Walking the sections that are there, rather than every number up
// to the count, keeps a count the list does not back from costing a lookup
// per number.
std::set<int> ListedFileNumbers(const TMyIniFile &list, int count)
{
    std::set<int> numbers;
    for (int i = 0; i < list.SectionCount(); ++i) {
        const QString name = list.SectionName(i);
        if (!name.startsWith(kFileSection, Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const QString digits = name.mid(kFileSection.size());
        const int number = digits.toInt(&ok);
        // Only the plain decimal form names the section "File" + number.
        if (ok && number >= 0 && number < count && QString::number(number) == digits)
            numbers.insert(number);
    }
    return numbers;
}

int32_t PackedTime(const QDateTime &time)
{
    return int32_t(platform::DateTimeToFileDate(time));
}

TRemoteFile ReadListedFile(const TMyIniFile::SectionBody *body, const QString &urlPrefix)
{
    const auto text = [body](const char *key) {
        return TMyIniFile::ReadStringFromSection(body, QString::fromLatin1(key), {});
    };
    const auto number = [body](const char *key) {
        return TMyIniFile::ReadIntegerFromSection(body, QString::fromLatin1(key), 0);
    };
    TRemoteFile file;
    file.Dir = text("Dir");
    if (file.Dir == QLatin1String("System")) {
        file.Dir.clear();
        file.SystemFolder = true;
    }
    file.Name = text("Name");
    file.URL = urlPrefix + text("RemoteName");
    file.Time = PackedTime(
        TMyIniFile::ReadDateTimeFromSection(body, QStringLiteral("Time"), platform::FromTDateTime(0)));
    file.Size = number("Size");
    file.OriginalSize = number("OriginalSize");
    file.ID = number("ID");
    file.MD5 = text("MD5");
    file.RemoteSize = number("RemoteSize");
    file.RunFile = number("RunFile") != 0;
    file.Package = text("Package");
    file.Invisible = number("Invisible") != 0;
    file.MustExist = number("MustExist") != 0;
    file.IniName = text("IniName");
    file.Updated = number("Updated");
    return file;
}

// Packed date-time of the product's copy; -1 when there is none.
int32_t LocalAge(const TAplikacja &product, const TRemoteFile &file)
{
    const auto path = file.PathBelow(product.ProductFolder);
    if (!path || !QFileInfo(*path).isFile())
        return -1;
    return int32_t(platform::FileAge(*path));
}

bool IsSameDay(int32_t a, int32_t b)
{
    const QDateTime first = platform::FileDateToDateTime(uint32_t(a));
    const QDateTime second = platform::FileDateToDateTime(uint32_t(b));
    return first.isValid() && second.isValid() && first.date() == second.date();
}

bool IsNewerOnServer(TRuvDM &dm, const TAplikacja &product, const TRemoteFile &file)
{
    const int32_t localAge = LocalAge(product, file);
    // A copy from earlier the same day is taken as the server's own: the
    // list's times and the installed files' differ by hours, never by days.
    if (localAge != -1 && localAge < file.Time && IsSameDay(localAge, file.Time))
        return false;
    const bool newer = file.RunFile ? dm.IsRunFileNeeded(file, localAge) : localAge < file.Time;
    return (file.IsRequiredPresent() && newer) || CheckCompanionUpdate(product, file, false, file.Updated);
}

} // namespace

void TAplikacja::FillWebSource(TWebSource &source, const TMyIniFile::SectionBody *body)
{
    if (!body)
        return;
    const auto value = [body](const char *key) {
        return TMyIniFile::ReadStringFromSection(body, QString::fromLatin1(key), {});
    };
    source.FileListURL = value("FileListURL");
    source.ReportURL = value("ReportURL");
    source.Username = value("Username");
    source.Password = value("Password");
    source.URL = value("URL");
}

void TAplikacja::SetWebSource(const TMyIniFile::SectionBody *body)
{
    FillWebSource(WebSource, body);
}

bool TAplikacja::CheckFileList(const QString &section)
{
    if (!RuvDM)
        return false;
    TRuvDM &dm = *RuvDM;
    if (IsSkipFiles(dm)) {
        dm.IndexReply = std::make_unique<TMyIniFile>();
        return false;
    }
    if (Checked)
        return !FilesToUpdate.empty();
    const TMyIniFile &index = *dm.LoadIndex();
    dm.SelfUpdate();

    const QString cache = dm.GetFileListCachePath();
    QByteArray reply = CachedList(dm, cache);
    SetWebSource(index.GetSection(section));
    if (reply.isEmpty()) {
        const QString address = WithLanguage(index.ReadString(section, QStringLiteral("FileListURL"), {}), Language);
        // An index the server never sent (no connection, an error status)
        // names no list; why it is missing is said where the index was asked.
        if (address.isEmpty()) {
            dm.Log(QStringLiteral("File list: the index names no list for '%1'; the files are not checked").arg(section));
        } else if (FetchedReply fetched = FetchReply(dm, address); fetched.ok) {
            reply = std::move(fetched.bytes);
        }
    }

    TMyIniFile list;
    list.LoadFromBytes(reply);
    const int count = list.ReadInteger(kInfoSection, QStringLiteral("FileCount"), 0);
    for (const int number : ListedFileNumbers(list, count)) {
        const TRemoteFile file = ReadListedFile(list.GetSection(kFileSection + QString::number(number)), WebSource.URL);
        QString reason;
        if (!file.CheckServerFields(&reason)) {
            dm.Log(QStringLiteral("File list: refused entry '%1': %2").arg(file.Name, reason));
            continue;
        }
        if (IsNewerOnServer(dm, *this, file) && (!file.SystemFolder || IsSystemFileMissing(dm, file)))
            FilesToUpdate.push_back(file);
    }
    // Kept even when empty: an empty copy reads as none, so the next run asks again.
    SaveCachedReply(dm, cache, reply);
    Checked = true;
    return !FilesToUpdate.empty();
}

bool TZorvFerrin::CheckForUpdates()
{
    return CheckFileList(SectionName);
}

bool TZorvVantor7::CheckForUpdates()
{
    return CheckFileList(SectionName);
}

bool TZorvLumio3::CheckForUpdates()
{
    CheckFileList(SectionName);
    return TAplikacja3::CheckForUpdates();
}
