/*
 * Downloads a file into a temporary file confined to a base folder and checks it against the size
 * and MD5 the server announced. It then dates the file, makes it executable when asked, and only
 * then commits it over the target. Dates are compared in the 2-second grain of packed file dates.
 */
#include "connection/verified_download.h"

#include "connection/my_ini_file.h"
#include "connection/ruv_dm.h"
#include "platform/confined_save_file.h"
#include "platform/dos_datetime.h"
#include "platform/tdatetime.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace {

// Dates outside the packed range are kept as they are.
QDateTime InFileDateGrain(const QDateTime &date)
{
    // A packed value of 0 marks a date the packing cannot hold.
    const uint32_t packed = platform::DateTimeToFileDate(date);
    return packed != 0 ? platform::FileDateToDateTime(packed) : date;
}

bool Attempt(TRuvDM &dm, const VerifiedDownload &download, platform::ConfinedSaveFile &file)
{
    // A known size also bounds what a hostile reply can write to the disk.
    const int64_t bound = download.expected.size.value_or(0) > 0 ? *download.expected.size : download.maxBytes;
    // Succeeds only when the reply was written, flushed to the temporary file and matches what is
    // expected; a size of 0, -1 or none falls back to maxBytes as the bound.
    return dm.GetFile(download.url, &file.Device(), nullptr, true, bound) && file.Device().flush()
        && download.expected.Matches(dm, file.TemporaryPath());
}

// Dated and made executable through its open handle, never by name.
bool Finish(QFile &file, const VerifiedDownload &download)
{
    if (download.date.isValid() && platform::DateTimeToFileDate(download.date) != 0
        && !file.setFileTime(InFileDateGrain(download.date), QFileDevice::FileModificationTime))
        return false;
    struct stat status {};
    // Keeps every existing mode bit and adds the owner's execute bit, e.g. 0644 becomes 0744.
    return !download.executable
        || (::fstat(file.handle(), &status) == 0 && ::fchmod(file.handle(), (status.st_mode & 07777) | S_IXUSR) == 0);
}

} // namespace

ExpectedFile ExpectedFile::FromSection(const TMyIniFile &reply, const QString &section, const QString &sizeKey,
                                       const QString &md5Key)
{
    ExpectedFile expected;
    const QString size = reply.ReadString(section, sizeKey, {}).trimmed();
    if (!size.isEmpty()) {
        bool ok = false;
        const qint64 value = size.toLongLong(&ok);
        // A negative or non-numeric size becomes -1, so the check fails rather than being skipped.
        expected.size = ok && value >= 0 ? value : -1;
    }
    expected.md5 = reply.ReadString(section, md5Key, {}).trimmed();
    return expected;
}

bool ExpectedFile::Matches(TRuvDM &dm, const QString &path) const
{
    // An unset size is not checked, and the MD5 is compared without regard to case.
    if (size && QFileInfo(path).size() != *size)
        return false;
    return md5.isEmpty() || dm.Md5OfFile(path, true).compare(md5, Qt::CaseInsensitive) == 0;
}

bool DownloadVerified(TRuvDM &dm, const VerifiedDownload &download)
{
    if (download.url.isEmpty())
        return false;
    const QFileInfo target(download.path);
    // An empty base confines the download to the target's own folder.
    const platform::ConfinedFolder base(download.base.isEmpty() ? target.absolutePath() : download.base);
    platform::ConfinedSaveFile file(base, target.absoluteFilePath());
    if (!file.Open()) {
        dm.Log(QStringLiteral("Download refused: %1").arg(file.Error()));
        return false;
    }
    bool complete = false;
    // Every attempt uses the same temporary file; the loop ends at the first complete one.
    for (int i = 0; i < download.attempts && !complete; ++i)
        complete = Attempt(dm, download, file);
    // The target is untouched after a failure here, since only Commit replaces it.
    if (!complete || !Finish(file.Device(), download))
        return false;
    if (!file.Commit()) {
        dm.Log(QStringLiteral("Download refused: %1").arg(file.Error()));
        return false;
    }
    return true;
}

QDateTime FileDateOf(const QString &path)
{
    const QDateTime date = platform::FileDateToDateTime(platform::FileAge(path));
    // A missing file gives the base date rather than an invalid one.
    return date.isValid() ? date : platform::FromTDateTime(0);
}

bool IsEarlierFileDate(const QDateTime &local, const QDateTime &remote)
{
    return local < InFileDateGrain(remote);
}
