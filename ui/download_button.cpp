// The download button below the update tree: its caption says what waits,
// and a click starts it.
#include "ui/update_tree.h"

#include "connection/ruv_dm.h"
#include "install/download_manager.h"
#include "ui/install_outcome.h"
#include "ui/user_caption.h"

#include <QCoreApplication>

#include <utility>

namespace {

// The update step at which the window is idle; the button can only be enabled there, and the
// install clicks return to it when done.
constexpr int kIdleStep = 14;

QString Title()
{
    return UserCaption(0, QCoreApplication::applicationName());
}

} // namespace

void TUpdateTree::UpdateDownloadButtonEnabled()
{
    bool enabled = false;
    if (window_.UpdateStep() == kIdleStep) {
        TDownloadManager *manager = TDownloadManager::GetInstance();
        // Any chosen base, offered file, missing file or ready file is enough; a downloaded base
        // alone is not in this list.
        enabled = IsAnyBaseChosen() || AreFilesOffered() || manager->HasMissingFiles() || manager->CheckFilesReady(false);
    }
    view_.SetButtonEnabled(enabled);
}

void TUpdateTree::ShowFinalState()
{
    TDownloadManager *manager = TDownloadManager::GetInstance();
    const bool engineRuns = window_.IsEngineRunning();
    // The databases install offer skips recomputing the enabled state, since a downloaded base
    // alone would leave it disabled by UpdateDownloadButtonEnabled.
    const auto offer = [this](int text, const QString &designed, bool updateEnabled) {
        view_.SetButtonCaption(UserCaption(text, designed));
        view_.SetButtonVisible(true);
        view_.StartButtonGlow();
        if (updateEnabled)
            UpdateDownloadButtonEnabled();
    };
    window_.ShowCloseEngineText(false);
    // The order of these checks matches butPobierajClick's, so the caption names what a click will
    // do.
    if (manager->HasMissingFiles())
        offer(176, QStringLiteral("Pobierz pliki"), true);
    else if (!engineRuns && manager->CheckFilesReady(false))
        offer(132, QStringLiteral("Zainstaluj pliki"), true);
    else if (!engineRuns && manager->IsAnyBaseDownloaded())
        offer(133, QStringLiteral("Zainstaluj bazy"), false);
    else if (manager->HasBasesToInstall(false))
        offer(134, QStringLiteral("Pobierz bazy"), true);
    else
        view_.SetButtonVisible(false);
    if (view_.IsButtonVisible())
        CenterDownloadButtonContent();
    // Installing waits until the engine has closed.
    if (engineRuns && (manager->CheckFilesReady(false) || manager->IsAnyBaseDownloaded())) {
        window_.ShowCloseEngineText(true);
        view_.SetButtonVisible(false);
        window_.WaitForEngine();
    }
    window_.PumpMessages();
}

void TUpdateTree::butPobierajClick()
{
    // Offline, a click does nothing and the button keeps its state.
    if (!RuvDM || !RuvDM->IsOnline())
        return;
    window_.SetStepBusy(true);
    view_.SetButtonEnabled(false);
    TDownloadManager *manager = TDownloadManager::GetInstance();
    const bool engineRuns = window_.IsEngineRunning();
    if (manager->HasMissingFiles())
        ClickFilesMissing();
    else if (!engineRuns && manager->CheckFilesReady(false))
        ClickInstallFiles();
    else if (!engineRuns && manager->IsAnyBaseDownloaded())
        ClickInstallBases();
    else if (manager->HasBasesToInstall(false))
        ClickDownloadBases();
    else
        view_.SetButtonVisible(false);
    // Also reached when a step returned early after a declined agreement; that path has already
    // redrawn the button through ShowFinalState.
    window_.SetStepBusy(false);
}

bool TUpdateTree::AgreementAccepted()
{
    // Cleared before asking, so the end message of this pass may be shown again; a refusal lets
    // ShowFinalState give back the state of the button the click disabled.
    window_.SetEndMessageShown(false);
    if (window_.ShowAgreement(UserCaption(127, QStringLiteral("Akceptuję licencję")), Title()))
        return true;
    ShowFinalState();
    return false;
}

void TUpdateTree::ClickFilesMissing()
{
    if (!AgreementAccepted())
        return;
    // Returns with the interface still locked; nothing in this method unlocks it.
    window_.LockInterface(true);
    window_.SetUpdateStep(6);
    window_.StartProgressDisplay();
    TDownloadManager::GetInstance()->SetProgressBars(window_.MainProgressBar(), nullptr);
    window_.StartDownloadWindow(0);
    window_.ShowProgress(true);
}

void TUpdateTree::ClickInstallFiles()
{
    if (!AgreementAccepted())
        return;
    TDownloadManager *manager = TDownloadManager::GetInstance();
    window_.LockInterface(true);
    window_.SetUpdateStep(3);
    window_.ShowProgress(true);
    window_.PumpMessages();
    manager->SetProgressBars(window_.MainProgressBar(), nullptr);
    // Outcomes gather in FUnreported until ShowUpdatedOnce reports and empties them.
    FUnreported.Add(window_.InstallDownloadedFiles());
    ShowFilesLeft();
    if (!window_.IsBeginTimerEnabled() && !manager->HasApplicationUpdate()) {
        // The databases go on at once, with the window still locked. Their
        // download hands the run to the step machine, whose end box then
        // says what went in here; an install of them says it itself.
        if (manager->IsAnyBaseDownloaded() || manager->HasBasesToInstall(false)) {
            // Bases not yet downloaded mean a download follows: what the files install gathered is
            // dropped here and the window is asked to say it at the end of the pass.
            if (!manager->IsAnyBaseDownloaded()) {
                FUnreported = {};
                window_.SayInstalledAtThePassEnd();
            }
            // Re-enters the click handler, which, with the files now in place, takes one of the
            // bases branches.
            butPobierajClick();
            return;
        }
        ShowUpdatedOnce();
    } else if (!FUnreported.failed.isEmpty()) {
        ShowUpdatedOnce();
    }
    window_.RefreshState(true);
    window_.SetUpdateStep(kIdleStep);
    window_.ShowProgress(true);
    ShowFinalState();
    window_.UnlockInterface(true);
}

void TUpdateTree::ClickInstallBases()
{
    TDownloadManager *manager = TDownloadManager::GetInstance();
    window_.LockInterface(true);
    window_.SetUpdateStep(5);
    manager->ComputeTotals(1);
    window_.ShowProgress(true);
    window_.PumpMessages();
    FUnreported.Add(window_.InstallDownloadedBases());
    window_.ClearTreesBuilt();
    window_.RefreshState(true);
    window_.SetUpdateStep(kIdleStep);
    window_.ShowProgress(true);
    window_.PumpMessages();
    ShowFinalState();
    window_.UnlockInterface(true);
    // Reported only after the interface is unlocked; a failure is reported even when an
    // application update waits.
    if ((!window_.IsBeginTimerEnabled() && !manager->HasApplicationUpdate()) || !FUnreported.failed.isEmpty())
        ShowUpdatedOnce();
}

void TUpdateTree::ClickDownloadBases()
{
    if (!AgreementAccepted())
        return;
    TDownloadManager *manager = TDownloadManager::GetInstance();
    window_.LockInterface(true);
    window_.SetUpdateStep(7);
    window_.StartProgressDisplay();
    manager->SetProgressBars(window_.MainProgressBar(), nullptr);
    // The chosen bases are saved before StartDownloadWindow(1) runs.
    manager->SaveBasesToInstall();
    window_.StartDownloadWindow(1);
    window_.ShowProgress(true);
}

// "The files have been updated" when nothing failed, else what went in and
// what did not; once per run and only to a window on screen.
void TUpdateTree::ShowUpdatedOnce()
{
    if (!window_.IsWindowStateNormal() || window_.IsEndMessageShown())
        return;
    window_.SetEndMessageShown(true);
    // std::exchange hands over the gathered outcomes and leaves FUnreported empty; without RuvDM
    // the text gets an empty log path.
    window_.ShowInfo(InstallEndText(std::exchange(FUnreported, {}), RuvDM ? RuvDM->ProgramLogPath() : QString()),
                     Title());
}
