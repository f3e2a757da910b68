#include "environment/forms/dialog_place.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int kWidestShareNumerator = 2;
constexpr int kWidestShareDenominator = 3;

void Place(QWidget &dialog, const QWidget *window)
{
    const QRect room = ScreenRoom(dialog, window);
    const QRect over = window && window->isVisible() ? window->frameGeometry() : room;
    QRect place(QPoint(), dialog.size());
    place.moveCenter(over.center());
    place.moveLeft(std::clamp(place.left(), room.left(), std::max(room.left(), room.right() + 1 - place.width())));
    place.moveTop(std::clamp(place.top(), room.top(), std::max(room.top(), room.bottom() + 1 - place.height())));
    dialog.move(place.topLeft());
}

// Places the dialog again whenever the window it stands over moves or
// changes its size while the dialog shows.
class TKeptOver : public QObject {
public:
    explicit TKeptOver(QWidget &dialog) : QObject(&dialog), dialog_(dialog) {}

    void Follow(QWidget *window)
    {
        if (window_ == window)
            return;
        if (window_)
            window_->removeEventFilter(this);
        window_ = window;
        if (window)
            window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window_ && dialog_.isVisible()
            && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            Place(dialog_, window_);
        return false;
    }

private:
    QWidget &dialog_;
    QPointer<QWidget> window_;
};

QSize FittedTextSize(const QLabel &message, QSize designed, int besideText, int designedWidth, const QRect &room)
{
    const int widestDialog = std::max(designedWidth, room.width() * kWidestShareNumerator / kWidestShareDenominator);
    const QFontMetrics metrics = message.fontMetrics();
    int widest = 0;
    int longestWord = 0;
    for (const QString &line : message.text().split(QLatin1Char('\n'))) {
        widest = std::max(widest, metrics.horizontalAdvance(line) + 2);
        for (const QString &word : line.split(QLatin1Char(' ')))
            longestWord = std::max(longestWord, metrics.horizontalAdvance(word) + 2);
    }
    if (longestWord <= designed.width() && message.heightForWidth(designed.width()) <= designed.height())
        return designed;
    const int roomForText = std::max(designed.width(), room.width() - besideText);
    const int capped = std::min(widestDialog - besideText, roomForText);
    const int widestText = std::max(capped, std::min(longestWord, roomForText));
    const int width = std::clamp(widest, designed.width(), std::max(designed.width(), widestText));
    return QSize(width, std::max(designed.height(), message.heightForWidth(width)));
}

} // namespace

QRect ScreenRoom(const QWidget &dialog, const QWidget *owner)
{
    const QScreen *shownOn = owner ? owner->screen() : dialog.screen();
    return shownOn ? shownOn->availableGeometry() : QRect(0, 0, 1024, 768);
}

void PlaceOver(QWidget &dialog, QWidget *owner)
{
    QWidget *window = owner ? owner->window() : nullptr;
    TKeptOver *kept = nullptr;
    for (QObject *child : dialog.children())
        kept = kept ? kept : dynamic_cast<TKeptOver *>(child);
    if (!kept)
        kept = new TKeptOver(dialog);
    kept->Follow(window);
    Place(dialog, window);
}

TFittedMessage FitMessageText(const QLabel &message, const QRect &designed, QSize designedDialog, int bandsHeight,
                              const QRect &room)
{
    const int besideText = designedDialog.width() - designed.width();
    const QSize text = FittedTextSize(message, designed.size(), besideText, designedDialog.width(), room);
    const int designedMiddle = designedDialog.height() - bandsHeight;
    const int middleHeight = std::clamp(designed.top() + text.height() + designed.top() / 2, designedMiddle,
                                        std::max(designedMiddle, room.height() - bandsHeight));
    return {QSize(text.width(), std::min(text.height(), middleHeight - designed.top())), besideText + text.width(),
            middleHeight};
}
