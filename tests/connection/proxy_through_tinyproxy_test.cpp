/*
 * Starts a real tinyproxy with basic authentication on a free loopback port and points the
 * module's proxy settings at it. One test fetches through it and uses the Via header to prove that
 * the request passed the proxy. The other starts without credentials and checks that the proxy
 * dialog hook is asked for them, and that declining it stops the request before it reaches the
 * server.
 */
#include "tests/connection/ruv_dm_fixture.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace conntest {

namespace {

// Binding to port 0 lets the kernel pick a free port, which getsockname reads back before the
// socket is closed.
int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A connect succeeds only once something listens on the port.
bool Accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

// A real proxy with basic authentication on the loopback interface.
class TinyProxyTest : public RuvDMFixture {
protected:
    void SetUp() override
    {
        RuvDMFixture::SetUp();
        ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/bin/tinyproxy"))) << "tools/bootstrap installs tinyproxy-bin";
        port_ = FreeLoopbackPort();
        const QString config = env_.FilePath(QStringLiteral("tinyproxy.conf"));
        testsupport::WriteFile(config, QStringLiteral("Port %1\nListen 127.0.0.1\nTimeout 30\nMaxClients 20\n"
                                                      "Allow 127.0.0.1\nBasicAuth anna s3cret\nLogLevel Critical\n")
                                           .arg(port_)
                                           .toLatin1());
        // -d keeps tinyproxy in the foreground, so QProcess tracks it and can kill it in TearDown.
        proxy_.start(QStringLiteral("/usr/bin/tinyproxy"), {QStringLiteral("-d"), QStringLiteral("-c"), config});
        ASSERT_TRUE(proxy_.waitForStarted(5000));
        // The process starts before it listens, so the port is polled up to 500 times at 10 ms,
        // about five seconds.
        for (int i = 0; i < 500 && !Accepts(port_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(Accepts(port_));
        server_.Serve("/index-test.php", testserver::Reply::Text("[update]\r\n"));
    }
    void TearDown() override
    {
        proxy_.kill();
        proxy_.waitForFinished(5000);
        RuvDMFixture::TearDown();
    }
    void UseProxy(const QString &password)
    {
        dm_->Proxy() = {QStringLiteral("127.0.0.1"), port_, true, QStringLiteral("anna"), password};
    }
    int port_ = 0;
    QProcess proxy_;
};

} // namespace

TEST_F(TinyProxyTest, RequestGoesThroughTheProxyWithBasicAuthentication)
{
    UseProxy(QStringLiteral("s3cret"));
    EXPECT_TRUE(Fetch(Url("index-test.php")));
    EXPECT_EQ(body_, QByteArray("[update]\r\n"));
    const auto requests = server_.RequestsTo("/index-test.php");
    ASSERT_EQ(requests.size(), 1u);
    // Only a request that passed through tinyproxy carries tinyproxy in its Via header.
    EXPECT_NE(requests[0].Header("Via").value_or("").find("tinyproxy"), std::string::npos);
}

TEST_F(TinyProxyTest, AProxyAskingForCredentialsOpensTheProxyDialog)
{
    dm_->Proxy() = {QStringLiteral("127.0.0.1"), port_, false, {}, {}};
    int asked = 0;
    dm_->Hooks().showProxyDialog = [&](ProxyParams &proxy) {
        ++asked;
        proxy.basicAuthentication = true;
        proxy.username = QStringLiteral("anna");
        proxy.password = QStringLiteral("s3cret");
        return true;
    };
    EXPECT_TRUE(Fetch(Url("index-test.php")));
    // The proxy's refusal leads to exactly one call of the dialog hook, whose credentials then let
    // the fetch succeed.
    EXPECT_EQ(asked, 1);

    dm_->Hooks().showProxyDialog = [](ProxyParams &) { return false; };
    dm_->Proxy() = {QStringLiteral("127.0.0.1"), port_, false, {}, {}};
    server_.ClearRequests();
    EXPECT_FALSE(Fetch(Url("index-test.php"), true));
    // With the dialog declined, the proxy forwards nothing, so the cleared server log stays empty.
    EXPECT_TRUE(server_.RequestsTo("/index-test.php").empty());
}

} // namespace conntest
