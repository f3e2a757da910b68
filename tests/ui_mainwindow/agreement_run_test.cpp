// Update runs with the real message dialog on screen, answered as a user
// does, with the mouse: the licence agreement of a whole run over the sample
// offer, and two questions that race for the one dialog.
#include "environment/translation.h"
#include "tests/support/confined_changes.h"
#include "tests/ui/update_run_fixture.h"
#include "tests/ui_forms/dialog_runner.h"
#include "ui/advert_manager.h"
#include "ui/agreement_terms.h"
#include "ui/forms/message_form.h"
#include "ui/license_manager.h"
#include "ui/mainwindow/message_form_dialogs.h"

#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace mainwindowtest {
namespace {

using formstest::ClickAt;
using testsupport::ReadFile;

// The user at the screen: whenever the message dialog is the modal dialog,
// an information is closed with OK, a question answered Yes, and the
// agreement handed to `onAgreement`.
class User : public QObject {
public:
    User(TMessageForm &form, std::function<void()> onAgreement) : form_(form), onAgreement_(std::move(onAgreement))
    {
        connect(&poll_, &QTimer::timeout, this, [this] { Look(); });
        poll_.start(5);
    }
    int agreements = 0;

private:
    void Look()
    {
        if (QApplication::activeModalWidget() != &form_ || busy_)
            return;
        busy_ = true;
        if (form_.RichEditLicense->isVisible()) {
            ++agreements;
            onAgreement_();
            // A click that missed leaves the agreement open: refused, so
            // that the run goes on and the test fails rather than waits.
            if (form_.isVisible())
                form_.reject();
        } else {
            ClickAt(form_.ButtonOk->isVisible() ? form_.ButtonOk : form_.ButtonYes);
        }
        busy_ = false;
    }

    TMessageForm &form_;
    std::function<void()> onAgreement_;
    QTimer poll_;
    bool busy_ = false;
};

// The agreement has to be accepted anew: its text is gone from the product's
// folder, and the server offers one. The server's agreement date is the one
// accepted before, as when a text was lost.
class AgreementRunTest : public uitest::UpdateRunFixture {
protected:
    void SetUp() override
    {
        TLicenseManager::DeleteInstance();
        UpdateRunFixture::SetUp();
        updateServer_ = std::make_unique<testsupport::ScopedEnv>("QUILLON_UPDATE_SERVER",
                                                                 QByteArray::fromStdString(server_.BaseUrl()));
        offer_.AcceptLicence(dm_->ProgramFolder());
        testsupport::Remove(dm_->ProgramFolder() + QStringLiteral("license.rtf"));
        const QString url = TAdvertManager::AgreementTextUrl(TLUM->Language(), nullptr);
        server_.Serve(url.mid(int(server_.BaseUrl().size()) - 1).toStdString(),
                      testserver::Reply::Binary("{\\rtf1\\ansi Sample licence agreement.\\par}"));
        form_.SetAgreementTerms(&terms_);
        MessageForm = &form_;
    }
    void TearDown() override
    {
        MessageForm = nullptr;
        TLicenseManager::DeleteInstance();
        TAdvertManager::DeleteInstance();
        UpdateRunFixture::TearDown();
        updateServer_.reset();
    }
    IStartFormDialogs &Dialogs() override { return onScreen_; }

    std::unique_ptr<testsupport::ScopedEnv> updateServer_;
    TMessageFormDialogs onScreen_;
    TAgreementTerms terms_;
    TMessageForm form_;
};

// Each pass asks again, and Cancel each time leaves the module as it was.
TEST_F(AgreementRunTest, ARunWhoseAgreementIsRefusedInstallsNothing)
{
    User user(form_, [this] {
        EXPECT_EQ(form_.RichEditLicense->toPlainText(), QStringLiteral("Sample licence agreement."));
        EXPECT_EQ(ClickAt(form_.ButtonNo), form_.ButtonNo);
    });
    for (int turn = 0; turn < 300 && user.agreements < 3 && Turn(); ++turn) {
    }
    EXPECT_EQ(user.agreements, 3);
    EXPECT_EQ(ReadFile(Installed()), offer_.installedModule);
    EXPECT_FALSE(machine_->FSomethingInstalled);
    // Each refusal is said in the window and kept in the run's log.
    const QString refused = QStringLiteral("The licence was not accepted. Nothing is installed until it is accepted.");
    EXPECT_EQ(view_.notices, QStringList({refused, refused, refused}));
    EXPECT_EQ(dm_->StatusText(), refused);
    dm_->SaveLog();
    const QString log = QString::fromUtf8(ReadFile(dm_->ProgramLogPath()));
    EXPECT_EQ(log.count(QStringLiteral("The licence agreement was not accepted: nothing is installed until it is")), 3)
        << log.toStdString();
}

TEST_F(AgreementRunTest, ARunWhoseAgreementIsAcceptedWithTheMouseInstalls)
{
    User user(form_, [this] {
        EXPECT_EQ(ClickAt(form_.LicenceCheckBox), form_.LicenceCheckBox);
        EXPECT_EQ(ClickAt(form_.ButtonYes), form_.ButtonYes);
    });
    RunToRest();
    EXPECT_EQ(user.agreements, 1);
    EXPECT_EQ(ReadFile(Installed()), offer_.offeredModule);
    EXPECT_TRUE(machine_->FStepDone.all());
}

// The engine watch's question is on screen when the run reaches its own
// agreement: the run's question was not asked, so it records no refusal and
// asks once the dialog is free. The watch asks a visible run only while its
// passes are held back, its window minimised to the tray; it brings the
// window back as it asks, and the passes go on beneath its question.
TEST(QuestionRaceTest, ATickThatFindsTheDialogBusyAsksAgainLater)
{
    uitest::FakeView view;
    TMessageFormDialogs dialogs;
    uitest::FakeEngine engine;
    uitest::RecordingPoster poster;
    uitest::FakeTimers timers;
    uitest::FakeProcess process;
    uitest::ScriptedOperations ops;
    const TMySetup oldSetup = ::Setup;
    ::Setup.Silent = false;
    ops.filesReady = ops.allDownloaded = ops.updatePending = true;
    view.normal = false;
    TUpdateStepMachine machine {TUpdateRunParts {view, dialogs, engine, poster, timers, process, ops}};
    TMessageForm form;
    MessageForm = &form;
    machine.StartUp();

    std::vector<int> stepsWhileBusy;
    formstest::WhenShown(form, [&] {
        // The engine watch's question is up; the run ticks on beneath it.
        for (int tick = 0; tick < 8; ++tick) {
            machine.BeginTimerTimer();
            stepsWhileBusy.push_back(int(machine.FUpdateStep));
        }
        EXPECT_FALSE(machine.IsStepDone(EUpdateStep::InstallFiles)) << "no refusal recorded";
        EXPECT_EQ(ClickAt(form.ButtonYes), form.ButtonYes);
    });
    machine.IcadRunTimerTimer();
    EXPECT_EQ(view.downloadButtonClicks, 1) << "the engine watch's Yes";
    EXPECT_EQ(stepsWhileBusy.back(), int(EUpdateStep::CheckFilesToInstall));
    EXPECT_TRUE(ops.calls.filter(QStringLiteral("install files")).isEmpty());

    // The dialog is free: the next tick asks its agreement, which is not
    // needed here, and installs.
    machine.BeginTimerTimer();
    EXPECT_EQ(machine.FUpdateStep, EUpdateStep::InstallFiles);
    EXPECT_FALSE(process.terminating);
    MessageForm = nullptr;
    ::Setup = oldSetup;
}

} // namespace
} // namespace mainwindowtest
