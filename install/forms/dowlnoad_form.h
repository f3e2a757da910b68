#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QProgressBar;
class QTimer;

// The download window. It is normally never shown: its timer drives the
// install worker of a job, starting it on one tick, seeing it finished on a
// later one and freeing it on the next, which hands control back to the step
// machine. Everything here runs on the main thread.
class TDowlnoadForm : public QDialog {
public:
    explicit TDowlnoadForm(QWidget *parent = nullptr);

    // Job type 0 program files, 1 databases: takes the download slot (and
    // for program files reports the client) and sets the timer going.
    void Start(int32_t jobType);
    void InstallTimerTimer();

    QLabel *TopText;
    QProgressBar *MainProgress;
    QProgressBar *BottomProgress;
    QTimer *BarTimer;
    QTimer *InstallTimer;

    // The current job's worker has been started and not yet seen finished.
    bool FStarted = false;
    int32_t FRequestedJob = 0;

private:
    void ClearBars();
};
