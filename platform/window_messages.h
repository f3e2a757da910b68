#pragma once

#include "platform/file_descriptor.h"

#include <QString>

#include <cstdint>
#include <optional>

// Registered window messages between the updater and the design programs,
// and the numbered messages of our own windows. A window of class C is the
// Unix datagram socket <runtime>/C; posting message M with parameters w and
// l sends the ASCII datagram "M w l", M being the registered name or, for a
// message below the registered range, its decimal number.
namespace platform {

using WindowMessage = uint32_t;

// The same number for the same name (letter case ignored, as Windows does),
// in the range Windows gives registered messages; 0 for an empty name.
WindowMessage RegisterWindowMessage(const QString &name);
QString WindowMessageName(WindowMessage message);

struct WindowHandle {
    QString socketPath;
};

struct ReceivedMessage {
    WindowMessage message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

// A datagram as posted above; nullopt when it is not one. Names are
// registered here as they come.
std::optional<ReceivedMessage> ParseMessageDatagram(const QString &datagram);

// The window of that class when a listener is bound to its socket.
std::optional<WindowHandle> FindWindow(const QString &className);

// Sends without blocking; false when the message is unknown, there is no
// window, or the listener cannot take the datagram now.
bool PostMessage(const WindowHandle &window, WindowMessage message, uintptr_t wParam, intptr_t lParam);

// The receiving side: binds <runtime>/<class> (replacing a stale socket) and
// reads the datagrams posted to it. Used by our own windows and by tests.
class WindowMessageListener {
public:
    explicit WindowMessageListener(const QString &className);
    ~WindowMessageListener();
    WindowMessageListener(const WindowMessageListener &) = delete;
    WindowMessageListener &operator=(const WindowMessageListener &) = delete;

    bool IsListening() const { return fd_.IsOpen(); }
    int FileDescriptor() const { return fd_.get(); }
    // The next datagram, waiting at most timeoutMs; nullopt when none came.
    std::optional<QString> Receive(int timeoutMs);

private:
    platform::FileDescriptor fd_;
    QString path_;
};

} // namespace platform
