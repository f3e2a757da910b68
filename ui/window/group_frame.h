#pragma once

#include <QGroupBox>

// A group box that draws its frame itself, as the Fusion style (the window's
// style where the desktop names none) draws it: a
// rounded border a shade darker than the window, a fainter line inside it,
// around a face a touch darker than the window.
// The style stretches a picture over the whole box for that face, which took
// longer than the rest of the window's first paint together.
class TGroupFrame : public QGroupBox {
public:
    explicit TGroupFrame(const QString &title, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
