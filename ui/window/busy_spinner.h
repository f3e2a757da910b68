#pragma once

#include <QTimer>
#include <QWidget>

// A ring of dots whose bright head goes round while the window is busy. It
// turns only while it is on the screen: a hidden spinner costs no timer ticks.
class TBusySpinner : public QWidget {
public:
    static constexpr int kDots = 12;
    static constexpr int kStepMs = 80;

    explicit TBusySpinner(QWidget *parent = nullptr);

    // The dot the head is on, 0 to kDots - 1.
    int Step() const { return step_; }
    bool IsTurning() const { return timer_.isActive(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void Advance();

    QTimer timer_;
    int step_ = 0;
};
