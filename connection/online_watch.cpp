/*
 * Reports the machine as online when the update server URL names a loopback host, or when any
 * interface is up, is not loopback and has an IPv4 or IPv6 address; StartOnlinePoll hands the
 * caller a timer that calls `look` on each timeout.
 */
#include "connection/online_watch.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>

bool IsLoopbackUrl(const QString &url)
{
    const QString host = QUrl(url).host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4 {};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    return inet_pton(AF_INET6, text.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool InterfaceOnlineWatch::IsOnline()
{
    if (IsLoopbackUrl(url_))
        return true;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool online = false;
    for (const ifaddrs *a = list; a && !online; a = a->ifa_next) {
        online = a->ifa_addr && (a->ifa_flags & IFF_UP) && !(a->ifa_flags & IFF_LOOPBACK)
              && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6);
    }
    freeifaddrs(list);
    return online;
}

std::unique_ptr<QTimer> StartOnlinePoll(int intervalMs, std::function<void()> look)
{
    const QCoreApplication *app = QCoreApplication::instance();
    // A timer needs the application thread's event loop, so any other thread, or no application,
    // gets null.
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    auto timer = std::make_unique<QTimer>();
    QObject::connect(timer.get(), &QTimer::timeout, std::move(look));
    timer->start(intervalMs);
    return timer;
}
