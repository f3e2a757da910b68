#pragma once

#include <QWidget>

// The cover over the update tree while the window is busy: a pale veil over
// the whole tree, so that its rows read as out of reach until the run lets
// them go. The mouse passes through it to the tree, which clears its own
// selection while the cover shows.
class TBusyCover : public QWidget {
public:
    explicit TBusyCover(QWidget *tree);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
