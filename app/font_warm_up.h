#pragma once

#include <thread>

// Reads the system's fonts on a thread of its own while the program starts.
// Qt reads the font configuration and lists the fonts when the window first
// measures text, and that is one of the longest single steps of the start;
// done meanwhile on another core it is ready by then. Qt's font database may
// be used from any thread, and a use on the main thread in the meantime waits
// for the list rather than reading the fonts twice.
class TFontWarmUp {
public:
    TFontWarmUp();
    ~TFontWarmUp();
    TFontWarmUp(const TFontWarmUp &) = delete;
    TFontWarmUp &operator=(const TFontWarmUp &) = delete;

private:
    std::thread thread_;
};
