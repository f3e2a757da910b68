/*
 * Fetches the record's file with one GET into its download folder below the base folder and checks
 * the result. A copy already there with the listed size is checked instead of fetched again.
 * Records in state "outdated" are judged by MD5 alone, and all others by Verify. A fetched copy
 * that fails its check is deleted.
 */
#include "connection/remote_file.h"

#include "connection/local_file_ops.h"
#include "connection/range_download.h"
#include "connection/remote_file_paths.h"
#include "connection/ruv_dm.h"
#include "environment/own_texts.h"
#include "platform/debug_trace.h"
#include "platform/exceptions.h"

#include <QFile>

namespace {

const QString kOutdated = QStringLiteral("outdated");

bool SameMd5(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// A fetched copy that failed its check is not left where a later run would
// take it up again, nor where it fills the disk when it was far too large.
void TRemoteFile::DiscardFailed(const QString &path) const
{
    if (!Discard(path, "DownloadDirect"))
        DebugTrace("class_remote_file", __LINE__, QStringLiteral("Cannot delete the failed download '%1'").arg(path));
}

bool TRemoteFile::DownloadDirect(const QString &baseFolder, bool silent)
{
    downloaded_ = false;
    if (!RuvDM || RefuseUnsafe("DownloadDirect"))
        return false;
    const QString folder = remotepaths::MakeTargetFolder(*this, baseFolder);
    downloadBase_ = baseFolder;
    localPath_ = folder + QLatin1Char('/') + Name;
    if (!remotepaths::StaysBelow(baseFolder, localPath_, "DownloadDirect"))
        return false;
    const bool outdated = State == kOutdated;

    const qint64 present = localfile::SizeOf(localPath_);
    // A copy of the listed size is not fetched again. With state "outdated", an empty MD5 accepts
    // it unread, and any other MD5 must match the file's digest.
    if (present > 0 && present == Size) {
        if (!outdated)
            return Verify(localPath_);
        downloaded_ = MD5.isEmpty() || SameMd5(MD5, RuvDM->Md5OfFile(localPath_, true));
        if (downloaded_)
            return true;
    }
    // Throws when the old copy stays. The remembered verification goes as well, so no earlier
    // Verify can vouch for the bytes written next.
    remotepaths::RemoveOldCopy(baseFolder, localPath_);
    ForgetVerification();

    QFile file;
    if (!OpenLocal(file, localPath_, true, "DownloadDirect"))
        return false;
    RuvDM->ItemSize = RemoteSize;
    // The records of the tile databases carry their size as RemoteSize only.
    const int64_t expected = Size > 0 ? Size : RemoteSize;
    // A failed GET truncates the file to zero bytes, so the size test below reports the failure.
    if (!RuvDM->GetFile(URL, &file, nullptr, silent, expected))
        file.resize(0);
    downloaded_ = file.size() > 0;
    file.close();
    if (!downloaded_)
        return false;

    if (outdated) {
        const QString computed = RuvDM->Md5OfFile(localPath_, true);
        if (MD5.isEmpty()) {
            // Without a digest from the server, the downloaded bytes define it for later checks.
            MD5 = computed;
        } else {
            // A mismatch leaves valid_ false, deletes the copy and throws; it does not return
            // false.
            valid_ = SameMd5(MD5, computed);
            if (!valid_) {
                downloaded_ = false;
                DiscardFailed(localPath_);
                const QString trace = QStringLiteral("Failed URL: '%1'\nServer MD5:%2\nDownloaded MD5:%3").arg(URL, MD5, computed);
                DebugTrace("class_remote_file", __LINE__, trace);
                throw Exception(EnglishText(EOwnText::CrcError).arg(localPath_, trace));
            }
        }
    } else if (!Verify(localPath_)) {
        downloaded_ = false;
        DiscardFailed(localPath_);
        RuvDM->Log(QStringLiteral("Błąd pobierania pliku: %1").arg(localPath_));
        NoteTransferFailure(URL, EnglishText(EOwnText::FailedSizeOrMd5));
    }
    // Both flags must hold. valid_ stays false from an earlier mismatch until the record is reset.
    return downloaded_ && valid_;
}
