// A listed database's companion ini below the product folder (pending update, recorded update
// number, the installed database's date, which a server time that is no date leaves as it was, with
// a log line) and the drawing engine's path for the product's key.
#include "products/companion_ini.h"

#include "connection/my_ini_file.h"
#include "connection/remote_file.h"
#include "connection/ruv_dm.h"
#include "environment/profile_ini.h"
#include "environment/text_routines.h"
#include "platform/confined_save_file.h"
#include "platform/dos_datetime.h"
#include "platform/drive_path.h"
#include "platform/exceptions.h"
#include "platform/registry.h"
#include "platform/safe_path.h"
#include "products/aplikacja.h"

#include <QFileInfo>

#include <array>
#include <optional>

namespace {

const QString kInfo = QStringLiteral("info");
const QString kData = QStringLiteral("DATA");
const QString kUpdated = QStringLiteral("UPDATED");

void Log(const QString &text)
{
    if (RuvDM)
        RuvDM->Log(text);
}

// The extensions as the server's lists write them; a mixed-case one names no
// database.
template <size_t N>
bool HasExtension(const TRemoteFile &file, const std::array<const char *, N> &extensions)
{
    for (const char *extension : extensions) {
        if (file.Name.endsWith(QLatin1String(extension), Qt::CaseSensitive))
            return true;
    }
    return false;
}

// The companion beside the listed file below the product folder, when one
// exists there.
std::optional<QString> ExistingCompanion(const TAplikacja &product, const TRemoteFile &file)
{
    const auto folder = file.RelativeFolder();
    const QString iniName = file.IniName.trimmed();
    if (!folder || iniName.isEmpty())
        return std::nullopt;
    const auto path
        = platform::ResolveCaseInsensitive(product.ProductFolder, folder->isEmpty() ? iniName : *folder + u'/' + iniName);
    if (!path || !QFileInfo(*path).isFile())
        return std::nullopt;
    return path;
}

// The companion's date is the server file's day, and the file's update has
// not been recorded there.
bool IsPendingUpdate(const TMyIniFile &companion, const TRemoteFile &file, int32_t updateNumber)
{
    const QString data = companion.ReadString(kInfo, kData, {});
    const QString updated = companion.ReadString(kInfo, kUpdated, {});
    if (data.isEmpty() || (!updated.isEmpty() && TextToInt(updated).value_or(0) >= updateNumber))
        return false;
    const QDateTime local = ReadIniDate(data);
    const QDateTime server = platform::FileDateToDateTime(uint32_t(file.Time));
    return local.isValid() && server.isValid() && QDateTime(server.date(), QTime(0, 0)) == local;
}

// The whole ini written below `base` with no link followed; `error` says
// why not.
bool SaveBelow(const QString &base, const TProfileIni &ini, const QString &path, QString &error)
{
    const std::optional<QByteArray> bytes = ini.Bytes(path);
    if (!bytes) {
        error = QStringLiteral("not read whole");
        return false;
    }
    return platform::WriteConfined(platform::ConfinedFolder(base), path, *bytes, &error);
}

bool SaveCompanion(const TProfileIni &ini, const QString &path, const TAplikacja &product)
{
    // A companion that is itself a link out of the product is refused, not
    // replaced.
    if (!platform::StaysInsideOnDisk(product.ProductFolder, path))
        return false;
    QString error;
    if (SaveBelow(product.ProductFolder, ini, path, error))
        return true;
    Log(QStringLiteral("Refused to write '%1': %2").arg(path, error));
    return false;
}

// The product keys that hold defaultIDav, by product type.
const QString kProductKeys[] = {QStringLiteral("ZORVVANTOR"), QStringLiteral("ZORVLUMIO"),
                                QStringLiteral("ZORVLUMIOPRO")};

QString InstalledEnginePath()
{
    TRegistry registry(HKEY_LOCAL_MACHINE);
    const QString value = QStringLiteral("Inno Setup: App Path");
    if (!registry.OpenKeyReadOnly(QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Brevix 6.6_is1"))
        || !registry.ValueExists(value))
        return {};
    QString folder = registry.ReadString(value);
    if (!folder.endsWith(u'\\') && !folder.endsWith(u'/'))
        folder += u'\\';
    return folder + QStringLiteral("icad.exe");
}

} // namespace

bool CheckCompanionUpdate(const TAplikacja &product, const TRemoteFile &file, bool write, int32_t updateNumber)
{
    if (!HasExtension(file, std::array {".FDB", ".fdb", ".MDB", ".mdb"}))
        return false;
    const auto path = ExistingCompanion(product, file);
    if (!path)
        return false;
    TMyIniFile companion;
    try {
        companion.LoadFromFile(*path);
    } catch (const EFOpenError &error) {
        Log(error.Message());
        return false;
    }
    if (!IsPendingUpdate(companion, file, updateNumber))
        return false;
    if (write) {
        TProfileIni ini(*path);
        ini.WriteString(kInfo, kUpdated, QString::number(updateNumber));
        if (!SaveCompanion(ini, *path, product))
            Log(QStringLiteral("Could not record update %1 in '%2'").arg(updateNumber).arg(*path));
    }
    return true;
}

bool UpdateCompanionDate(const TAplikacja &product, const TRemoteFile &file)
{
    if (!HasExtension(file, std::array {".FDB", ".fdb"}))
        return true;
    const auto path = ExistingCompanion(product, file);
    if (!path)
        return true;
    const QDateTime time = platform::FileDateToDateTime(uint32_t(file.Time));
    if (!time.isValid()) {
        // The server gave no date the packed form holds (none, before 1980 or
        // after 2107): the installed file stays, and so does its old date.
        Log(QStringLiteral("'%1' has no valid date for '%2'; its date is left as it was").arg(file.Name, *path));
        return true;
    }
    if (!platform::StaysInsideOnDisk(product.ProductFolder, *path)) {
        Log(QStringLiteral("Refused to write '%1': a link leads out of '%2'").arg(*path, product.ProductFolder));
        return false;
    }
    try {
        RewriteCompanionDate(product.ProductFolder, *path, time.date());
    } catch (const Exception &error) {
        Log(error.Message());
        return false;
    }
    return true;
}

void RewriteCompanionDate(const QString &base, const QString &path, const QDate &date)
{
    TProfileIni ini(path);
    ini.WriteString(kInfo, kData, QStringLiteral("%1.%2.%3").arg(date.day()).arg(date.month()).arg(date.year()));
    QString error;
    if (!SaveBelow(base, ini, path, error))
        throw Exception(QStringLiteral("Could not write the database date into '%1': %2").arg(path, error));
}

bool TAplikacja::StampDatabaseIni(const TRemoteFile &file) const
{
    return UpdateCompanionDate(*this, file);
}

void CopyEnginePathToProduct(const TAplikacja &product)
{
    const int type = product.GetProductType();
    if (type < 0 || type >= int(std::size(kProductKeys)))
        return;
    try {
        const QString engine = InstalledEnginePath();
        if (engine.isEmpty() || !QFileInfo(platform::LocalPath(engine)).isFile())
            return;
        TRegistry registry(HKEY_CURRENT_USER);
        const QString key = QStringLiteral("SOFTWARE\\VELDMARK\\") + kProductKeys[type];
        const QString value = QStringLiteral("defaultIDav");
        if (registry.KeyExists(key) && registry.OpenKey(key, false) && registry.ValueExists(value))
            registry.WriteString(value, engine);
    } catch (const std::exception &) {
        // A product that cannot be told where the engine lies finds it itself.
    }
}
