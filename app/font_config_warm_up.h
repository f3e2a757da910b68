#pragma once

#include <thread>

// Reads the system's font configuration on a thread of its own while the
// program starts. Qt reads it when the window first draws text, and reading
// the configuration files and font caches is one of the longest single steps
// of the start; done meanwhile on another core it is ready by then. Should Qt
// get there first, fontconfig lets both read and keeps one result.
class TFontConfigWarmUp {
public:
    TFontConfigWarmUp();
    ~TFontConfigWarmUp();
    TFontConfigWarmUp(const TFontConfigWarmUp &) = delete;
    TFontConfigWarmUp &operator=(const TFontConfigWarmUp &) = delete;

private:
    std::thread thread_;
};
