#pragma once

#include "tests/support/test_application.h"

#include <QApplication>
#include <QInputDevice>

namespace testsupport {

// The application of the widget tests. The input devices that QTest makes
// are freed with the application at exit, and their registry must still
// exist then, so it is made before the application.
inline void EnsureWidgetApplication()
{
    QInputDevice::devices();
    testsupport::EnsureApplication<QApplication>();
}

// For fixtures whose members are widgets: a base made before them.
struct WidgetApplication {
    WidgetApplication() { EnsureWidgetApplication(); }
};

} // namespace testsupport
