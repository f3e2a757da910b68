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
