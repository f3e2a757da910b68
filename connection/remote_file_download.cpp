#include "connection/remote_file.h"

#include "connection/gzip_stream.h"
#include "connection/local_file_ops.h"
#include "connection/range_download.h"
#include "connection/remote_file_paths.h"
#include "connection/ruv_dm.h"
#include "connection/streamed_unpack.h"
#include "platform/confined_save_file.h"
#include "platform/debug_trace.h"
#include "platform/file_descriptor.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Resume = TRangeDownload::Resume;

// Unpacks the first `total` bytes of the partial file into the target,
// through a temporary file beside it that replaces the target only when the
// whole gzip data unpacked. Both are reached from the base with no symbolic
// link followed.
TUnpacked UnpackInto(const QString &baseFolder, const QString &partial, int64_t total, const QString &target)
{
    const platform::ConfinedFolder base(baseFolder);
    platform::FileDescriptor fd = base.Open(partial, O_RDWR);
    QFile source;
    TUnpacked unpacked;
    if (!fd.IsOpen())
        unpacked.refusal = base.Error();
    if (!fd.IsOpen() || ::ftruncate(fd.get(), total) != 0 || !platform::OpenFileOn(source, fd, QIODevice::ReadOnly))
        return unpacked;
    platform::ConfinedSaveFile out(base, target);
    if (!out.Open()) {
        unpacked.refusal = out.Error();
        return unpacked;
    }
    RuvDM->ProgressKind = 2;
    const GunzipResult result = GunzipDevice(source, out.Device(), kMaxUnpackedToFile,
                                             [] { return RuvDM->StopRequested.load(); });
    unpacked.stopped = RuvDM->StopRequested;
    unpacked.bytes = result.bytes;
    if (!result.ok) {
        unpacked.damage = result.error;
        return unpacked;
    }
    unpacked.ok = out.Commit();
    if (!unpacked.ok)
        unpacked.refusal = out.Error();
    return unpacked;
}

} // namespace

bool TRemoteFile::DownloadInChunks(const QString &baseFolder)
{
    return DownloadProgramFile(baseFolder, false);
}

bool TRemoteFile::ResumeInChunks(const QString &baseFolder)
{
    return DownloadProgramFile(baseFolder, true);
}

bool TRemoteFile::DownloadProgramFile(const QString &baseFolder, bool exact)
{
    if (!RuvDM || RuvDM->StopRequested)
        return false;
    const char *operation = exact ? "ResumeInChunks" : "DownloadInChunks";
    if (RefuseUnsafe(operation))
        return false;
    if (MD5.isEmpty()) {
        // The server names its gzip copy after the digest.
        RuvDM->Log(QStringLiteral("Ranged download of '%1' needs the file's MD5").arg(Name));
        return false;
    }
    downloaded_ = false;
    const QString folder = remotepaths::MakeTargetFolder(*this, baseFolder);
    downloadBase_ = baseFolder;
    RuvDM->Percent = 0;
    localPath_ = folder + QLatin1Char('/') + Name;
    const QString partial = folder + QLatin1Char('/') + MD5 + QStringLiteral(".gz");
    if (!remotepaths::StaysBelow(baseFolder, localPath_, operation) || !remotepaths::StaysBelow(baseFolder, partial, operation))
        return false;

    const qint64 present = localfile::SizeOf(localPath_);
    if (present > 0 && present == Size)
        return Verify(localPath_); // a bad complete copy is left for the caller to judge
    remotepaths::RemoveOldCopy(baseFolder, localPath_);

    const int64_t total = RemoteSize;
    int64_t offset = 0;
    const qint64 partialSize = localfile::SizeOf(partial);
    if (partialSize >= 0 && !(partialSize == Size && Verify(partial))) {
        if (exact) {
            offset = partialSize > total ? 0 : partialSize;
            RuvDM->JobBytesDone = uint32_t(offset);
        } else {
            offset = partialSize / kDownloadRangeSize * kDownloadRangeSize;
        }
    }

    TRangeDownload ranges(*RuvDM, {TRangeDownload::Kind::ProgramFile, exact ? Resume::Exact : Resume::WholeRange,
                                   MD5, QStringLiteral("./_cache/") + MD5 + QStringLiteral(".gz"), partial, total});
    // A copy that starts from its first byte is unpacked as it comes; one
    // resumed after bytes on disk is unpacked from the disk at the end.
    std::unique_ptr<TStreamedUnpack> streamed;
    if (offset == 0) {
        streamed = std::make_unique<TStreamedUnpack>(baseFolder, localPath_, kMaxUnpackedToFile);
        ranges.Follow(streamed.get());
    }
    if (!ranges.Run(offset))
        return false;
    return FinishProgramFile(partial, total, std::move(streamed));
}

bool TRemoteFile::FinishProgramFile(const QString &partial, int64_t total, std::unique_ptr<TStreamedUnpack> streamed)
{
    if (total <= 0 || localfile::SizeOf(partial) < total)
        return false;
    ForgetVerification();
    TUnpacked unpacked;
    if (streamed && streamed->Followed(total)) {
        unpacked = streamed->Finish(total);
    } else {
        streamed.reset(); // its unfinished copy goes
        unpacked = UnpackInto(downloadBase_, partial, total, localPath_);
    }
    if (!unpacked.refusal.isEmpty())
        RuvDM->Log(QStringLiteral("DownloadInChunks: refused: %1").arg(unpacked.refusal));
    if (!unpacked.damage.isEmpty())
        DebugTrace("class_remote_file", __LINE__, unpacked.damage);
    RuvDM->Percent = 100;
    if (unpacked.stopped)
        return false; // the partial file stays for the next run
    const bool good = unpacked.ok && (unpacked.bytes > 0 || Size == 0)
                   && (Size <= 0 || localfile::SizeOf(localPath_) == Size) && Verify(localPath_);
    if (!good) {
        // Damaged data: neither the broken file nor its source may be
        // installed or resumed from.
        RuvDM->Log(QStringLiteral("Błąd pobierania pliku: %1").arg(localPath_));
        Discard(localPath_, "DownloadInChunks");
        downloaded_ = false;
    }
    Discard(partial, "DownloadInChunks");
    return good;
}
