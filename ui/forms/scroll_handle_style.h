#pragma once

#include <QColor>
#include <QProxyStyle>

// A scroll bar drawn by the platform's style, arrows, groove and all, but for
// its handle: a rounded bar of one colour (a shade darker under the mouse),
// so that it stands out from the groove in any style.
class TScrollHandleStyle : public QProxyStyle {
public:
    explicit TScrollHandleStyle(const QColor &handle);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;

private:
    QColor handle_;
};
