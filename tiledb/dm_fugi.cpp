/*
 * Reports a grout database's identity and answers INFO lookups. GetDBInfo takes the identity from
 * the sidecar ini beside the database when that ini holds an id; otherwise it calls OpenDB, reads
 * each field through GetInfo, and writes them into the ini. GetInfo relies on OpenDB having
 * attached and opened the Info rows.
 */
#include "tiledb/dm_fugi.h"

#include "tiledb/sidecar_ini.h"

#include "environment/profile_ini.h"
#include "platform/debug_trace.h"

#include <QFileInfo>

namespace {

void TraceFugi(int line, const QString &text)
{
    DebugTrace("model\\class_dmFugi", line, text);
}

const QString kInfoSection = QStringLiteral("info");

bool HasGroutExtension(const QString &path)
{
    const QString extension = FileExtension(path);
    return extension.compare(QStringLiteral(".fdb"), Qt::CaseInsensitive) == 0
        || extension.compare(QStringLiteral(".ini"), Qt::CaseInsensitive) == 0;
}

} // namespace

TdmFugi::TdmFugi(QString fileName, TFirebirdSettings settings, LanguageSource language)
    : fileName_(std::move(fileName)), settings_(std::move(settings)), language_(std::move(language)),
      Info(IBDatabase, QStringLiteral("select * from INFO where LANG_ID = :langid"))
{
}

bool TdmFugi::OpenDB()
{
    // Info is closed before OpenPath replaces the attachment it reads through.
    Info.Close();
    // The grout databases are opened without a role.
    IBDatabase.OpenPath(fileName_, settings_, QString());
    // Preparing this select makes a database without IMAGES raise here.
    TFirebirdStatement images(IBDatabase, QStringLiteral("SELECT * FROM IMAGES"));
    langId_ = OpenInLanguage(Info, language_());
    TraceFugi(__LINE__, QStringLiteral("Missing records fallback to english and if still wrong to polish"));
    return IBDatabase.IsOpen();
}

TdmFugi::TDBInfo TdmFugi::GetDBInfo(const QString &path)
{
    const QString databasePath = path.isEmpty() ? fileName_ : path;
    TDBInfo info;
    if (!HasGroutExtension(databasePath))
        return info;
    const QString iniPath = SidecarIniPath(databasePath);
    TProfileIni ini(iniPath);
    if (QFileInfo::exists(iniPath)) {
        const TSidecarIdentity identity = ReadSidecarIdentity(ini);
        info.Name = identity.Name;
        info.Date = identity.Date;
        info.Id = identity.Id;
        info.Url = identity.Url;
        // A missing key reads as 1, so such an ini marks the user's own base.
        info.User = ini.ReadInteger(kInfoSection, QStringLiteral("Uzytkownika"), 1) != 0;
        // An ini with an empty id falls through to the database, keeping its Url and, if OpenDB
        // returns false, its other fields.
        if (!info.Id.isEmpty())
            return info;
    }
    if (!OpenDB())
        return info;
    info.Name = GetInfo(QStringLiteral("PRODUCENT"), QString());
    info.Date = GetInfo(QStringLiteral("DATA"), QString());
    info.Id = GetInfo(QStringLiteral("IDBAZY"), QString());
    // Only TAK, in any letter case, marks the user's own base.
    info.User = GetInfo(QStringLiteral("UZYTKOWNIKA"), QString()).compare(QStringLiteral("TAK"), Qt::CaseInsensitive) == 0;
    WriteSidecarIdentity(ini, info.Name, info.Date, info.Id);
    ini.WriteString(kInfoSection, QStringLiteral("Uzytkownika"), info.User ? QStringLiteral("1") : QStringLiteral("0"));
    // A failed save is only traced; the identity read is still returned.
    if (QString error; !SaveSidecarIni(ini, iniPath, error))
        TraceFugi(__LINE__, QStringLiteral("The identity could not be written to %1: %2").arg(iniPath, error));
    return info;
}

QString TdmFugi::GetInfo(const QString &key, const QString &defaultValue)
{
    if (!Info.Active())
        TraceFugi(__LINE__, QStringLiteral("!Info->Active"));
    return InfoValue(Info, key, defaultValue);
}
