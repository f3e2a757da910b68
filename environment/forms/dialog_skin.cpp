/*
 * SkinDialog fills the title and button bands with fixed colours, then adds a child frame that
 * covers the whole dialog and draws a one-pixel border in the title colour. The frame watches its
 * dialog for resizes and shows so that it keeps the dialog's full size and stays above the
 * children, while mouse input passes through it to them.
 */
#include "environment/forms/dialog_skin.h"

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace {

const QColor kTitleBand(0x2f, 0x3f, 0x55);
const QColor kButtonBand(0xdd, 0xe3, 0xea);

// Drawn over the dialog's edges, above its children, and never in the way of
// the mouse: the children beneath it are what a click reaches.
class TDialogFrame : public QWidget {
public:
    explicit TDialogFrame(QWidget &dialog) : QWidget(&dialog)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        dialog.installEventFilter(this);
        Follow();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Show matters as well as Resize: children added after the frame would cover it, and
        // raising it again on show puts it back on top.
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            Follow();
        return false;
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(kTitleBand);
        // A one-pixel pen draws a rectangle one pixel past its right and bottom edges, so the rect
        // is shrunk by one to keep the border inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    void Follow()
    {
        setGeometry(parentWidget()->rect());
        raise();
        show();
    }
};

void Fill(QWidget *band, const QColor &background, const QColor &text)
{
    if (!band)
        return;
    QPalette palette = band->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    band->setPalette(palette);
    // Without auto-fill the Window colour set above is never painted behind the band.
    band->setAutoFillBackground(true);
}

} // namespace

void SkinDialog(QWidget &dialog, QWidget *titleBand, QWidget *buttonBand)
{
    Fill(titleBand, kTitleBand, Qt::white);
    Fill(buttonBand, kButtonBand, Qt::black);
    new TDialogFrame(dialog);
}
