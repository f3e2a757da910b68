// The other side of the start-up benchmark: a bare Qt program that shows a
// window of the main window's size and sends one request to the address it
// is given, then ends: as soon as its event loop runs, or with --drawn once
// its window has been drawn, as the program's window is before its timer
// starts. With --label-tree, the peer on an X display: the window holds a
// label and a tree, so it draws text, stands in the screen's middle as the
// program's does, asks once drawn and stays until it is ended.
// Usage: bench_bare_qt_start http://127.0.0.1:<port>/<path> [--drawn | --label-tree]
#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QScreen>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <utility>

namespace {

// One plain HTTP request; the reply is read to its end and dropped.
bool Request(const QUrl &url)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(url.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    const QByteArray request = "GET " + url.path().toLatin1() + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    ok = ok && ::write(fd, request.constData(), size_t(request.size())) == request.size();
    char buffer[4096];
    while (ok && ::read(fd, buffer, sizeof buffer) > 0) {
    }
    ::close(fd);
    return ok;
}

// Calls `drawn` once, after its first paint.
class Window : public QWidget {
public:
    std::function<void()> drawn;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QWidget::paintEvent(event);
        if (auto call = std::exchange(drawn, {}))
            QTimer::singleShot(0, this, call);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QUrl url(QString::fromLocal8Bit(argc > 1 ? argv[1] : ""));
    if (url.scheme() != QStringLiteral("http") || url.host() != QStringLiteral("127.0.0.1") || url.port() <= 0) {
        std::fprintf(stderr, "usage: bench_bare_qt_start http://127.0.0.1:<port>/<path>\n");
        return 2;
    }
    int status = 1;
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    // On the display the window stays, as the program's does, until the
    // benchmark has seen its frame and ends it.
    const bool staysShown = mode == "--label-tree";
    const auto request = [&] {
        status = Request(url) ? 0 : 1;
        if (!staysShown || status != 0)
            QCoreApplication::quit();
    };
    Window window;
    window.setFixedSize(851, 653);
    if (staysShown) {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Updates to download"), &window));
        auto *tree = new QTreeWidget(&window);
        tree->setHeaderHidden(true);
        auto *files = new QTreeWidgetItem(tree, {QStringLiteral("Database files (1) [4.00 KB]")});
        new QTreeWidgetItem(files, {QStringLiteral("Kitchen furniture 2024-04-01 [4.00 KB]")});
        files->setExpanded(true);
        layout->addWidget(tree);
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            window.move(screen->availableGeometry().center() - window.rect().center());
    }
    if (mode == "--drawn" || mode == "--label-tree")
        window.drawn = request;
    else
        QTimer::singleShot(0, &application, request);
    window.show();
    QCoreApplication::exec();
    return status;
}
