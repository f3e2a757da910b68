#include "app/application_modules.h"

#include "app/display_platform.h"
#include "connection/ruv_dm.h"
#include "environment/application_end.h"
#include "environment/forms/wybierz_jezyk.h"
#include "install/forms/form_message.h"
#include "environment/general_mod.h"
#include "environment/my_setup.h"
#include "install/download_manager.h"
#include "platform/debug_trace.h"
#include "products/aplikacja.h"
#include "install/forms/dowlnoad_form.h"
#include "ui/agreement_terms.h"
#include "ui/forms/debu_question_form.h"
#include "ui/forms/form_proxy_options.h"
#include "ui/forms/message_form.h"
#include "ui/mainwindow/message_form_dialogs.h"
#include "ui/mainwindow/start_form.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMessageBox>

#include <exception>

namespace {

// While a download's question waits for an answer, the status line says
// what the transfer met (that the file is tried again), not what it said
// before the question came.
std::function<int(const QString &, const QString &)> WithStatusShown(int (*ask)(const QString &, const QString &))
{
    return [ask](const QString &text, const QString &title) {
        if (FormStart)
            FormStart->ShowStatusBeforeQuestion();
        return ask(text, title);
    };
}

// Dialogs only for someone who can see them: a modal dialog offscreen would
// wait for good.
TRuvDMSetup ConnectionSetup()
{
    TRuvDMSetup setup;
    if (CanShowWindows()) {
        setup.hooks.showDownloadError = WithStatusShown(ShowDownloadErrorDialog);
        setup.hooks.showMessage = [](const QString &text) {
            QMessageBox::information(nullptr, QCoreApplication::applicationName(), text);
        };
        setup.hooks.showFileError = WithStatusShown(ShowFileErrorBox);
    }
    setup.hooks.terminating = ApplicationTerminating;
    setup.hooks.terminate = TerminateApplication;
    setup.hooks.noDecode = [] { return Setup.NoDecode; };
    // The manager is made on the first call, here on the main thread.
    setup.hooks.skipBases = [] { return TDownloadManager::GetInstance()->GetSkipBases(); };
    setup.hooks.skipFiles = [] { return TDownloadManager::GetInstance()->GetSkipFiles(); };
    setup.hooks.systemFileMissing = [](const TRemoteFile &file) {
        return TDownloadManager::GetInstance()->IsSystemFileMissing(file);
    };
    setup.hooks.quillonUrl = [] { return TDownloadManager::GetInstance()->GetQuillonUrl(); };
    setup.hooks.quillonDate = [] { return TDownloadManager::GetInstance()->GetQuillonDate(); };
    setup.hooks.quillonExpected = [] { return TDownloadManager::GetInstance()->GetQuillonExpected(); };
    setup.hooks.editionFolderName = [] { return TDownloadManager::GetInstance()->GetDirVer3I6(); };
    if (CanShowWindows()) {
        // The online watch's notice; the dialog is made after the module.
        // Without a display nobody could answer it: the transfers fail
        // instead, and the run ends saying why.
        setup.hooks.showNoInternet = [](const QString &text, const QString &title) {
            if (MessageForm)
                MessageForm->ShowNoInternet(text, title);
        };
        setup.hooks.closeNoInternet = [] {
            if (MessageForm)
                MessageForm->CloseNoInternet();
        };
        setup.hooks.showProxyDialog = [](ProxyParams &proxy) {
            return FormProxyOptions && FormProxyOptions->Edit(proxy);
        };
    }
    setup.hooks.updateProgress = [] { TDownloadManager::GetInstance()->UpdateProgress(true); };
    setup.hooks.currentProductFolder = [] {
        const TAplikacja *product = TDownloadManager::GetInstance()->GetCurrentApplication();
        return product ? product->ProductFolder : QString();
    };
    return setup;
}

} // namespace

TApplicationModules::TApplicationModules() = default;

void TApplicationModules::Create()
{
    generalMod_ = std::make_unique<TGeneralMod>(TGeneralModInputs::FromApplication(facts_));
    GeneralMod = generalMod_.get();
    CreateMainForm();
    CreateConnectionModule();
    CreateDialogs();
}

void TApplicationModules::CloseFromOutside()
{
    DebugTrace(QUILLON_TRACE_UNIT, __LINE__, QStringLiteral("asked to stop from outside"));
    // While the modules are still made there is no run to close yet, only a
    // question of the start-up (the language of a first start): the start-up
    // ends, and that question with it.
    if (!ruvDMCreated_) {
        TerminateApplication();
        if (auto *question = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            question->done(QDialog::Rejected);
        return;
    }
    if (formStart_)
        formStart_->CloseFromOutside(ECloseRequest::Interrupted);
    else
        TerminateApplication();
}

// Without a display nobody could answer a dialog: each question takes its
// default button instead.
void TApplicationModules::CreateMainForm()
{
    auto agreementNeeded = [this] { return agreementTerms_ && agreementTerms_->IsNeeded(); };
    if (CanShowWindows())
        dialogs_ = std::make_unique<TMessageFormDialogs>();
    else
        dialogs_ = std::make_unique<THeadlessDialogs>(agreementNeeded);
    formStart_ = std::make_unique<TFormStart>(TFormStartParts {operations_, *dialogs_, agreementNeeded});
    formStart_->SetUnattended(!CanShowWindows());
    // Without a display there is no banner strip to show: the web engine is
    // not even loaded.
    if (!CanShowWindows())
        formStart_->CanStartBrowser = [] { return false; };
    FormStart = formStart_.get();
}

// The proxy dialog, the message dialog, the download window and the debug
// options dialog, in that order, all over the main window.
void TApplicationModules::CreateDialogs()
{
    proxyForm_ = std::make_unique<TFormProxyOptions>(formStart_.get());
    FormProxyOptions = proxyForm_.get();
    CreateMessageForm();
    downloadForm_ = std::make_unique<TDowlnoadForm>(formStart_.get());
    formStart_->SetDownloadWindow(downloadForm_.get());
    debugForm_ = std::make_unique<TDebuQuestionForm>(formStart_.get());
    DebuQuestionForm = debugForm_.get();
}

void TApplicationModules::CreateMessageForm()
{
    agreementTerms_ = std::make_unique<TAgreementTerms>();
    messageForm_ = std::make_unique<TMessageForm>(formStart_.get());
    messageForm_->SetAgreementTerms(agreementTerms_.get());
    messageForm_->SetWorker(&workerPause_);
    MessageForm = messageForm_.get();
}

// The language is asked for while the connection module is created, and only
// of someone who can see the question; a run without a display takes the
// locale's.
void TApplicationModules::CreateConnectionModule()
{
    if (CanShowWindows()) {
        InstallLanguageDialog();
        InstallDownloadDialogs();
    } else {
        InstallLocaleLanguageChoice();
    }
    ruvDM_ = std::make_unique<TRuvDM>(ConnectionSetup());
    ruvDM_->ClientId = Setup.ClientId;
    RuvDM = ruvDM_.get();
    ruvDM_->DataModuleCreate();
    ruvDMCreated_ = true;
}

// A module whose creation failed has read nothing it could write back.
void TApplicationModules::DestroyConnectionModule()
{
    try {
        if (ruvDMCreated_)
            ruvDM_->DataModuleDestroy();
    } catch (const std::exception &error) {
        DebugTrace("main", __LINE__, QString::fromUtf8(error.what()));
    }
    RuvDM = nullptr;
    ruvDM_.reset();
}

TApplicationModules::~TApplicationModules()
{
    DebuQuestionForm = nullptr;
    debugForm_.reset();
    if (formStart_)
        formStart_->SetDownloadWindow(nullptr);
    downloadForm_.reset();
    MessageForm = nullptr;
    messageForm_.reset();
    FormProxyOptions = nullptr;
    proxyForm_.reset();
    DestroyConnectionModule();
    FormStart = nullptr;
    formStart_.reset();
    GeneralMod = nullptr;
    generalMod_.reset();
}
