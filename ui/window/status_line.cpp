/*
 * A label that keeps its whole text in text() but draws only a one-line, middle-elided form of it.
 * ShownText makes that form. paintEvent draws it in place of the label's own drawing. event shows
 * the whole text as a tool tip whenever the drawn form differs.
 */
#include "ui/window/status_line.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

TStatusLine::TStatusLine(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

// A text of several lines (a notice over the tree says the same) is shown
// on the line's one line.
QString TStatusLine::ShownText() const
{
    // Room is the contents width less the margin on both sides, matching the rectangle paintEvent
    // draws into.
    const int room = contentsRect().width() - 2 * margin();
    return fontMetrics().elidedText(QString(text()).replace(QLatin1Char('\n'), QLatin1Char(' ')), Qt::ElideMiddle,
                                    room);
}

bool TStatusLine::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        // Also true for a short text with a line break, since the break became a space; such a
        // text gets its tool tip too.
        if (ShownText() != text())
            QToolTip::showText(help->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // Handled here, so the label's own tool tip handling never runs.
        return true;
    }
    return QLabel::event(event);
}

void TStatusLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}
