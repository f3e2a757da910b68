/*
 * Writes an error that ends the run to stderr and, when windows can be seen, also shows it in a
 * critical message box, making a temporary application object first if none exists yet.
 */
#include "app/exception_display.h"

#include "app/display_platform.h"
#include "platform/debug_trace.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

namespace {

// Only for an error before the main routine has made its own.
std::unique_ptr<QApplication> ApplicationForMessageBox()
{
    if (QApplication::instance())
        return nullptr;
    // Static, because QApplication needs the argc and argv it is given to stay valid while it
    // exists.
    static int argc = 1;
    static char name[] = "Quillon.exe";
    static char *argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

} // namespace

void ShowExceptionOnStderr(const QString &title, const QString &message)
{
    platform::WriteToStderr(QStringLiteral("%1: %2\n").arg(title, message).toLocal8Bit());
}

void ShowException(const QString &title, const QString &message)
{
    ShowExceptionOnStderr(title, message);
    if (!CanShowWindows())
        return;
    const auto application = ApplicationForMessageBox();
    QMessageBox::critical(nullptr, title, message);
}
