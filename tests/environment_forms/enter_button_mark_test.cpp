// The mark of the button Enter presses, while the dialog's buttons come and
// go: a button destroyed while it has the focus and the mark is no longer a
// push button when the focus leaves it, and the mark moves on without
// taking it for one.
#include "environment/forms/dialog_keys.h"
#include "tests/support/test_application.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

bool ApplicationMade()
{
    testsupport::EnsureApplication<QApplication>();
    return true;
}

struct ShownDialog {
    ShownDialog()
    {
        auto *layout = new QVBoxLayout(&dialog);
        ok = new QPushButton(QStringLiteral("OK"), &dialog);
        cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
        layout->addWidget(ok);
        layout->addWidget(cancel);
        ok->setDefault(true);
        MarkEnterButton(dialog);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
    }

    bool applicationMade = ApplicationMade();
    QDialog dialog;
    QPushButton *ok = nullptr;
    QPushButton *cancel = nullptr;
};

} // namespace

TEST(EnterButtonMark, AFocusedMarkedButtonThatIsDestroyedLeavesTheMarkToTheOthers)
{
    const struct {
        const char *name;
        bool destroyDialogsDefault;
    } cases[] = {
        {"the dialog's own default", true},
        {"a button the focus made default", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ShownDialog shown;
        QPushButton *doomed = c.destroyDialogsDefault ? shown.ok : shown.cancel;
        QPushButton *left = c.destroyDialogsDefault ? shown.cancel : shown.ok;
        doomed->setFocus();
        ASSERT_EQ(shown.dialog.focusWidget(), doomed);
        ASSERT_TRUE(doomed->isDefault());

        delete doomed;

        EXPECT_EQ(shown.dialog.findChildren<QPushButton *>(), QList<QPushButton *>{left});
        // The button left is marked where Enter presses it: where it has the
        // focus now, or as the dialog's own default.
        left->setFocus();
        EXPECT_TRUE(left->isDefault());
    }
}
