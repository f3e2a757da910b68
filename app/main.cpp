// The main routine: a check that the settings store under $QUILLON_ROOT can be locked and written
// (else it stops with a message), the server addresses (a malformed one ends the run at once,
// naming its variable) and the start-up rules, then the application object, the modules in their
// fixed order, the event loop, and at the end the download manager and the settings written at
// exit. Errors that end a run are shown on stderr and, when someone can see it, in a message box;
// without a display the program runs offscreen. The settings object Setup (environment/my_setup.h)
// lives below, where the connection and install modules can read its switches.
#include "app/application_modules.h"
#include "app/display_platform.h"
#include "app/exception_display.h"
#include "app/font_warm_up.h"
#include "environment/application_end.h"
#include "environment/my_setup.h"
#include "environment/url_table.h"
#include "install/download_manager.h"
#include "platform/debug_trace.h"
#include "platform/environment_root.h"
#include "platform/exceptions.h"
#include "platform/registry_store_check.h"
#include "platform/stop_signals.h"
#include "ui/advert_manager.h"
#include "ui/mainwindow/start_form.h"

#include <QApplication>
#include <QStringList>

#include <exception>

namespace {

const QString kApplicationTitle = QStringLiteral("Quillon 7.0");

QStringList ProgramArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Every setting the run keeps (the licence acceptance among them) goes to
// the registry store; a run that could not write it would lose them all.
bool SettingsStoreWritable()
{
    const QString problem = platform::RegistryStoreWriteProblem();
    if (problem.isEmpty())
        return true;
    ShowException(kApplicationTitle,
                  QStringLiteral("Cannot keep the settings under %1 (%2). Set QUILLON_ROOT to a folder you can write to.")
                      .arg(platform::EnvironmentRoot(), problem));
    return false;
}

// Before anything else: the server addresses, then the switches and the
// start-up rules. A failed self-copy ends the process here; nothing has been
// changed that a normal end would write.
bool StartUpSettings(const QStringList &arguments)
{
    if (const QString problem = ServerAddressProblem(); !problem.isEmpty()) {
        ShowException(kApplicationTitle, problem);
        return false;
    }
    InitUrls();
    try {
        Setup.StartUp(arguments);
        return true;
    } catch (const Exception &error) {
        ShowException(kApplicationTitle, error.Message());
        return false;
    }
}

// The run ends the loop when it is over; a run that was asked to terminate
// during start-up ends it at its first turn.
void RunMessageLoop()
{
    if (ApplicationTerminating()) {
        QCoreApplication::processEvents();
        return;
    }
    QCoreApplication::exec();
}

// Creates the modules, prepares the main window and runs the loop. An error
// that reaches this point is shown and ends the run with a failure code.
int Run(TApplicationModules &modules)
{
    try {
        modules.Create();
        modules.MainForm().StartUp();
        RunMessageLoop();
        return ApplicationExitCode();
    } catch (const Exception &error) {
        ShowException(QCoreApplication::applicationName(), error.Message());
    } catch (const std::exception &error) {
        ShowException(QCoreApplication::applicationName(), QString::fromUtf8(error.what()));
    } catch (...) {
        ShowException(QCoreApplication::applicationName(), QString());
    }
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // A stop that comes while the program starts is kept for the loop, where
    // the run ends through its close routine as at any later moment.
    platform::CatchStopSignals();
    platform::TraceQtMessages();
    UseOffscreenWithoutDisplay();
    TDisplayCheck display;
    if (!display.Problem().isEmpty()) {
        ShowExceptionOnStderr(kApplicationTitle, display.Problem());
        return 1;
    }
    // The environment is as the run keeps it from here on.
    TFontWarmUp fonts;
    if (!SettingsStoreWritable() || !StartUpSettings(ProgramArguments(argc, argv)))
        return 1;

    QApplication application(argc, argv);
    display.Release();
    const TFontWarmUp::TListing fontList(fonts);
    QCoreApplication::setApplicationName(kApplicationTitle);
    // The window is hidden, not closed, when a silent run goes to the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    TApplicationModules modules;
    // Ctrl-C and SIGTERM end the run as a close message does, through the
    // window's close: nothing is left half-installed and the download slot
    // goes back to the server below. One that came earlier is delivered at
    // the loop's first turn.
    platform::StopSignals stopSignals([&modules](int) { modules.CloseFromOutside(); });
    int exitCode = Run(modules);

    // Whatever ended the run.
    TDownloadManager::FreeInstance();
    TAdvertManager::DeleteInstance();
    Setup.SaveSettings();
    // A stopped run did not do all it was to do; the shell's convention
    // tells which signal stopped it.
    if (stopSignals.Received() != 0)
        exitCode = 128 + stopSignals.Received();
    return exitCode;
}
