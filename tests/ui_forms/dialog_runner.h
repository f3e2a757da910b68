#pragma once

#include <QApplication>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

namespace formstest {

// Runs `action` once `dialog` is the modal dialog on screen.
inline void WhenShown(QWidget &dialog, std::function<void()> action)
{
    auto *poll = new QTimer(&dialog);
    QObject::connect(poll, &QTimer::timeout, &dialog, [poll, &dialog, action] {
        if (QApplication::activeModalWidget() != &dialog)
            return;
        poll->stop();
        poll->deleteLater();
        action();
    });
    poll->start(5);
}

// A user's click at the middle of `widget` as it shows on screen: the click
// goes to whatever lies on top there, which is returned (null: nothing).
inline QWidget *ClickAt(QWidget *widget)
{
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    QWidget *top = QApplication::widgetAt(centre);
    if (top)
        QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFromGlobal(centre));
    return top;
}

} // namespace formstest
