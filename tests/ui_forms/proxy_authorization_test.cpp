#include "tests/connection/ruv_dm_fixture.h"
#include "tests/support/widget_application.h"
#include "tests/ui_forms/dialog_runner.h"
#include "ui/forms/form_proxy_options.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class ProxyAuthorizationTest : public conntest::RuvDMFixture, private testsupport::WidgetApplication {};

// A proxy that asks for credentials: the dialog answers, the request may be
// repeated with what the user typed, and the password shows in no log.
TEST_F(ProxyAuthorizationTest, TheDialogAnswersTheProxysQuestion)
{
    TFormProxyOptions form;
    dm_->Hooks().showProxyDialog = [&form](ProxyParams &proxy) { return form.Edit(proxy); };
    dm_->Proxy().server = QStringLiteral("127.0.0.1");
    dm_->Proxy().port = 3128;
    formstest::WhenShown(form, [&form] {
        form.CheckBox1->click();
        form.Edit3->setText(QStringLiteral("anna"));
        form.Edit4->setText(QStringLiteral("pa55-word"));
        QTest::mouseClick(form.ExitButton, Qt::LeftButton);
    });
    EXPECT_TRUE(dm_->HTTPProxyAuthorization());
    EXPECT_TRUE(dm_->Proxy().basicAuthentication);
    EXPECT_EQ(dm_->Proxy().username, QStringLiteral("anna"));
    EXPECT_EQ(dm_->Proxy().password, QStringLiteral("pa55-word"));
    EXPECT_EQ(dm_->Proxy().port, 3128);
    dm_->SaveLog();
    for (const QString &line : dm_->ProgramLogLines())
        EXPECT_FALSE(line.contains(QStringLiteral("pa55-word"))) << line.toStdString();
}

} // namespace
