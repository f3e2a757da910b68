// Posts one window message to one of our windows, as another program would:
// ruv-post-message CLASS MESSAGE [WPARAM]. A WPARAM of one letter is
// sent as its character code (45102 Q asks the main window for its debug
// options). Exit code 1 when the window is not there.
#include "platform/window_messages.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool numberOk = false;
    const uint message = arguments.value(2).toUInt(&numberOk);
    const QString parameter = arguments.value(3, QStringLiteral("0"));
    bool parameterOk = false;
    uintptr_t wParam = parameter.toULongLong(&parameterOk);
    if (!parameterOk && parameter.size() == 1 && parameter.at(0).unicode() < 128) {
        wParam = parameter.at(0).unicode();
        parameterOk = true;
    }
    if (arguments.size() < 3 || arguments.size() > 4 || !numberOk || !parameterOk) {
        std::fprintf(stderr, "usage: ruv-post-message CLASS MESSAGE [WPARAM]\n");
        return 2;
    }
    const auto window = platform::FindWindow(arguments.at(1));
    if (!window || !platform::PostMessage(*window, message, wParam, 0)) {
        std::fprintf(stderr, "ruv-post-message: no window of class %s takes messages\n",
                     qPrintable(arguments.at(1)));
        return 1;
    }
    return 0;
}
