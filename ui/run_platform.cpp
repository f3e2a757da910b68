/*
 * Ends the run and the process, checks whether the design engine runs, and pokes the TFakeForm
 * window. Terminate goes through RuvDM when one exists, else ends the application directly. EndRun
 * writes the summary to stderr and sets the exit code before it calls Terminate. Post sends a
 * message registered under the given name, only when a TFakeForm window is found.
 */
#include "ui/process_end.h"

#include "connection/ruv_dm.h"
#include "environment/application_end.h"
#include "environment/running_programs.h"
#include "platform/debug_trace.h"
#include "platform/window_messages.h"
#include "ui/engine_probe.h"
#include "ui/window_message_poster.h"


void TApplicationProcessEnd::Terminate()
{
    if (RuvDM)
        RuvDM->Terminate();
    else
        TerminateApplication();
}

bool TApplicationProcessEnd::IsTerminating() const
{
    return ApplicationTerminating();
}

void TApplicationProcessEnd::EndProcess(int exitCode)
{
    ExitProcess(exitCode);
}

void TApplicationProcessEnd::EndRun(int exitCode, const QString &summary)
{
    platform::WriteToStderr(summary.toLocal8Bit() + '\n');
    // Set before Terminate, so the code is already in place when the application ends.
    SetApplicationExitCode(exitCode);
    Terminate();
}

bool TProcessEngineProbe::IsEngineRunning()
{
    return SprawdzCzyUruchomionyIcad();
}

// Without a listener the message has nowhere to go; the design programs are
// simply not running.
void TFakeFormPoster::Post(const QString &name)
{
    const auto window = platform::FindWindow(QStringLiteral("TFakeForm"));
    if (window)
        platform::PostMessage(*window, platform::RegisterWindowMessage(name), 0, 0);
}
