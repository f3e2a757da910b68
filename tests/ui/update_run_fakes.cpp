/*
 * Implements the fakes whose behaviour takes more than one line: the view records calls and runs
 * its hooks, the dialogs answer from scripts, the operations report what a scripted install
 * leaves, and FakeRun ticks the machine. The dialogs' and operations' hooks are taken out with
 * std::exchange, so each runs once per setting. The view's hooks stay set and run at every call.
 */
#include "tests/ui/update_run_fakes.h"

#include "platform/exceptions.h"

namespace uitest {

void FakeView::ShowBalloon(const QString &, const QString &message, int)
{
    // As the tray shows it: only while the window is not normal.
    if (!normal)
        balloons.append(message);
}

void FakeView::BuildFilesTree()
{
    ++filesTreeBuilds;
    if (onFilesTree)
        onFilesTree();
}

void FakeView::BuildBasesTree()
{
    ++basesTreeBuilds;
    if (onBasesTree)
        onBasesTree();
}

void FakeView::StartDownloadWindow(int32_t jobType)
{
    downloads.push_back(jobType);
    if (onDownload)
        onDownload(jobType);
}

// Each true return uses up one count of busy, so busy = 2 leaves the first two questions or
// agreements unasked and lets the third be asked.
bool FakeDialogs::Busy(const QString &what)
{
    if (busy <= 0)
        return false;
    --busy;
    notAsked.append(what);
    return true;
}

EAnswer FakeDialogs::AskQuestion(const QString &text, const QString &, bool yesIsDefault)
{
    if (Busy(text))
        return EAnswer::NotAsked;
    asked.append(text);
    RunWhileOpen();
    // With no scripted answer left, the default button decides: yesIsDefault true gives Yes, false
    // gives No.
    bool answer = yesIsDefault;
    if (!answers.empty()) {
        answer = answers.front();
        answers.pop_front();
    }
    return answer ? EAnswer::Yes : EAnswer::No;
}

EAnswer FakeDialogs::AskAgreement(const QString &, const QString &)
{
    // Once an asking has accepted, later askings skip busy, the scripts and whileOpen. A refusal
    // leaves accepted false, so the next asking takes the next scripted entry.
    if (accepted)
        return EAnswer::Yes;
    if (Busy(QStringLiteral("agreement")))
        return EAnswer::NotAsked;
    asked.append(QStringLiteral("agreement"));
    RunWhileOpen();
    if (!agreements.empty()) {
        accepted = agreements.front();
        agreements.pop_front();
    } else {
        accepted = true;
    }
    return accepted ? EAnswer::Yes : EAnswer::No;
}

void FakeDialogs::RunWhileOpen()
{
    // The hook is cleared before it runs, so a hook that opens another question does not run
    // itself a second time.
    if (auto call = std::exchange(whileOpen, nullptr))
        call();
}

bool FakeTimers::IsEnabled(EFormTimer timer) const
{
    const auto found = enabled.find(timer);
    // A timer that was never set reads as off.
    return found != enabled.end() && found->second;
}

void ScriptedOperations::ReadServerSettings()
{
    calls.append(QStringLiteral("settings"));
    if (auto call = std::exchange(duringServerCheck, nullptr))
        call();
}

// What the manager's installs leave: nothing of the program waiting.
TInstallResult ScriptedOperations::InstallDownloadedFiles()
{
    calls.append(QStringLiteral("install files"));
    if (auto call = std::exchange(duringInstall, nullptr))
        call();
    // Thrown after the call is recorded and the hook has run, but before any field changes, so the
    // files stay ready and the update stays pending.
    if (!installThrows.isEmpty())
        throw Exception(installThrows);
    // A file that did not go in stays downloaded and ready, as on disk.
    if (filesResult.failed.isEmpty()) {
        filesReady = false;
        allDownloaded = false;
    }
    // Cleared whether or not a file failed.
    updatePending = false;
    return filesResult;
}

TInstallResult ScriptedOperations::InstallDownloadedBases()
{
    calls.append(QStringLiteral("install bases"));
    anyBaseDownloaded = false;
    return basesResult;
}

bool ScriptedOperations::PauseWorker()
{
    calls.append(QStringLiteral("pause worker"));
    // Only the first pause since workerHeld was last false returns true. ResumeWorker does not
    // clear it, so a second pause returns false.
    const bool held = !workerHeld;
    workerHeld = true;
    return held;
}

void ScriptedOperations::CancelWorker()
{
    calls.append(QStringLiteral("cancel worker"));
    workerRunning = false;
}

std::vector<int> FakeRun::TickWhileRunning(int limit)
{
    std::vector<int> steps;
    // Stops at the limit, when BeginTimer is off, or once EndProcess has recorded a code. EndRun
    // fills runEndCodes, not exitCodes, so it does not stop the loop by itself.
    for (int i = 0; i < limit && BeginTimerOn() && process.exitCodes.empty(); ++i) {
        machine.BeginTimerTimer();
        // Read after the tick, so the last entry is the step at which the run stopped.
        steps.push_back(int(machine.FUpdateStep));
    }
    return steps;
}

} // namespace uitest
