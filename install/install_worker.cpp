// TInstallThread, the thread of one job. It transfers with an HTTP client of its own, bound to
// the connection module for its thread, and stops at its pause gate wherever it looks at the stop
// flag and before it rewrites its product's file list; while it waits for a question's answer it
// counts as held, and goes on through the gate. Suspend returns only once the worker holds still,
// so the main thread may then read what the worker writes. The worker reaches its gate through
// itself, never through the manager, whose main thread frees it. A cancel releases the gate and any
// question it waits on.
#include "install/install_worker.h"

#include "connection/ruv_dm.h"
#include "install/download_manager.h"
#include "install/main_thread_call.h"
#include "products/aplikacja.h"

#include <exception>

namespace {

constexpr int kCancel = 2;

} // namespace

TInstallThread::TInstallThread()
{
    if (RuvDM)
        http_ = RuvDM->NewTransferClient();
}

TInstallThread::~TInstallThread()
{
    Cancel();
    WaitFor();
}

void TInstallThread::Resume()
{
    if (started_.exchange(true)) {
        gate_.Open();
        return;
    }
    thread_ = std::thread([this] { Execute(); });
}

void TInstallThread::Suspend()
{
    gate_.CloseAndWait([this] { return !started_ || Finished(); });
}

void TInstallThread::Cancel()
{
    if (RuvDM)
        RuvDM->StopRequested = true;
    terminated_ = true;
    gate_.Release();
}

void TInstallThread::WaitFor()
{
    if (thread_.joinable())
        thread_.join();
}

bool TInstallThread::StopWanted() const
{
    return terminated_ || (RuvDM && RuvDM->StopRequested);
}

// A cancel that raced with the start of the job has its stop flag set again
// here, where the transfers look for it.
bool TInstallThread::PassGate()
{
    const bool go = gate_.Pass([this] { return StopWanted(); });
    if (terminated_ && RuvDM)
        RuvDM->StopRequested = true;
    return go;
}

// A stop answers for the user: Cancel to the download-error dialog, Abort to
// the error box of a program file. The hook is the module's and is read on
// the main thread, which may set it.
// While it waits for the answer the worker touches nothing, so it counts as
// held; it goes on only through the gate, so a pause that came meanwhile
// keeps it there.
int TInstallThread::AskOnMain(const TQuestion &show, const QString &text, const QString &title, int whenStopped)
{
    gate_.Park();
    const int answer
        = AskOnMainThread([&show, text, title, whenStopped] { return show ? show(text, title) : whenStopped; },
                          [this] { return StopWanted(); }, whenStopped);
    gate_.Unpark();
    return PassGate() ? answer : whenStopped;
}

// An error that escapes a job body ends the job like a finished one: the step
// machine then finds out what is missing, as after any failed download.
void TInstallThread::Execute()
{
    if (RuvDM && http_ && mode_ != 0) {
        TRuvDMThreadContext context;
        context.http = http_.get();
        // A worker told to stop leaves the transfer it is in at once.
        context.pump = [this] {
            if (!PassGate())
                http_->Disconnect();
        };
        const TRuvDMHooks &hooks = RuvDM->Hooks();
        context.askDownloadError = [this, &hooks](const QString &text, const QString &title) {
            return AskOnMain(hooks.showDownloadError, text, title, kCancel);
        };
        context.askFileError = [this, &hooks](const QString &text, const QString &title) {
            return AskOnMain(hooks.showFileError, text, title, FileErrorAbort);
        };
        TRuvDM::BindThreadContext(&context);
        try {
            RunJob();
        } catch (const std::exception &error) {
            RuvDM->Log(QStringLiteral("Install worker: %1").arg(QString::fromUtf8(error.what())));
            if (!StopWanted())
                TDownloadManager::GetInstance()->SetJobDone(true, mode_ == 1 ? 0 : 1);
        }
        TRuvDM::BindThreadContext(nullptr);
    }
    finished_.store(true, std::memory_order_release);
}

void TInstallThread::RunJob()
{
    // A cancel that came before the thread got here must not be undone by
    // clearing the flag for the new job.
    RuvDM->StopRequested = false;
    if (terminated_)
        return;
    TDownloadManager *manager = TDownloadManager::GetInstance();
    const int32_t jobType = mode_ == 1 ? 0 : 1;
    manager->SetJobDone(false, jobType);
    manager->SetPhase(0);
    manager->ResetJobState();
    manager->PrepareDownloadList(jobType);
    if (mode_ == 1)
        RunFilesJob();
    else
        manager->DownloadBases([this] { return PassGate(); });
    if (StopWanted())
        return;
    manager->SetJobDone(true, jobType);
}

void TInstallThread::RunFilesJob()
{
    if (RuvDM->Products.empty())
        return;
    TAplikacja *product = TDownloadManager::GetInstance()->GetCurrentApplication();
    if (!product)
        return;
    product->Selected = true;
    product->DownloadUpdates(0);
    RuvDM->Percent = 100;
}
