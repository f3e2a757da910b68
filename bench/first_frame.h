// A virtual X display of the benchmark's own, and the moment a window's
// first frame reaches its X server.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace bench {

// Xvfb on a display number it takes itself; ended with the object.
class VirtualDisplay {
public:
    ~VirtualDisplay();
    bool Start();
    // ":<number>"
    const std::string &Name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Watches everything drawn on the display (the DAMAGE extension on each
// window made on its root) and notes when an area of at least 64 x 64 pixels first shows
// three colours or more: a window's first frame, flushed to the server (the
// server's own fill of a window, or of the root where one went, is one
// colour).
class FirstFrameWatch {
public:
    using Clock = std::chrono::steady_clock;
    ~FirstFrameWatch();
    bool Start(const std::string &display);
    // Forgets the frame seen so far.
    void Reset() { firstFrame_ = 0; }
    // When the first frame came since the last Reset; zero before.
    Clock::rep FirstFrame() const { return firstFrame_; }

private:
    void Watch();
    struct Connection;
    Connection *connection_ = nullptr;
    std::atomic<bool> stop_ {false};
    std::atomic<Clock::rep> firstFrame_ {0};
    std::thread thread_;
};

} // namespace bench
