/*
 * A half-transparent white veil over its tree, resized with the tree through an event filter on
 * it.
 */
#include "ui/window/busy_cover.h"

#include <QEvent>
#include <QPainter>

TBusyCover::TBusyCover(QWidget *tree) : QWidget(tree)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    tree->installEventFilter(this);
    setGeometry(tree->rect());
}

bool TBusyCover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // False: the tree still handles each event it receives.
    return false;
}

void TBusyCover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(255, 255, 255, 150));
}
