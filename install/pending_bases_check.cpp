// Whether the databases recorded in an earlier run are downloaded, valid and
// still newer than what is installed.
#include "install/download_manager.h"

#include "connection/local_file_ops.h"
#include "connection/remote_base.h"
#include "connection/ruv_dm.h"
#include "environment/profile_ini.h"
#include "environment/text_routines.h"
#include "platform/confined_folder.h"
#include "platform/debug_trace.h"
#include "platform/file_descriptor.h"
#include "platform/safe_path.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

#include <fcntl.h>

namespace {

// The DATA of an ini as written; empty or "0" when it holds no date.
QString IniDate(const QString &path)
{
    return TProfileIni(path).ReadString(QStringLiteral("info"), QStringLiteral("DATA"), {}).trimmed();
}

bool HoldsNoDate(const QString &date)
{
    return date.isEmpty() || date == QStringLiteral("0");
}

QDateTime DateOrThrow(const QString &text)
{
    const QDateTime date = ReadIniDate(text);
    if (!date.isValid())
        throw std::runtime_error("not a date: " + text.toStdString());
    return date;
}

// The copy can be opened for writing, as an install will need; reached
// from its download base with no link followed.
bool IsWritable(const TRemoteBase &base, const QString &path)
{
    const QString folder = base.LocalBase(path);
    return localfile::ClearReadOnly(folder, path)
        && platform::ConfinedFolder(folder).Open(path, O_RDWR).IsOpen();
}

} // namespace

bool TDownloadManager::DoesBaseIniMatch(const TRemoteBase &base, const QString &downloadFolder) const
{
    const QString iniName = QFileInfo(base.BaseIniName.trimmed()).fileName();
    const auto relative = base.CheckBaseFields(nullptr) ? base.RelativeFolder() : std::nullopt;
    if (!relative || iniName.isEmpty())
        return false;
    const auto installed = platform::ResolveCaseInsensitive(GetExeDir(), *relative + QLatin1Char('/') + iniName);
    platform::OutputDebugString(installed.value_or(QString()));
    if (!installed || !QFileInfo(*installed).isFile())
        return false;
    const QString installedDate = IniDate(*installed);
    if (HoldsNoDate(installedDate)) {
        platform::OutputDebugString(QStringLiteral("dt3 ") + installedDate);
        return false;
    }
    // An installed date no reader takes cannot show the installed copy to be
    // as new: the download is installed over it, and the record then ends.
    const QDateTime installedTime = ReadIniDate(installedDate);
    if (!installedTime.isValid()) {
        if (RuvDM)
            RuvDM->Log(QStringLiteral("Installed database date '%1' in '%2' is no date; the download is installed")
                           .arg(installedDate, *installed));
        return false;
    }
    const QString downloaded = platform::WithTrailingSlash(downloadFolder) + iniName;
    if (!QFileInfo(downloaded).isFile())
        return false;
    const QString downloadedDate = IniDate(downloaded);
    if (HoldsNoDate(downloadedDate)) {
        platform::OutputDebugString(QStringLiteral("dt2 ") + downloadedDate);
        base.Discard(downloaded, "CheckPendingBases");
        return false;
    }
    if (installedTime >= DateOrThrow(downloadedDate))
        return true;
    platform::OutputDebugString(QStringLiteral("dt1 ") + downloadedDate);
    return false;
}

// True when the copy is downloaded and valid. Its ini goes into the product
// with it, so it is checked as the package is; a bad one goes, to be
// fetched again.
bool TDownloadManager::CheckRecordedDownload(TRemoteBase &base, const QString &path, bool &missing) const
{
    platform::OutputDebugString(QStringLiteral("CZY BAZA POBRANA: ") + base.GetDisplayName());
    bool verified = false;
    try {
        verified = IsWritable(base, path) && base.Verify(path);
        if (verified && QFileInfo::exists(base.IniPath) && !base.IsIniIntact(base.IniPath)) {
            RuvDM->Log(QStringLiteral("Błąd pobierania pliku: %1").arg(base.IniPath));
            base.Discard(base.IniPath, "CheckPendingBases");
            verified = false;
        }
        if (verified) {
            if (DoesBaseIniMatch(base, QFileInfo(path).absolutePath()))
                base.SetInstallPending(false);
            else
                missing = true;
        } else {
            missing = true;
        }
    } catch (const std::exception &) {
        missing = true;
        verified = false;
    }
    return verified;
}

void TDownloadManager::VerifyBasesToInstall()
{
    if (!RuvDM || RuvDM->RemoteBases.empty() || !RuvDM->IsOnline())
        return;
    const auto recorded = ParseBasesToInstall(LoadBasesToInstall());
    bool missing = false;
    for (const auto &base : RuvDM->RemoteBases) {
        const auto entry = std::find_if(recorded.begin(), recorded.end(),
                                        [&](const auto &pair) { return pair.first == base->ID; });
        bool found = entry != recorded.end();
        int32_t choice = found ? entry->second : 0;
        if (base->Force && !IsBaseUpToDate(*base) && IsBaseApplicable(*base)) {
            found = true;
            choice = 0;
        }
        if (!found) {
            base->SetInstallPending(false);
            base->SetDownloadPending(false);
            continue;
        }
        if (IsBaseUpToDate(*base)) {
            RuvDM->Log(QStringLiteral("baza juz pobrana: "));
            RuvDM->Log(base->Name);
            continue;
        }
        RuvDM->Log(QStringLiteral("baza do pobrania: "));
        RuvDM->Log(base->Name);
        base->SetInstallPending(true);
        const QString path = base->FindInFolders(RuvDM->GetCacheFolders());
        base->SetLocalPath(path);
        base->IniPath = path.isEmpty() ? QString() : QFileInfo(path).absolutePath() + QLatin1Char('/') + base->BaseIniName;
        base->InstallChoice = choice;
        const bool present = !path.isEmpty() && QFileInfo(path).isFile();
        if (!present)
            platform::OutputDebugString(QStringLiteral("Baza nie pobrana, nie ma pliku: ") + base->GetDisplayName());
        const bool verified = present && CheckRecordedDownload(*base, path, missing);
        missing = missing || !present;
        base->SetDownloaded(verified);
        base->SetDownloadPending(!verified);
    }
    if (!missing)
        RemoveBasesToInstall();
}
