/*
 * Keeps the terminate request and the exit code in atomics. quit is asked of the application only
 * when one already exists.
 */
#include "environment/application_end.h"

#include <QCoreApplication>

#include <atomic>

#include <unistd.h>

namespace {

std::atomic<bool> gTerminating {false};
std::atomic<int> gExitCode {0};

} // namespace

void TerminateApplication()
{
    gTerminating = true;
    if (QCoreApplication::instance())
        QCoreApplication::quit();
}

bool ApplicationTerminating()
{
    return gTerminating;
}

void SetApplicationExitCode(int exitCode)
{
    gExitCode = exitCode;
}

int ApplicationExitCode()
{
    return gExitCode;
}

void ExitProcess(int exitCode)
{
    _exit(exitCode);
}
