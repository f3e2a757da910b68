// The tile databases that the server offers to the second-generation tile
// product, entered as program files of the product's tile folder.
#include "products/aplikacja2.h"
#include "products/tile_products.h"

#include "connection/remote_file.h"
#include "connection/ruv_dm.h"
#include "environment/my_setup.h"
#include "platform/clock.h"
#include "platform/dos_datetime.h"
#include "environment/text_routines.h"
#include "platform/drive_path.h"
#include "tiledb/tile_discovery.h"

#include <QDir>

#include <tuple>

namespace {

const QString kOfferSection = QStringLiteral("zorvlumio_tiles");

QString NameOfUrl(const QString &url)
{
    return url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
}

QString KeyOfLine(const QString &line)
{
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    return equals < 0 ? line : line.left(equals);
}

// Records carry the server's names only after the checks every record
// passes; a database is useless without its companion and the other way
// round, so a pair goes in whole or not at all.
bool IsAcceptable(TRuvDM &dm, const TRemoteFile &database, const TRemoteFile &companion)
{
    for (const TRemoteFile *file : {&database, &companion}) {
        QString reason;
        if (!file->CheckServerFields(&reason)) {
            dm.Log(QStringLiteral("Tile databases: refused entry '%1': %2").arg(file->URL, reason));
            return false;
        }
    }
    return true;
}

// Dates of the databases' ini files in any of their forms; an unreadable one
// is older than every readable one.
bool IsLaterDate(const QString &date, const QString &than)
{
    const TDateYMD a = ReadIniDateYMD(date);
    const TDateYMD b = ReadIniDateYMD(than);
    return std::tie(a.Year, a.Month, a.Day) > std::tie(b.Year, b.Month, b.Day);
}

const QString kServerDatabase = QStringLiteral("fdb://");

} // namespace

// The update reads the remote base with the remote account, so the address
// must name a database on a server; the engine refuses servers that may not
// have the account.
void TAplikacja2::MarkTileUpdate(int id, const TMyIniFile::SectionBody *body)
{
    const auto text = [body](const char *key) { return TMyIniFile::ReadStringFromSection(body, QString::fromLatin1(key), {}); };
    const QString uri = text("dbURI");
    if (uri.isEmpty())
        return;
    if (!uri.startsWith(kServerDatabase)) {
        RuvDM->Log(QStringLiteral("Tile databases: refused dbURI of database %1: not a server database").arg(id));
        return;
    }
    try {
        TDM *databases = TileDatabases();
        TBaza *base = databases ? databases->FindBase(id) : nullptr;
        if (!base || base->GetDatabaseID() != id || !IsLaterDate(text("DATA"), base->GetDBInfo().Date))
            return;
        base->DbUri = uri;
        base->FileUrl = text("fileURL");
        base->IniUrl = text("iniURL");
        base->UpdatePending = true;
    } catch (const Exception &error) {
        RuvDM->Log(QStringLiteral("Tile databases: database %1 cannot be compared: %2").arg(id).arg(error.Message()));
    }
}

bool TAplikacja2::IsTileFolderAbsolute() const
{
    return QDir::isAbsolutePath(platform::LocalPath(TileFolder));
}

TRemoteFile TAplikacja2::TileRecord(const QString &url) const
{
    TRemoteFile file;
    file.URL = url;
    file.Name = NameOfUrl(url);
    file.Dir = TileFolder;
    file.AbsoluteFolder = IsTileFolderAbsolute();
    file.Time = int32_t(platform::DateTimeToFileDate(platform::Now()));
    file.State = OutdatedState;
    return file;
}

bool TAplikacja2::CheckTileDatabases()
{
    if (TilesChecked)
        return !FilesToUpdate.empty();
    const TMyIniFile *index = RuvDM ? RuvDM->IndexReply.get() : nullptr;
    const TMyIniFile::SectionBody *offer = nullptr;
    if (Setup.SkipDatabases == 0 && index)
        offer = index->GetSection(kOfferSection);
    const QStringList lines = offer ? offer->Lines() : QStringList();
    for (const QString &line : lines) {
        const QString sectionName = TMyIniFile::ReadValueFromSection(offer, KeyOfLine(line)).value_or(QString());
        const TMyIniFile::SectionBody *body = index->GetSection(sectionName);
        if (!body)
            continue;
        bool isId = false;
        const int id = KeyOfLine(line).trimmed().toInt(&isId);
        if (isId)
            MarkTileUpdate(id, body);
        const auto text = [body](const char *key) {
            return TMyIniFile::ReadStringFromSection(body, QString::fromLatin1(key), {});
        };
        TRemoteFile database = TileRecord(text("fileURL"));
        database.RemoteSize = TMyIniFile::ReadIntegerFromSection(body, QStringLiteral("Size"), 0);
        database.MD5 = text("MD5");
        // The companion is known by its name alone; it keeps the database's
        // RemoteSize, which only the progress display reads.
        TRemoteFile companion = TileRecord(text("iniURL"));
        companion.RemoteSize = database.RemoteSize;
        if (!IsAcceptable(*RuvDM, database, companion))
            continue;
        FilesToUpdate.push_back(database);
        FilesToUpdate.push_back(companion);
    }
    TilesChecked = true;
    return true;
}

bool TAplikacja2::CheckForUpdates()
{
    return CheckTileDatabases();
}

bool TZorvLumio2::CheckForUpdates()
{
    CheckFileList(SectionName);
    return CheckTileDatabases();
}
