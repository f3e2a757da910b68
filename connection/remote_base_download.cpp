#include "connection/remote_base.h"

#include "connection/local_file_ops.h"
#include "connection/range_download.h"
#include "connection/remote_file_paths.h"
#include "connection/ruv_dm.h"

#include <QFile>

bool TRemoteBase::DownloadInChunks(const QString &baseFolder)
{
    return DownloadPackage(baseFolder, false);
}

bool TRemoteBase::ResumeInChunks(const QString &baseFolder)
{
    return DownloadPackage(baseFolder, true);
}

bool TRemoteBase::DownloadPackage(const QString &baseFolder, bool exact)
{
    if (!RuvDM || RuvDM->StopRequested)
        return false;
    const char *operation = exact ? "ResumeInChunks" : "DownloadInChunks";
    if (RefuseUnsafeBase(operation))
        return false;
    downloaded_ = false;
    const QString folder = remotepaths::MakeTargetFolder(*this, baseFolder);
    downloadBase_ = baseFolder;
    RuvDM->Percent = 0;
    localPath_ = folder + QLatin1Char('/') + Name;
    if (!remotepaths::StaysBelow(baseFolder, localPath_, operation))
        return false;

    // The target itself is the partial file: one of the right size either
    // verifies or is damaged; one of another size is resumed.
    const qint64 present = localfile::SizeOf(localPath_);
    if (present > 0 && present == Size) {
        if (Verify(localPath_))
            return true;
        Discard(localPath_, operation);
    }
    const int64_t total = OriginalSize;
    int64_t offset = 0;
    const qint64 partialSize = localfile::SizeOf(localPath_);
    if (partialSize > 0) {
        if (!exact) {
            offset = partialSize / kDownloadRangeSize * kDownloadRangeSize;
        } else if (partialSize > total) {
            Truncate(0, operation);
        } else {
            offset = partialSize;
        }
        RuvDM->JobBytesDone = uint32_t(offset);
    }
    if (total <= 0) {
        RuvDM->Percent = 100;
        return true; // the list names no package bytes: nothing to fetch
    }

    ForgetVerification();
    TRangeDownload ranges(*RuvDM, {TRangeDownload::Kind::Database,
                                   exact ? TRangeDownload::Resume::Exact : TRangeDownload::Resume::WholeRange, MD5,
                                   QStringLiteral("./") + RemoteDir + QLatin1Char('/') + Name, localPath_, total});
    if (!ranges.Run(offset))
        return false;
    return FinishPackage(total);
}

bool TRemoteBase::FinishPackage(int64_t total)
{
    if (localfile::SizeOf(localPath_) > total)
        Truncate(total, "FinishPackage");
    RuvDM->Percent = 100;
    if (Size > 0 && localfile::SizeOf(localPath_) == Size && Verify(localPath_))
        return true;
    // A complete package that does not verify holds damaged data; a resume
    // could only keep it, so the next attempt starts afresh.
    RuvDM->Log(QStringLiteral("Błąd pobierania pliku: %1").arg(localPath_));
    Discard(localPath_, "FinishPackage");
    return false;
}
