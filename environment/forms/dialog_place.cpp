#include "environment/forms/dialog_place.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kWidestShareNumerator = 2;
constexpr int kWidestShareDenominator = 3;
// A line width no text of a dialog reaches.
constexpr qreal kUnbounded = 1 << 20;

// The frame a window manager puts round the dialog counts: a title bar
// above the screen's top is one nobody can reach.
void Place(QWidget &dialog, const QWidget *window)
{
    const QRect room = ScreenRoom(dialog, window);
    const QRect over = window && window->isVisible() ? window->frameGeometry() : room;
    QRect place(QPoint(), dialog.frameGeometry().size());
    place.moveCenter(over.center());
    dialog.move(KeptInside(place, room));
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

// The text laid out as the label lays it out: its widest line, and its
// widest piece between two places where the label may break a line (after
// a space, but also after "/" or "-" and wherever else Qt's line breaking
// allows), which no width can break further.
struct TTextSpans {
    int widestLine = 0;
    int widestPiece = 0;
};

TTextSpans LaidOutSpans(const QLabel &message)
{
    TTextSpans spans;
    const Qt::TextFormat format = message.textFormat();
    if (format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(message.text()))) {
        QTextDocument document;
        document.setDefaultFont(message.font());
        document.setDocumentMargin(0);
        document.setHtml(message.text());
        spans.widestLine = int(std::ceil(document.idealWidth()));
        document.setTextWidth(0);
        spans.widestPiece = int(std::ceil(document.idealWidth()));
        return spans;
    }
    // As QLabel hands a plain text to the painter: a line feed ends a line.
    QString text = message.text();
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    const auto widest = [&](qreal lineWidth) {
        QTextLayout layout(text, message.font());
        layout.setTextOption(option);
        qreal width = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(lineWidth);
            width = std::max(width, line.naturalTextWidth());
        }
        layout.endLayout();
        return int(std::ceil(width));
    };
    spans.widestLine = widest(kUnbounded);
    spans.widestPiece = widest(0);
    return spans;
}

QSize FittedTextSize(const QLabel &message, QSize designed, int besideText, int designedWidth, const QRect &room)
{
    const int widestDialog = std::max(designedWidth, room.width() * kWidestShareNumerator / kWidestShareDenominator);
    const TTextSpans spans = LaidOutSpans(message);
    const int widest = spans.widestLine + 2;
    const int longestWord = spans.widestPiece + 2;
    if (longestWord <= designed.width() && message.heightForWidth(designed.width()) <= designed.height())
        return designed;
    const int roomForText = std::max(designed.width(), room.width() - besideText);
    const int capped = std::min(widestDialog - besideText, roomForText);
    const int widestText = std::max(capped, std::min(longestWord, roomForText));
    const int width = std::clamp(widest, designed.width(), std::max(designed.width(), widestText));
    return QSize(width, std::max(designed.height(), message.heightForWidth(width)));
}

} // namespace

QPoint KeptInside(const QRect &frame, const QRect &room)
{
    return QPoint(std::clamp(frame.left(), room.left(), std::max(room.left(), room.right() + 1 - frame.width())),
                  std::clamp(frame.top(), room.top(), std::max(room.top(), room.bottom() + 1 - frame.height())));
}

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
