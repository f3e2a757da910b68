// The modules come in this order: TGeneralMod, the main window TFormStart, the connection module
// TRuvDM, the proxy dialog, the message dialog, the download window and the debug options dialog.
// Without a display the run's questions take their default buttons (THeadlessDialogs) and the run
// ends by itself when its work is over or cannot go on, with its summary on stderr and the exit
// code it set (0 only when everything went in). A visible run lasts until its window is closed; a
// run asked to terminate during start-up ends at the loop's first turn. Ctrl-C and SIGTERM
// (platform/stop_signals.h) close the main window as a close message does, so the run ends through
// its own close routine; such a run ends with exit code 128 + the signal. The connection module's
// client identifier is the setting ClientId of the program key (TMySetup::ClientId).
#pragma once

#include "ui/install_worker_pause.h"
#include "ui/update_operations.h"
#include "environment/machine_facts.h"

#include <memory>

class IStartFormDialogs;
class TAgreementTerms;
class TDebuQuestionForm;
class TDowlnoadForm;
class TFormProxyOptions;
class TFormStart;
class TGeneralMod;
class TMessageForm;
class TRuvDM;

// The modules and windows that live for the whole run, created in a fixed
// order (each may use the ones before it) into their globals, and destroyed
// in the reverse order.
class TApplicationModules {
public:
    TApplicationModules();
    ~TApplicationModules();
    TApplicationModules(const TApplicationModules &) = delete;
    TApplicationModules &operator=(const TApplicationModules &) = delete;

    // Throws what a module's creation throws; the modules made before stay
    // until destruction.
    void Create();

    TFormStart &MainForm() { return *formStart_; }
    // A request to stop from outside (Ctrl-C, SIGTERM): the main window is
    // closed as a close message closes it, or, before it exists, the run
    // ends at the loop's first turn.
    void CloseFromOutside();

private:
    void CreateMainForm();
    void CreateConnectionModule();
    void DestroyConnectionModule();
    void CreateMessageForm();
    void CreateDialogs();

    TLinuxMachineFacts facts_;
    std::unique_ptr<TGeneralMod> generalMod_;
    TManagerUpdateOperations operations_;
    std::unique_ptr<IStartFormDialogs> dialogs_;
    std::unique_ptr<TFormStart> formStart_;
    std::unique_ptr<TRuvDM> ruvDM_;
    bool ruvDMCreated_ = false;
    std::unique_ptr<TAgreementTerms> agreementTerms_;
    TInstallWorkerPause workerPause_;
    std::unique_ptr<TMessageForm> messageForm_;
    std::unique_ptr<TFormProxyOptions> proxyForm_;
    std::unique_ptr<TDowlnoadForm> downloadForm_;
    std::unique_ptr<TDebuQuestionForm> debugForm_;
};
