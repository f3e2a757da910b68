#pragma once

#include <QString>

#include <functional>
#include <memory>

class QTimer;

// Whether the machine can reach the network. Behind an interface so tests
// can set it.
class OnlineWatch {
public:
    virtual ~OnlineWatch() = default;
    virtual bool IsOnline() = 0;
};

// Online when an interface other than loopback is up with an address, or
// when the update server is itself on this machine (a loopback address).
class InterfaceOnlineWatch : public OnlineWatch {
public:
    explicit InterfaceOnlineWatch(QString updateServerUrl) : url_(std::move(updateServerUrl)) {}
    bool IsOnline() override;

private:
    QString url_;
};

bool IsLoopbackUrl(const QString &url);

// How often the online state is looked at while the program runs. A cable
// plugged in or a network that comes back shows within two seconds, as long
// as the start-up waits for it; a look reads the interface list only, which
// costs microseconds.
constexpr int kOnlinePollMs = 2000;

// A timer on the calling thread that runs `look` every `intervalMs`; null
// when the thread has no event loop to run it (a worker, or no application).
std::unique_ptr<QTimer> StartOnlinePoll(int intervalMs, std::function<void()> look);
