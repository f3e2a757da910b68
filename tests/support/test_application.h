#pragma once

#include <QCoreApplication>

namespace testsupport {

// The one application object of a test process (QCoreApplication, or
// QApplication where widgets are shown), made on first use and kept until the
// process ends; a test that made its own first keeps that one.
template <class Application>
void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "quillon_tests";
    static char *argv[] = {name, nullptr};
    static Application application(argc, argv);
}

} // namespace testsupport
