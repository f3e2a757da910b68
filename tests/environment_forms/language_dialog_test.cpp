/*
 * Tests TWybierzJezyk, the dialog that writes jezyk.ini, and the default ILanguageChoice that
 * shows it modally. Each test creates the QApplication first, and sets the ini path before
 * FormCreate, which takes a language number to preselect. The expected file matches the one the
 * translation tests expect.
 */
#include "environment/forms/wybierz_jezyk.h"
#include "tests/support/test_environment.h"
#include "tests/support/test_application.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::TestEnvironment;

namespace {

void EnsureApplication()
{
    testsupport::EnsureApplication<QApplication>();
}

const QByteArray kGermanFile = "[jezyki]\r\ndomyslny=lang3\r\nile=8\r\nlang0=Polski\r\nlang1=English\r\nlang2=Czech\r\n"
                               "lang3=German\r\nlang4=Serb\r\nlang5=Russian\r\nlang6=Croatian\r\nlang7=Hungarian\r\n";

} // namespace

TEST(LanguageDialog, PreselectedLanguageIsWrittenInKeyOrder)
{
    EnsureApplication();
    TestEnvironment env;
    const QString ini = env.FilePath(QStringLiteral("program/jezyk.ini"));
    TWybierzJezyk dialog;
    dialog.SetIniPath(ini);
    // 3079 preselects index 3, German. Any German variant appears to map to the same entry.
    dialog.FormCreate(3079); // German (Austria)
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Select language"));
    // The close button hint is cleared, so the window cannot be dismissed without choosing.
    EXPECT_FALSE(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    ASSERT_EQ(dialog.Box->count(), 8);
    EXPECT_EQ(dialog.Box->itemText(4), QStringLiteral("Serb"));
    EXPECT_EQ(dialog.Box->currentIndex(), 3);
    ASSERT_TRUE(dialog.okButton->isEnabled());
    const QLabel *label = dialog.findChild<QLabel *>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("Select default language :"));

    // Clicking OK both accepts the dialog and writes the file in key order.
    dialog.okButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(ReadFile(ini), kGermanFile);
}

TEST(LanguageDialog, OkStaysDisabledUntilALanguageIsChosenAndEscapeDoesNotClose)
{
    EnsureApplication();
    TestEnvironment env;
    const QString ini = env.FilePath(QStringLiteral("jezyk.ini"));
    TWybierzJezyk dialog;
    dialog.SetIniPath(ini);
    // 1041 matches none of the eight, so no entry is selected and OK stays disabled.
    dialog.FormCreate(1041); // Japanese: nothing preselected
    dialog.show();
    EXPECT_EQ(dialog.Box->currentIndex(), -1);
    EXPECT_FALSE(dialog.okButton->isEnabled());
    // Neither a click on the disabled OK nor reject closes the dialog or writes anything.
    dialog.okButton->click();
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(ReadFile(ini).isEmpty());

    dialog.Box->setCurrentIndex(3);
    EXPECT_TRUE(dialog.okButton->isEnabled());
    dialog.okButton->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ReadFile(ini), kGermanFile);
}

TEST(LanguageDialog, TheInstalledChoiceRunsTheDialogModally)
{
    EnsureApplication();
    TestEnvironment env;
    const QString ini = env.FilePath(QStringLiteral("jezyk.ini"));
    InstallLanguageDialog();
    ASSERT_NE(DefaultLanguageChoice(), nullptr);
    // The zero-delay timer fires inside the modal loop that Choose starts. It finds the dialog as
    // the active modal widget, chooses German and clicks OK, so Choose returns 3.
    QTimer::singleShot(0, [] {
        auto *dialog = dynamic_cast<TWybierzJezyk *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->Box->setCurrentIndex(3);
        dialog->okButton->click();
    });
    EXPECT_EQ(DefaultLanguageChoice()->Choose(ini), 3);
    EXPECT_EQ(ReadFile(ini), kGermanFile);
    // Removes the installed choice so that later tests do not open a modal dialog.
    SetDefaultLanguageChoice(nullptr);
}
