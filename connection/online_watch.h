#pragma once

#include <QString>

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
