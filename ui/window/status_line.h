#pragma once

#include <QLabel>

// The run's status in one line of fixed width: a text too long for it is
// shortened in its middle, so that its start (what happens) and its end
// (the file or address it is about) both show; the whole text is the tool
// tip then. text() stays the whole text.
class TStatusLine : public QLabel {
public:
    explicit TStatusLine(QWidget *parent = nullptr);

    // The text as it is drawn in the line's present width.
    QString ShownText() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
