#include "tests/tiledb/firebird_test_support.h"

#include "tiledb/baza.h"
#include "tiledb/dm_fugi.h"

#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using testsupport::TileSchema;

namespace {

// A listener on 127.0.0.1 that counts the connections it is offered and
// drops each at once, so a client that does reach it fails instead of
// waiting for an answer.
class CountingListener {
public:
    CountingListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fd_, 8) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            throw std::runtime_error("no listener on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~CountingListener()
    {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }

    int Port() const { return port_; }
    int Connections() const { return connections_; }

private:
    void Serve()
    {
        while (!stop_) {
            pollfd wait{fd_, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0)
                continue;
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                ++connections_;
                ::close(client);
            }
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

} // namespace

// A local path the client library would read as a server's database never
// reaches that server, in any of the places a local path is opened.
TEST_F(FirebirdTest, LocalPathsThatNameAServerAreRefusedWithoutAConnection)
{
    CountingListener listener;
    const QString trace = DatabasePath(QStringLiteral("trace.txt"));
    testsupport::ScopedEnv traceTo("QUILLON_TRACE", QFile::encodeName(trace));
    const QString file = DatabasePath(QStringLiteral("tiles.fdb"));
    testsupport::CreateTileDatabase(file, TileSchema::Current);
    const QString hostPath = QStringLiteral("127.0.0.1/%1:%2").arg(listener.Port()).arg(file);

    try {
        Engine(0)->OpenDB(hostPath);
        ADD_FAILURE() << "a local path naming a server was opened";
    } catch (const EDatabaseError &error) {
        EXPECT_TRUE(error.Message().contains(hostPath)) << error.Message().toStdString();
    }

    TdmFugi grout(hostPath, TFirebirdSettings::Defaults(), [] { return 0; });
    EXPECT_THROW(grout.OpenDB(), EDatabaseError);

    // The update's remote base, named without "fdb://", is a local path too.
    TBaza base(Engines(0));
    base.Path = file;
    base.DbUri = hostPath;
    EXPECT_THROW(base.UpdateFromRemote(), EDBUpdateRemoteException);
    EXPECT_TRUE(base.Opened);

    EXPECT_EQ(listener.Connections(), 0);
    QFile log(trace);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("would be read as a server's database"));
}
