// The download of a product's program files on the install worker: each file
// through its fall-backs, and the error box when a download raises.
#include "products/aplikacja.h"

#include "connection/range_download.h"
#include "connection/remote_file.h"
#include "connection/ruv_dm.h"
#include "platform/exceptions.h"

#include <algorithm>
#include <vector>

namespace {

// The resume first; the whole file again, in ranges and then in one request,
// only while the server can still be reached and nobody asked to stop.
bool FetchFile(TRuvDM &dm, TRemoteFile &file)
{
    dm.PumpMessages();
    dm.SayWaitingFor(file.Name);
    const QString &folder = dm.CacheFolder;
    if (file.State == TAplikacja::OutdatedState) {
        const bool ok = file.DownloadDirect(folder, false);
        dm.JobBytesDone += uint32_t(file.RemoteSize);
        return ok;
    }
    const auto worthAnother = [&dm] { return dm.IsOnline() && !dm.StopRequested; };
    return file.ResumeInChunks(folder) || (worthAnother() && file.DownloadInChunks(folder))
        || (worthAnother() && file.DownloadDirect(folder, false));
}

void LeaveOut(TRFilesVector &files, const std::vector<bool> &leftOut)
{
    TRFilesVector kept;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!leftOut[i])
            kept.push_back(files[i]);
    }
    files = std::move(kept);
}

} // namespace

// The file list is the worker's while the job runs (the main thread leaves it
// alone until the job is done), so a file left out can go from it here. After
// a stop the files not reached are not asked for: a plain request does not
// look at the stop before it connects.
bool TAplikacja::DownloadUpdates(int)
{
    if (!RuvDM)
        return false;
    TRuvDM &dm = *RuvDM;
    const int total = Selected ? int(FilesToUpdate.size()) : 0;
    dm.ProgressKind = 1;
    dm.Md5Total = total;
    bool ok = true;
    DownloadFailures.clear();
    std::vector<bool> leftOut(size_t(total), false);
    for (int n = 1; n <= total; ++n) {
        if (dm.StopRequested) {
            ok = false;
            break;
        }
        dm.Md5Index = n;
        dm.TotalPercent = uint8_t(n * 100 / total);
        TakeLastTransferFailure();
        const TFileDownload result = DownloadFile(FilesToUpdate[size_t(n - 1)]);
        ok = ok && result == TFileDownload::Done;

        leftOut[size_t(n - 1)] = result == TFileDownload::LeftOut;
    }
    // The main thread reads the list whenever it holds the worker: the list
    // changes only after the gate let the worker go.
    if (std::find(leftOut.begin(), leftOut.end(), true) != leftOut.end()) {
        dm.PumpMessages();
        LeaveOut(FilesToUpdate, leftOut);
    }
    dm.Md5Total = -1;
    dm.Md5Index = -1;
    return ok;
}

// Retry gives the file a few attempts, with the growing pause of the ranged
// downloads between them, before the box comes again: a fault that lasts
// neither busies the worker for good nor keeps the user clicking. Ignore
// leaves the file out of this installation rather than count a download that
// did not happen.
TAplikacja::TFileDownload TAplikacja::DownloadFile(TRemoteFile &file)
{
    TRuvDM &dm = *RuvDM;
    int failures = 0;
    bool retrying = false;
    for (;;) {
        QString error;
        try {
            if (FetchFile(dm, file))
                return TFileDownload::Done;
            NoteDownloadFailure(file, QString());
            return TFileDownload::Failed;
        } catch (const Exception &raised) {
            error = raised.Message();
        }
        ++failures;
        if (retrying && failures < RangeRetryPolicy().maxAttempts) {
            if (!PauseBeforeRetry(dm, failures)) {
                NoteDownloadFailure(file, error);
                return TFileDownload::Failed;
            }
            continue;
        }
        dm.Log(QStringLiteral("Download of '%1' failed: %2").arg(file.Name, error));
        switch (dm.AskFileError(error, ProductText(0))) {
        case FileErrorRetry:
            failures = 0;
            retrying = true;
            break;
        case FileErrorIgnore:
            dm.Log(QStringLiteral("'%1' is left out of this installation: its download was ignored").arg(file.Name));
            return TFileDownload::LeftOut;
        default:
            NoteDownloadFailure(file, error);
            return TFileDownload::Failed;
        }
    }
}

// Why the file did not come, for the run's report: the error it raised, or
// else what the last request for it met, on one line.
void TAplikacja::NoteDownloadFailure(const TRemoteFile &file, const QString &raised)
{
    const QString met = TakeLastTransferFailure();
    DownloadFailures.append(DownloadFailureText(file.Name, raised.isEmpty() ? met : raised, RuvDM->StopRequested));
}
