/*
 * Emulates Windows window lookup and registered messages with Unix datagram sockets named after a
 * window class in the runtime folder. RegisterWindowMessage numbers names from 0xC000 in the order
 * this process first sees them. PostMessage sends "name-or-number wParam lParam" as Latin-1 text;
 * a WindowMessageListener binds the class's socket and returns each datagram as text, and
 * ParseMessageDatagram turns that text back into numbers, registering names it has not seen
 * before.
 */
#include "platform/window_messages.h"

#include "platform/environment_root.h"
#include "platform/file_descriptor.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <mutex>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// Registered messages live in 0xC000..0xFFFF on Windows.
constexpr WindowMessage kFirstRegistered = 0xC000;

// Index i stands for message 0xC000 + i; entries are only ever appended, so numbers stay stable.
std::mutex gNamesMutex;
QStringList gNames;

std::optional<sockaddr_un> AddressOf(const QString &path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // The >= leaves room for the terminating zero, already there from the zeroed address; longer
    // paths are refused rather than cut.
    if (size_t(encoded.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return address;
}

// A datagram socket connected to the window's socket, none when nobody listens.
FileDescriptor ConnectTo(const QString &path)
{
    const auto address = AddressOf(path);
    if (!address)
        return FileDescriptor();
    // Nonblocking, so neither connect nor send waits on a busy receiver.
    FileDescriptor fd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    // Connecting a datagram socket fails when no socket is bound at the path, which is how "nobody
    // listens" shows.
    if (fd.IsOpen() && ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0)
        return FileDescriptor();
    return fd;
}

} // namespace

WindowMessage RegisterWindowMessage(const QString &name)
{
    // An empty name gets 0, which PostMessage refuses to send.
    if (name.isEmpty())
        return 0;
    std::lock_guard lock(gNamesMutex);
    // "Foo" and "FOO" share a number; the spelling registered first is the one stored.
    for (qsizetype i = 0; i < gNames.size(); ++i) {
        if (gNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return kFirstRegistered + WindowMessage(i);
    }
    gNames.append(name);
    // The first name gets 0xC000, the second 0xC001, and so on.
    return kFirstRegistered + WindowMessage(gNames.size() - 1);
}

QString WindowMessageName(WindowMessage message)
{
    std::lock_guard lock(gNamesMutex);
    // Numbers below 0xC000 or past the last registered name have no name.
    if (message < kFirstRegistered || message - kFirstRegistered >= WindowMessage(gNames.size()))
        return {};
    return gNames[qsizetype(message - kFirstRegistered)];
}

std::optional<ReceivedMessage> ParseMessageDatagram(const QString &datagram)
{
    const QStringList parts = datagram.split(QLatin1Char(' '));
    // Exactly three fields: a doubled space adds an empty field and the datagram is refused.
    if (parts.size() != 3 || parts[0].isEmpty())
        return std::nullopt;
    ReceivedMessage received;
    bool numbered = false;
    received.message = parts[0].toUInt(&numbered);
    // Numeric form only for nonzero messages below 0xC000; a registered message must arrive by
    // name.
    if (numbered && (received.message == 0 || received.message >= kFirstRegistered))
        return std::nullopt;
    if (!numbered)
        received.message = RegisterWindowMessage(parts[0]);
    bool wOk = false;
    bool lOk = false;
    // wParam is parsed unsigned and lParam signed, the way PostMessage prints them.
    received.wParam = uintptr_t(parts[1].toULongLong(&wOk));
    received.lParam = intptr_t(parts[2].toLongLong(&lOk));
    if (!wOk || !lOk)
        return std::nullopt;
    return received;
}

std::optional<WindowHandle> FindWindow(const QString &className)
{
    // A slash is refused so that the class name cannot point outside the runtime folder.
    if (className.isEmpty() || className.contains(QLatin1Char('/')))
        return std::nullopt;
    const QString path = RuntimeFolderPath() + QLatin1Char('/') + className;
    // The probe connection is closed at once; the handle keeps only the path, and each post
    // connects again.
    if (!ConnectTo(path).IsOpen())
        return std::nullopt;
    return WindowHandle{path};
}

// A registered message travels by its name, since another process numbers
// names in its own order; any other message by its number.
bool PostMessage(const WindowHandle &window, WindowMessage message, uintptr_t wParam, intptr_t lParam)
{
    // A registered number unknown to this process gives an empty name, and nothing is sent.
    const QString name = message < kFirstRegistered ? QString::number(message) : WindowMessageName(message);
    if (message == 0 || name.isEmpty())
        return false;
    const FileDescriptor fd = ConnectTo(window.socketPath);
    if (!fd.IsOpen())
        return false;
    const QByteArray datagram = QStringLiteral("%1 %2 %3").arg(name).arg(quint64(wParam)).arg(qint64(lParam)).toLatin1();
    // True only when the whole datagram went out; MSG_NOSIGNAL keeps a failed send from raising
    // SIGPIPE.
    return ::send(fd.get(), datagram.constData(), size_t(datagram.size()), MSG_DONTWAIT | MSG_NOSIGNAL) == datagram.size();
}

WindowMessageListener::WindowMessageListener(const QString &className)
    : path_(RuntimeFolder() + QLatin1Char('/') + className)
{
    const auto address = AddressOf(path_);
    if (!address)
        return;
    fd_ = platform::FileDescriptor(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!fd_.IsOpen())
        return;
    ::unlink(address->sun_path);
    if (::bind(fd_.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0)
        fd_ = platform::FileDescriptor();
}

WindowMessageListener::~WindowMessageListener()
{
    // The file is removed only when this object had bound it.
    if (fd_.IsOpen())
        ::unlink(QFile::encodeName(path_).constData());
}

std::optional<QString> WindowMessageListener::Receive(int timeoutMs)
{
    if (!fd_.IsOpen())
        return std::nullopt;
    pollfd p {fd_.get(), POLLIN, 0};
    // A timeout or a poll error gives nullopt; a negative timeout waits until a datagram arrives.
    if (::poll(&p, 1, timeoutMs) <= 0)
        return std::nullopt;
    char buffer[512];
    // A datagram longer than 512 bytes is cut to 512; the rest is discarded.
    const ssize_t n = ::recv(fd_.get(), buffer, sizeof(buffer), 0);
    if (n < 0)
        return std::nullopt;
    return QString::fromLatin1(buffer, n);
}

} // namespace platform
