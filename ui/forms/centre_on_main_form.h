#pragma once

#include <QScreen>
#include <QWidget>

// Places a dialog over the middle of the main window, or of the screen while
// there is none.
inline void CentreOnMainForm(QWidget &dialog, const QWidget *mainForm)
{
    const QRect area = mainForm ? mainForm->frameGeometry()
                                : (dialog.screen() ? dialog.screen()->availableGeometry() : dialog.rect());
    dialog.move(area.center() - dialog.rect().center());
}
