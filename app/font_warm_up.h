#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

// Reads the system's fonts on a thread of its own while the program starts.
// Qt reads the font configuration and lists the fonts when the window first
// measures text, and that is one of the longest single steps of the start;
// done meanwhile on another core it is ready by then. The configuration needs
// no application object and is read from the program's first steps, while the
// settings and the application object are made; the list of fonts comes from
// the application's platform and waits for it (TListing). Qt's font database
// may be used from any thread, and a use on the main thread in the meantime
// waits for the list rather than reading the fonts twice.
class TFontWarmUp {
public:
    // Once the environment is as the run keeps it: the configuration's reader
    // looks at it, and nothing may change it under the thread.
    TFontWarmUp();
    // A run that ends before its application object: the thread stops after
    // the configuration.
    ~TFontWarmUp();
    TFontWarmUp(const TFontWarmUp &) = delete;
    TFontWarmUp &operator=(const TFontWarmUp &) = delete;

    // Made right after the application object: waits for the configuration
    // (else Qt would read it a second time on the main thread), lets the
    // thread list the fonts, and waits for the thread at its end, before the
    // application object goes.
    class TListing {
    public:
        explicit TListing(TFontWarmUp &warmUp);
        ~TListing();
        TListing(const TListing &) = delete;
        TListing &operator=(const TListing &) = delete;

    private:
        TFontWarmUp &warmUp_;
    };

private:
    enum class EState { Waiting, ApplicationMade, Abandoned };

    void Release(EState state);
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    EState state_ = EState::Waiting;
    bool configurationRead_ = false;
    std::thread thread_;
};
