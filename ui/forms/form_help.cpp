#include "ui/forms/form_help.h"

#include "environment/forms/dialog_place.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QToolTip>
#include <QVBoxLayout>

TFormHelp *FormHelp = nullptr;

namespace {

// The meanings the Windows Sockets documentation gives these numbers.
const struct {
    int number;
    const char *meaning;
} kSocketErrors[] = {
    {10013, "Permission denied"},
    {10014, "Bad address"},
    {10022, "Invalid argument"},
    {10024, "Too many open files"},
    {10035, "Resource temporarily unavailable"},
    {10036, "Operation now in progress"},
    {10037, "Operation already in progress"},
    {10038, "Socket operation on nonsocket"},
    {10039, "Destination address required"},
    {10040, "Message too long"},
    {10041, "Protocol wrong type for socket"},
    {10042, "Bad protocol option"},
    {10043, "Protocol not supported"},
    {10044, "Socket type not supported"},
    {10045, "Operation not supported"},
    {10046, "Protocol family not supported"},
    {10047, "Address family not supported by protocol family"},
    {10048, "Address already in use"},
    {10049, "Cannot assign requested address"},
    {10050, "Network is down"},
    {10051, "Network is unreachable"},
    {10052, "Network dropped connection on reset"},
    {10053, "Software caused connection abort"},
    {10054, "Connection reset by peer"},
    {10055, "No buffer space available"},
    {10056, "Socket is already connected"},
    {10057, "Socket is not connected"},
    {10058, "Cannot send after socket shutdown"},
    {10060, "Connection timed out"},
    {10061, "Connection refused"},
    {10064, "Host is down"},
    {10065, "No route to host"},
    {10067, "Too many processes"},
    {10091, "Network subsystem is unavailable"},
    {10092, "Winsock.dll version out of range"},
    {10093, "Successful WSAStartup not yet performed"},
    {10094, "Graceful shutdown in progress"},
    {11001, "Host not found"},
    {11002, "Nonauthoritative host not found"},
    {11003, "This is a nonrecoverable error"},
    {11004, "Valid name, no data record of requested type"},
};

} // namespace

QStringList TFormHelp::HelpLines()
{
    // The first entry is broken over three lines, as the window always had it.
    QStringList lines {QStringLiteral("Socket error 10004 - Interrupted function call (proxy or "),
                       QStringLiteral("firewall "), QStringLiteral("miscofiguration)")};
    for (const auto &error : kSocketErrors) {
        lines << QStringLiteral("Socket error %1 - %2").arg(error.number).arg(QLatin1String(error.meaning));
    }
    return lines;
}

// Above its dialog: a window manager keeps a modal dialog above every window
// of its program, the help it opened too, which would leave the help behind
// the dialog it is for.
TFormHelp::TFormHelp(QWidget *owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Help"));
    resize(302, 513);
    setAutoFillBackground(true);
    QPalette cream = palette();
    cream.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xF0));
    setPalette(cream);
    meHelp = new QPlainTextEdit(this);
    meHelp->setReadOnly(true);
    meHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette tip = meHelp->palette();
    tip.setColor(QPalette::Base, QToolTip::palette().color(QPalette::ToolTipBase));
    meHelp->setPalette(tip);
    meHelp->setPlainText(HelpLines().join(QLatin1Char('\n')));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(meHelp);
}

// Closed, or freed with the dialog that owns it: the next request opens a
// new one.
TFormHelp::~TFormHelp()
{
    if (FormHelp == this)
        FormHelp = nullptr;
}

namespace {

// The window is placed again once a window manager has put its frame round
// it: nearly as tall as a scaled screen, it is kept inside only when its
// title bar counts. Until then a move is the toolkit's own, after it the
// user's.
class TPlacedOnceFramed : public QObject {
public:
    TPlacedOnceFramed(QWidget &window, QWidget *owner) : QObject(&window), window_(window), owner_(owner)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &window_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)
            && window_.frameGeometry() != window_.geometry()) {
            window_.removeEventFilter(this);
            PlaceOver(window_, owner_);
            deleteLater();
        }
        return false;
    }

private:
    QWidget &window_;
    QPointer<QWidget> owner_;
};

} // namespace

// Over the middle of the dialog that opened it and inside the screen, as
// every dialog: no larger than the screen's room (its list scrolls), and
// placed by the dialogs' own rule, which also keeps it over that dialog
// while the dialog moves.
void ShowHelpWindow(QWidget *owner)
{
    if (FormHelp)
        return;
    FormHelp = new TFormHelp(owner);
    FormHelp->resize(FormHelp->size().boundedTo(ScreenRoom(*FormHelp, owner).size()));
    PlaceOver(*FormHelp, owner);
    new TPlacedOnceFramed(*FormHelp, owner);
    FormHelp->show();
}
