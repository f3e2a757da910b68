#include "environment/forms/dialog_keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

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

void PressFocusedButtonOnEnter(QWidget &window)
{
    window.installEventFilter(new TFocusedButtonPress(window));
}
