#pragma once

#include <QPushButton>
#include <QVariantAnimation>

// The button below the update tree that starts the next thing to do. While
// something waits, a soft glow pulses around it so the eye finds it.
class TDownloadButton : public QPushButton {
public:
    explicit TDownloadButton(QWidget *parent = nullptr);

    void StartGlow();
    bool IsGlowing() const { return glow_.state() == QAbstractAnimation::Running; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QVariantAnimation glow_;
};
