#include "ui/forms/message_form.h"

#include "ui/forms/message_form_layout.h"
#include "ui/worker_pause.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

using namespace messageform;

// The notice waits for InternetTimer, so a connection that comes back at once
// shows nothing. A worker that was running is held from now on.
void TMessageForm::ShowNoInternet(const QString &text, const QString &title)
{
    if (closeTimer_.isActive()) {
        // Gone again before the notice closed: it stays, and holds the worker again.
        closeTimer_.stop();
        workerHeld_ = worker_ && worker_->Pause();
        return;
    }
    if (noInternet_)
        return;
    workerHeld_ = worker_ && worker_->Pause();
    noticeText_ = text;
    noticeTitle_ = title;
    noInternet_ = true;
    InternetTimer.start();
}

// Another dialog on screen is left alone; the notice follows once it closes.
void TMessageForm::InternetTimerTimer()
{
    if (!noInternet_)
        return;
    if (isVisible() || modalDepth_ > 0) {
        InternetTimer.start();
        return;
    }
    // The notice asks whether to quit: No goes on waiting for the connection,
    // which is all this button does.
    YesNoLayout(noticeText_, noticeTitle_, Caption(146, QStringLiteral("Nie")), QStyle::SP_MessageBoxWarning);
    // A stray Enter goes on waiting rather than ends the program.
    ButtonNo->setFocus();
    answer_ = 0;
    noticeShowing_ = true;
    RunModal();
    noticeShowing_ = false;
}

void TMessageForm::CloseNoInternet()
{
    if (!noInternet_ || closeTimer_.isActive())
        return;
    ResumeHeldWorker();
    if (!noticeShowing_) {
        // Back before the notice opened: it does not open at all.
        InternetTimer.stop();
        noInternet_ = false;
        return;
    }
    QCoreApplication::processEvents();
    closeTimer_.start(CloseDelayMs);
}

void TMessageForm::ResumeHeldWorker()
{
    if (workerHeld_ && worker_)
        worker_->Resume();
    workerHeld_ = false;
}
