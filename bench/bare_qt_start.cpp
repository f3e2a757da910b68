// The other side of the start-up benchmark: a bare Qt program that shows a
// window of the main window's size and, once its event loop runs, sends one
// request to the address it is given, then ends.
// Usage: bench_bare_qt_start http://127.0.0.1:<port>/<path>
#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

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

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QUrl url(QString::fromLocal8Bit(argc > 1 ? argv[1] : ""));
    if (url.scheme() != QStringLiteral("http") || url.host() != QStringLiteral("127.0.0.1") || url.port() <= 0) {
        std::fprintf(stderr, "usage: bench_bare_qt_start http://127.0.0.1:<port>/<path>\n");
        return 2;
    }
    QWidget window;
    window.setFixedSize(851, 653);
    window.show();
    int status = 1;
    QTimer::singleShot(0, &application, [&] {
        status = Request(url) ? 0 : 1;
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
    return status;
}
