/*
 * Tests for the proxy options dialog, the debug options dialog and the help window, each run under
 * a widget application that SetUp makes sure exists. Each test that opens a dialog first registers
 * a callback with WhenShown that works the dialog while it is open and closes it, so the call that
 * opens it returns. The debug options test changes the global Setup and the download manager
 * singleton, and restores or frees both before it ends.
 */
#include "connection/http_client.h"
#include "environment/my_setup.h"
#include "install/download_manager.h"
#include "install/forms/form_message.h"
#include "tests/support/widget_application.h"
#include "tests/ui_forms/dialog_runner.h"
#include "ui/forms/debu_question_form.h"
#include "ui/forms/form_help.h"
#include "ui/forms/form_proxy_options.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using formstest::WhenShown;

namespace {

class SmallDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::EnsureWidgetApplication(); }
};

// A click on a check box's indicator, at its left end.
void ClickBox(QCheckBox *box)
{
    // The indicator sits at the box's left end, so clicking six pixels in, at half the height,
    // toggles the box rather than just landing on its label.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// Authentication is on, so the user and password fields start enabled. Tests call this again for
// the expected values because the dialog writes back into the ProxyParams it is given.
ProxyParams SampleProxy()
{
    ProxyParams proxy;
    proxy.server = QStringLiteral("proxy.example.test");
    proxy.port = 8080;
    proxy.basicAuthentication = true;
    proxy.username = QStringLiteral("anna");
    proxy.password = QStringLiteral("s3cret");
    return proxy;
}

TEST_F(SmallDialogsTest, ProxyDialogShowsTheValuesAndItsButtonWritesThemBack)
{
    TFormProxyOptions form;
    ProxyParams proxy = SampleProxy();
    bool shownEnabled = false;
    WhenShown(form, [&] {
        EXPECT_EQ(form.Edit1->text(), QStringLiteral("proxy.example.test"));
        EXPECT_EQ(form.Edit2->text(), QStringLiteral("8080"));
        EXPECT_TRUE(form.CheckBox1->isChecked());
        EXPECT_EQ(form.Edit4->echoMode(), QLineEdit::Password);
        // The enabled states are read here, while the dialog is open, and checked only after Edit
        // returns.
        shownEnabled = form.Edit3->isEnabled() && form.Edit4->isEnabled();
        QTest::mouseClick(form.ExitButton, Qt::LeftButton);
    });
    EXPECT_TRUE(form.Edit(proxy));
    EXPECT_TRUE(shownEnabled);
    const ProxyParams expected = SampleProxy();
    EXPECT_EQ(proxy.server, expected.server);
    EXPECT_EQ(proxy.port, expected.port);
    EXPECT_TRUE(proxy.basicAuthentication);
    EXPECT_EQ(proxy.username, expected.username);
    EXPECT_EQ(proxy.password, expected.password);
    // The dialog keeps no copy of the password.
    EXPECT_TRUE(form.Edit4->text().isEmpty());
}

TEST_F(SmallDialogsTest, ProxyDialogClearedBoxErasesTheCredentialsWhateverCloses)
{
    TFormProxyOptions form;
    ProxyParams proxy = SampleProxy();
    WhenShown(form, [&] {
        ClickBox(form.CheckBox1);
        EXPECT_FALSE(form.Edit3->isEnabled());
        EXPECT_FALSE(form.Edit4->isEnabled());
        form.Edit1->setText(QStringLiteral("other.example.test"));
        // Escape, not the exit button, closes the dialog here, yet the test expects the edited
        // server and the cleared credentials to be written back all the same.
        QTest::keyClick(&form, Qt::Key_Escape);
    });
    EXPECT_TRUE(form.Edit(proxy));
    EXPECT_FALSE(proxy.basicAuthentication);
    EXPECT_TRUE(proxy.username.isEmpty());
    EXPECT_TRUE(proxy.password.isEmpty());
    EXPECT_EQ(proxy.server, QStringLiteral("other.example.test"));
}

TEST_F(SmallDialogsTest, ProxyPortIsANumberWithinThePortRange)
{
    // Each case is the port text and the port expected back. Surrounding spaces are ignored,
    // "70000" is capped at 65535, and letters, empty text, negative numbers and a number too long
    // for an int all give 0.
    const struct {
        const char *text;
        int port;
    } cases[] = {{"3128", 3128}, {" 81 ", 81}, {"abc", 0}, {"", 0}, {"70000", 65535}, {"-5", 0},
                 {"99999999999999999999", 0}, {"65535", 65535}};
    TFormProxyOptions form;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        ProxyParams proxy = SampleProxy();
        // FormShow and FormClose are called directly, without opening the dialog, so only the
        // conversion of the port text is tested.
        form.FormShow(proxy);
        form.Edit2->setText(QString::fromLatin1(c.text));
        form.FormClose(proxy);
        EXPECT_EQ(proxy.port, c.port);
    }
}

TEST_F(SmallDialogsTest, DebugOptionsSetTheirSwitchesForTheRestOfTheRun)
{
    // SkipDatabases is saved and set to 0 so that the 1 read afterwards can only come from the
    // dialog.
    const TMySetup oldSetup = ::Setup;
    ::Setup.SkipDatabases = 0;
    TDownloadManager *manager = TDownloadManager::GetInstance();
    TDebuQuestionForm form;
    WhenShown(form, [&] {
        ClickBox(form.NobasesBox);
        // Although the box is cleared again, the test expects the database switch to stay on.
        ClickBox(form.NobasesBox);  // cleared again
        ClickBox(form.ShowFiles);
        QTest::mouseClick(form.Button1, Qt::LeftButton);
    });
    form.ShowModal();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.NobasesBox->isChecked());
    EXPECT_EQ(::Setup.SkipDatabases, 1);
    EXPECT_TRUE(manager->GetSkipBases());
    EXPECT_TRUE(manager->GetShowFiles());
    EXPECT_FALSE(manager->GetSkipFiles());
    // The dialog is closed, yet the box still sets the manager's switch at once.
    ClickBox(form.NoFilesCheckbox);
    EXPECT_TRUE(manager->GetSkipFiles());
    // Frees the singleton so that later tests get a fresh one.
    TDownloadManager::FreeInstance();
    ::Setup = oldSetup;
}

TEST_F(SmallDialogsTest, HelpListsTheSocketErrorsInAscendingOrder)
{
    const QStringList lines = TFormHelp::HelpLines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Socket error 10004 - Interrupted function call (proxy or "));
    EXPECT_EQ(lines[1], QStringLiteral("firewall "));
    EXPECT_EQ(lines[2], QStringLiteral("miscofiguration)"));
    EXPECT_TRUE(lines.contains(QStringLiteral("Socket error 10061 - Connection refused")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Socket error 11001 - Host not found")));
    int previous = 10004;
    for (const QString &line : lines.mid(3)) {
        const int number = line.section(QLatin1Char(' '), 2, 2).toInt();
        EXPECT_GT(number, previous) << line.toStdString();
        previous = number;
    }
    EXPECT_EQ(lines.size(), 3 + 41);
}

TEST_F(SmallDialogsTest, OneHelpWindowAtATimeGoneWithItsDialog)
{
    auto dialog = std::make_unique<TFormMessage>();
    // With this hook, the dialog's fourth button opens help as that dialog's window.
    TFormMessage::SetHelpWindow([&] { ShowHelpWindow(dialog.get()); });
    dialog->vgButton4->click();
    TFormHelp *first = FormHelp;
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    dialog->vgButton4->click();
    EXPECT_EQ(FormHelp, first);

    // Closed: the next request opens a new one.
    first->close();
    QTest::qWait(1);
    // Delivers the deferred deletion, so the closed window is destroyed and FormHelp is cleared.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(FormHelp, nullptr);
    dialog->vgButton4->click();
    ASSERT_NE(FormHelp, nullptr);

    // Freed with its dialog; the next dialog opens help again.
    dialog = std::make_unique<TFormMessage>();
    EXPECT_EQ(FormHelp, nullptr);
    dialog->vgButton4->click();
    EXPECT_NE(FormHelp, nullptr);
    dialog.reset();
    EXPECT_EQ(FormHelp, nullptr);
    // Clears the hook so that later tests do not open help.
    TFormMessage::SetHelpWindow({});
}

} // namespace
