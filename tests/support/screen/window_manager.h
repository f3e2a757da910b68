#pragma once

#include <QProcess>

namespace testsupport {

// openbox on the display in DISPLAY, for as long as the object lives.
class WindowManager {
public:
    WindowManager() = default;
    WindowManager(const WindowManager &) = delete;
    WindowManager &operator=(const WindowManager &) = delete;
    ~WindowManager();

    // False when openbox is missing or has not announced itself on the root
    // window in time.
    bool Start();

private:
    QProcess process_;
};

} // namespace testsupport
