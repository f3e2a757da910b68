#include "ui/window/banner_window.h"

#include <QPalette>
#include <QWidget>
#include <QWindow>

namespace {

QWidget *Filled(QWidget *widget, const QPalette &colours)
{
    widget->setPalette(colours);
    widget->setAutoFillBackground(true);
    return widget;
}

} // namespace

TBannerWindow::TBannerWindow(QWidget *parent, const QRect &place, const QPalette &panel)
    : parent_(parent)
    , place_(place)
    , inside_(Filled(new QWidget(nullptr, Qt::FramelessWindowHint), panel))
    , cover_(Filled(new QWidget(inside_), panel))
{
    // A window of its own is first shown where it stands, before the
    // container places it: it stands at the place already.
    inside_->setGeometry(QRect(parent->mapTo(parent->window(), place.topLeft()), place.size()));
    cover_->setGeometry(QRect(QPoint(), place.size()));
}

// The container deletes the window it holds, whose widget would be left
// without it: the widget goes first, and its window with it.
TBannerWindow::~TBannerWindow()
{
    delete inside_;
    delete container_;
}

// A container hidden at first and shown later leaves the browser undrawn:
// it is made shown. The window is made here, once the browser's module has
// given it its hidden OpenGL child (see banner_browser.h), so it is an
// OpenGL window from the start.
void TBannerWindow::Show()
{
    cover_->raise();
    if (container_)
        return;
    inside_->winId();
    container_ = QWidget::createWindowContainer(inside_->windowHandle(), parent_);
    container_->setGeometry(place_);
    // The banners are decoration: the keys go on from the window's buttons.
    container_->setFocusPolicy(Qt::NoFocus);
    container_->show();
}

void TBannerWindow::Uncover()
{
    cover_->hide();
}
