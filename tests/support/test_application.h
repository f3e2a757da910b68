#pragma once

namespace testsupport {

// The one application object of a test process (QCoreApplication, or
// QApplication where widgets are shown), made on first use and kept until the
// process ends.
template <class Application>
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "quillon_tests";
    static char *argv[] = {name, nullptr};
    static Application application(argc, argv);
}

} // namespace testsupport
