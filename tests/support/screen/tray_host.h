#pragma once

#include <memory>

namespace testsupport {

// A system tray on the display in DISPLAY, for as long as the object lives:
// it owns the tray's selection, so programs show their tray icons and
// balloons, but it takes in no icon, so a balloon stands where the program
// puts it, as a window of its own on the screen.
class TrayHost {
public:
    TrayHost();
    ~TrayHost();
    TrayHost(const TrayHost &) = delete;
    TrayHost &operator=(const TrayHost &) = delete;

    // False when the display cannot be reached or another tray holds it.
    bool IsHosting() const;

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

} // namespace testsupport
