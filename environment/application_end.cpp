#include "environment/application_end.h"

#include <QCoreApplication>

#include <atomic>

#include <unistd.h>

namespace {

std::atomic<bool> gTerminating {false};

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

void ExitProcess(int exitCode)
{
    _exit(exitCode);
}
