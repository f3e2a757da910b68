#include "environment/forms/dialog_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace {

// Sees the key once the focused widget has let it through: a button that is
// not auto-default ignores Enter, and the key comes up to its window.
class TFocusedButtonPress : public QObject {
public:
    explicit TFocusedButtonPress(QWidget &window) : QObject(&window), window_(window) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &window_ || event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *button = qobject_cast<QAbstractButton *>(window_.focusWidget());
        const bool pressable = qobject_cast<QPushButton *>(button) || qobject_cast<QToolButton *>(button);
        if (!pressable || button->window() != &window_ || !button->isVisible() || !button->isEnabled())
            return false;
        button->click();
        return true;
    }

private:
    QWidget &window_;
};

bool PressesFocusedButtons(const QWidget &window)
{
    const QObjectList &children = window.children();
    return std::any_of(children.begin(), children.end(),
                       [](const QObject *child) { return dynamic_cast<const TFocusedButtonPress *>(child); });
}

// Qt draws the default button marked at once, but the focus only after a
// Tab: so the button that Enter presses is made the default, which changes
// nothing Enter does (a default button presses itself on Enter, as the
// focused one was pressed before). The dialog's own default is taken when it
// shows, so that it is marked again once the focus leaves the buttons; a
// button this mark made default is never taken for it.
class TEnterButtonMark : public QObject {
public:
    explicit TEnterButtonMark(QWidget &dialog) : QObject(&dialog), dialog_(dialog)
    {
        dialog.installEventFilter(this);
        // A hidden dialog is marked again as it shows; one that is being
        // destroyed, whose buttons clear their focus as they go, is hidden.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
            const bool inside = (old && old->window() == &dialog_) || (now && now->window() == &dialog_);
            if (inside && dialog_.isVisible())
                Mark();
        });
    }

    // Enter that the focused widget let through is looked at here before
    // the dialog presses its default: a focus moved while the dialog was not
    // active told nobody, and the key must still press what it pressed.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &dialog_)
            return false;
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            TakeDialogsDefault();
            Mark();
        } else if (event->type() == QEvent::WindowBlocked || event->type() == QEvent::WindowUnblocked) {
            // Under another modal dialog Enter goes to that one: only its
            // button shows marked. The dialog's own default is kept for when
            // it is in front again.
            blocked_ = event->type() == QEvent::WindowBlocked;
            TakeDialogsDefault();
            Mark();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter)
                Mark();
        }
        return false;
    }

private:
    QList<QPushButton *> Buttons() const
    {
        QList<QPushButton *> buttons = dialog_.findChildren<QPushButton *>();
        buttons.removeIf([this](const QPushButton *button) { return button->window() != &dialog_; });
        return buttons;
    }
    void TakeDialogsDefault()
    {
        for (QPushButton *button : Buttons()) {
            if (button->isDefault() && button != marked_)
                dialogsDefault_ = button;
        }
    }
    // The focus child counts before the dialog is active: the first paint
    // may come before the window manager hands it the keyboard.
    QPushButton *EnterButton() const
    {
        auto *focused = qobject_cast<QPushButton *>(dialog_.focusWidget());
        const bool pressed = focused && focused->window() == &dialog_ && focused->isVisibleTo(&dialog_)
                             && focused->isEnabled() && (focused->autoDefault() || PressesFocusedButtons(dialog_));
        return pressed ? focused : qobject_cast<QPushButton *>(dialogsDefault_.data());
    }
    void Mark()
    {
        QPushButton *enter = blocked_ ? nullptr : EnterButton();
        const QList<QPushButton *> buttons = Buttons();
        for (QPushButton *button : buttons) {
            if (button != enter)
                button->setDefault(false);
        }
        if (enter && buttons.contains(enter))
            enter->setDefault(true);
        marked_ = enter;
    }

    QWidget &dialog_;
    // Held as widgets: a button that is being destroyed has left the focus
    // (which marks again) while it is a widget no more than that, and its
    // pointers are cleared only afterwards; asked as a button, it is none.
    QPointer<QWidget> dialogsDefault_;
    QPointer<QWidget> marked_;
    bool blocked_ = false;
};

// The window below is the one the dialog belongs to, else the one that was
// active when it showed.
class TKeyboardReturn : public QObject {
public:
    explicit TKeyboardReturn(QWidget &dialog) : QObject(&dialog), dialog_(dialog) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &dialog_ || event->spontaneous())
            return false;
        if (event->type() == QEvent::Show) {
            QWidget *active = QApplication::activeWindow();
            below_ = dialog_.parentWidget() ? dialog_.parentWidget()->window() : (active != &dialog_ ? active : nullptr);
        } else if (event->type() == QEvent::Hide && below_ && below_->isVisible() && !below_->isMinimized()) {
            below_->activateWindow();
        }
        return false;
    }

private:
    QWidget &dialog_;
    QPointer<QWidget> below_;
};

} // namespace

void ReturnKeyboardOnClose(QWidget &dialog)
{
    dialog.installEventFilter(new TKeyboardReturn(dialog));
}

void MarkEnterButton(QWidget &dialog)
{
    new TEnterButtonMark(dialog);
}

void PressFocusedButtonOnEnter(QWidget &window)
{
    window.installEventFilter(new TFocusedButtonPress(window));
}
