#pragma once

#include <QString>

// The one object through which the windows, the step machine, the install
// worker and the product classes reach downloads and installation. It is
// created on first use, on the main thread before any worker exists, and the
// main routine deletes it once the event loop has ended. A run ended at once
// (ExitProcess) never deletes it.
class TDownloadManager {
public:
    // Never null.
    static TDownloadManager *GetInstance();
    // Harmless without an instance; a later GetInstance makes a new one.
    static void FreeInstance();

    // The folder of the running updater, ending with "/". The program
    // updates the product in whose folder it lives.
    static QString GetExeDir();

    TDownloadManager(const TDownloadManager &) = delete;
    TDownloadManager &operator=(const TDownloadManager &) = delete;

private:
    TDownloadManager();
    ~TDownloadManager();

    static TDownloadManager *instance_;
};
