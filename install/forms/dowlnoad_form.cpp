// The download window (TDowlnoadForm, whose timer drives a job in three ticks), the
// download-error and message-list dialog (TFormMessage; Enter retries, or presses the button the
// focus was moved to; Escape cancels; Proxy opens what the main window gives it), the error box of
// a program file's download (ShowFileErrorBox: Abort, Retry, Ignore) and the widget behind
// TProgressBar; Qt Widgets, tested offscreen in tests/install_forms.
#include "install/forms/dowlnoad_form.h"

#include "connection/ruv_dm.h"
#include "environment/forms/dialog_skin.h"
#include "install/download_manager.h"

#include <QFont>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kInstallTickMs = 1000;
constexpr int kBarTickMs = 150;

QProgressBar *NewBar(QWidget *parent, int height)
{
    auto *bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setFixedSize(366, height);
    bar->setTextVisible(false);
    return bar;
}

} // namespace

TDowlnoadForm::TDowlnoadForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      TopText(new QLabel(QStringLiteral("Pobieranie"), this)),
      MainProgress(NewBar(this, 22)),
      BottomProgress(NewBar(this, 17)),
      BarTimer(new QTimer(this)),
      InstallTimer(new QTimer(this))
{
    setFixedSize(441, 190);
    QFont bold = TopText->font();
    bold.setBold(true);
    TopText->setFont(bold);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(TopText);
    layout->addStretch();
    layout->addWidget(MainProgress, 0, Qt::AlignHCenter);
    layout->addWidget(BottomProgress, 0, Qt::AlignHCenter);
    layout->addStretch();
    SkinDialog(*this, nullptr, nullptr);

    BarTimer->setInterval(kBarTickMs);
    InstallTimer->setInterval(kInstallTickMs);
    connect(InstallTimer, &QTimer::timeout, this, [this] { InstallTimerTimer(); });
    // A job restarted by the manager needs this timer to drive it.
    QPointer<QTimer> timer = InstallTimer;
    TDownloadManager::GetInstance()->SetInstallTimerStarter([timer] {
        if (timer)
            timer->start();
    });
}

void TDowlnoadForm::ClearBars()
{
    MainProgress->setValue(0);
    BottomProgress->setValue(0);
}

void TDowlnoadForm::Start(int32_t jobType)
{
    ClearBars();
    FStarted = false;
    FRequestedJob = jobType;
    TopText->setText(jobType == 0 ? QStringLiteral("Pobieranie plikow") : QStringLiteral("Pobieranie baz"));
    TDownloadManager *manager = TDownloadManager::GetInstance();
    manager->TakeDownloadSlot();
    if (jobType == 0)
        manager->SendDownloadLog();
    InstallTimer->start();
    if (RuvDM) {
        RuvDM->Percent = 0;
        RuvDM->TotalPercent = 0;
    }
    ClearBars();
}

void TDowlnoadForm::InstallTimerTimer()
{
    TDownloadManager *manager = TDownloadManager::GetInstance();
    if (FStarted) {
        if (manager->IsInstallThreadFinished())
            FStarted = false;
        return;
    }
    if (!manager->IsInstallThreadFinished()) {
        FStarted = true;
        if (FRequestedJob == 0)
            manager->StartFilesJob();
        else
            manager->StartBasesJob();
        return;
    }
    InstallTimer->stop();
    manager->FinishInstallThread();
}
