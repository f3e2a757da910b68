#pragma once

#include <QApplication>
#include <QObject>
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

} // namespace formstest
