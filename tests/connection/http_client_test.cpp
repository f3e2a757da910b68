/*
 * Exercises HttpClient against a local TestServer. It covers GET and POST replies streamed into a
 * QIODevice, work and poll callbacks, how failures are sorted into HttpFailure kinds, scheme
 * checks across redirects, limits on body size, reuse of connections, and close-on-exec of
 * libcurl's descriptors. The fixture starts the server before each test, and its Get clears body_
 * before writing the reply into it, so checks see only the last reply. The server records requests
 * and connections, which tests read and clear between cases.
 */
#include "connection/http_client.h"
#include "connection/curl_functions.h"
#include "platform/clock.h"
#include "tests/server/test_server.h"

#include <QBuffer>
#include <QDir>

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

using testserver::Fault;
using testserver::Reply;
using testserver::TestServer;

namespace {

class HttpClientTest : public ::testing::Test {
protected:
    // A server that fails to start ends the test before any request is made.
    void SetUp() override { ASSERT_TRUE(server_.Start()); }
    QString Url(const char *path) const { return QString::fromStdString(server_.Url(path)); }
    HttpResponse Get(const char *path, int64_t maxBody = -1)
    {
        body_.clear();
        QBuffer buffer(&body_);
        buffer.open(QIODevice::WriteOnly);
        // A maxBody of -1 sets no limit, as the size cases below show.
        return client_.Get(Url(path), buffer, maxBody);
    }
    TestServer server_;
    HttpClient client_;
    QByteArray body_;
};

} // namespace

// The window opens libcurl on a thread of its own; a request that comes
// before it is ready waits for it rather than binding it a second time.
TEST_F(HttpClientTest, ARequestWhileTheLibraryOpensElsewhereWaitsForIt)
{
    server_.Serve("/first.php", Reply::Binary("ready"));
    // Loads the library on another thread while Get runs on this one, so both reach it at the same
    // time; the request must still succeed.
    std::thread loader([] { ProcessCurl().Functions(); });
    const HttpResponse response = Get("/first.php");
    loader.join();
    EXPECT_TRUE(response.ok()) << response.message.toStdString();
    EXPECT_EQ(body_, "ready");
}

TEST_F(HttpClientTest, GetStreamsTheBodyWithWorkEvents)
{
    const std::string payload(300000, 'x');
    server_.Serve("/big.bin", Reply::Binary(payload));
    int64_t announced = -1, last = 0;
    int steps = 0, ends = 0;
    // onWorkBegin gets the announced length, onWork gets the running byte count, which must only
    // grow, and onWorkEnd fires once per transfer.
    client_.onWorkBegin = [&](int64_t max) { announced = max; };
    client_.onWork = [&](int64_t count) {
        EXPECT_GT(count, last);
        last = count;
        ++steps;
    };
    client_.onWorkEnd = [&] { ++ends; };
    const HttpResponse response = Get("big.bin");
    EXPECT_TRUE(response.ok()) << response.message.toStdString();
    EXPECT_EQ(response.responseCode, 200);
    EXPECT_EQ(body_.size(), 300000);
    EXPECT_EQ(announced, 300000);
    EXPECT_EQ(last, 300000);
    EXPECT_GE(steps, 1);
    EXPECT_EQ(ends, 1);
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("User-Agent"), "Quillon7");
    EXPECT_EQ(requests[0].Header("Accept"), "text/html, */*");
    EXPECT_FALSE(requests[0].Header("Accept-Encoding").has_value());
}

TEST_F(HttpClientTest, GzipIsReportedNotDecoded)
{
    Reply reply = Reply::Text("[info]\n");
    reply.gzip = true;
    server_.Serve("/list.php", reply);
    const HttpResponse response = Get("list.php");
    EXPECT_TRUE(response.ok());
    EXPECT_EQ(response.contentEncoding, QStringLiteral("gzip"));
    // The body holds the bytes exactly as sent; the encoding is only reported through
    // contentEncoding.
    EXPECT_TRUE(body_.startsWith("\x1f\x8b"));
}

struct FailureCase {
    const char *name;
    Fault fault;
    HttpFailure expected;
};

TEST_F(HttpClientTest, FailuresFallIntoThreeKinds)
{
    server_.Serve("/f.php", Reply::Binary(std::string(100000, 'y')));
    // A read time-out of one second makes the four-second silence below fail as Other instead of
    // waiting for the reply.
    client_.readTimeoutMs = 1000;
    const FailureCase cases[] = {
        {"close without reply", Fault::CloseWithoutReply(), HttpFailure::GracefulClose},
        {"reset without reply", Fault::ResetWithoutReply(), HttpFailure::SocketError},
        {"reset in body", Fault::ResetInBody(1000), HttpFailure::SocketError},
        {"status 404", Fault::Status(404), HttpFailure::Other},
        {"status 503", Fault::Status(503), HttpFailure::Other},
        {"silence past the time-out", Fault::Delay(std::chrono::milliseconds(4000)), HttpFailure::Other},
    };
    for (const FailureCase &c : cases) {
        server_.Fail("/f.php", c.fault);
        const HttpResponse response = Get("f.php");
        EXPECT_EQ(response.failure, c.expected) << c.name << ": " << response.message.toStdString();
        // Only a reset in the body may leave part of it written; every other failure writes
        // nothing.
        EXPECT_TRUE(body_.isEmpty() || c.expected == HttpFailure::SocketError) << c.name;
    }
    server_.Fail("/f.php", Fault::Status(404));
    // For a status failure the message is the status line, and ResponseCode still holds the code
    // after the call.
    EXPECT_EQ(Get("f.php").message, QStringLiteral("HTTP/1.1 404 Not Found"));
    EXPECT_EQ(client_.ResponseCode(), 404);
}

TEST_F(HttpClientTest, RefusedConnectionIsASocketError)
{
    const QString url = Url("x.php");
    // The URL is built while the server runs; stopping it afterwards makes the connection be
    // refused.
    server_.Stop();
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    const HttpResponse response = client_.Get(url, buffer);
    EXPECT_EQ(response.failure, HttpFailure::SocketError);
    // -1 means no response code was ever received.
    EXPECT_EQ(response.responseCode, -1);
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsAlsoAcrossRedirects)
{
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    // Schemes other than http and https, and text that is not a URL, fail as Other.
    for (const char *url : {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "not a url"})
        EXPECT_EQ(client_.Get(QString::fromLatin1(url), buffer).failure, HttpFailure::Other) << url;
    Reply redirect = Reply::Text("", 302);
    // A redirect to a file URL is refused as well, with nothing written, while a redirect to a
    // relative path on the same server is followed.
    redirect.headers.emplace_back("Location", "file:///etc/passwd");
    server_.Serve("/jump.php", redirect);
    EXPECT_EQ(Get("jump.php").failure, HttpFailure::Other);
    EXPECT_TRUE(body_.isEmpty());
    Reply good = Reply::Text("", 301);
    good.headers.emplace_back("Location", "/target.php");
    server_.Serve("/moved.php", good);
    server_.Serve("/target.php", Reply::Text("[ok]\n"));
    EXPECT_TRUE(Get("moved.php").ok());
    EXPECT_EQ(body_, QByteArray("[ok]\n"));
}

TEST_F(HttpClientTest, DisconnectCutsTheTransfer)
{
    server_.Serve("/big.bin", Reply::Binary(std::string(4 << 20, 'z')));
    // Calling Disconnect from the first work event stops the transfer, which fails as Other with
    // only part of the 4 MB written.
    client_.onWork = [&](int64_t) { client_.Disconnect(); };
    const HttpResponse response = Get("big.bin");
    EXPECT_EQ(response.failure, HttpFailure::Other);
    EXPECT_LT(body_.size(), 4 << 20);
}

TEST_F(HttpClientTest, PostSendsTheFormBody)
{
    server_.Serve("/update6/saveUsage.php", Reply::Text("OK"));
    QByteArray reply;
    QBuffer buffer(&reply);
    buffer.open(QIODevice::WriteOnly);
    // The form body goes out exactly as given, already encoded; the server decodes %26 back to &.
    const HttpResponse response = client_.Post(Url("update6/saveUsage.php"), "ucid=ab%26c&names[0]=x",
                                               "application/x-www-form-urlencoded", buffer);
    EXPECT_TRUE(response.ok());
    const auto requests = server_.RequestsTo("/update6/saveUsage.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "ucid=ab%26c&names[0]=x");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].FormParam("ucid"), "ab&c");
}

TEST_F(HttpClientTest, AReplyLongerThanAllowedFails)
{
    server_.Serve("/big.bin", Reply::Binary(std::string(4 << 20, 'b')));
    struct Case {
        int64_t maxBody;
        bool ok;
    };
    // Limits below 4 MB fail, while exactly 4 MB and -1 (no limit) pass.
    for (const Case c : {Case{1000, false}, Case{(4 << 20) - 1, false}, Case{4 << 20, true}, Case{-1, true}}) {
        const HttpResponse response = Get("big.bin", c.maxBody);
        EXPECT_EQ(response.ok(), c.ok) << c.maxBody;
        // The announced length is refused before a byte is stored.
        EXPECT_EQ(body_.size(), c.ok ? 4 << 20 : 0) << c.maxBody;
        EXPECT_EQ(response.message.contains(QStringLiteral("longer than")), !c.ok) << response.message.toStdString();
    }
}

// Requests that allow it share one connection, beyond the few requests a
// server keeps a connection for by default; the others have one each.
TEST_F(HttpClientTest, ConnectionsAreKeptOnlyWhenAsked)
{
    server_.Serve("/r.php", Reply::Binary(std::string(300000, 'r')));
    for (const bool reuse : {true, false}) {
        SCOPED_TRACE(reuse ? "kept" : "not kept");
        client_.reuseConnections = reuse;
        server_.ClearConnectionCount();
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(Get("r.php").ok());
        // With reuse all eight requests share one connection; without it each request opens its
        // own.
        EXPECT_EQ(server_.ConnectionCount(), reuse ? 1u : 8u);
    }
}

// libcurl would send a request again, unasked, when the connection it took
// over ends before the reply; the caller hears of it instead, and the server
// sees the request once.
TEST_F(HttpClientTest, AKeptConnectionThatEndsIsReportedNotRepeated)
{
    server_.Serve("/r.php", Reply::Text("[ok]\n"));
    client_.reuseConnections = true;
    const FailureCase cases[] = {
        {"closed", Fault::CloseWithoutReply(), HttpFailure::GracefulClose},
        {"reset", Fault::ResetWithoutReply(), HttpFailure::SocketError},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A first request opens the kept connection, and the fault then ends it before the reply.
        // The server must see only the one failed request, on no new connection, and the next
        // request succeeds on a fresh one.
        ASSERT_TRUE(Get("r.php").ok());
        server_.ClearRequests();
        const std::size_t connections = server_.ConnectionCount();
        server_.Fail("/r.php", c.fault);
        EXPECT_EQ(Get("r.php").failure, c.expected);
        EXPECT_EQ(server_.RequestCount(), 1u);
        EXPECT_EQ(server_.ConnectionCount(), connections);
        EXPECT_TRUE(Get("r.php").ok());
        EXPECT_EQ(server_.ConnectionCount(), connections + 1);
    }
}

// The process's descriptors a child started by exec would hold.
std::set<int> Inheritable()
{
    std::set<int> found;
    for (const QString &name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        // A descriptor for which F_GETFD fails is skipped; one with FD_CLOEXEC clear would pass to
        // a child across exec.
        const int flags = ::fcntl(name.toInt(), F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            found.insert(name.toInt());
    }
    return found;
}

// The descriptors of the connections to `port` (the client's side).
std::set<int> ConnectionsTo(int port)
{
    std::set<int> found;
    for (const QString &name : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        sockaddr_in peer {};
        socklen_t size = sizeof peer;
        // The server's accepted sockets have the client's port as peer, so only the client's side
        // matches; descriptors that are not sockets fail getpeername and are skipped.
        if (::getpeername(name.toInt(), reinterpret_cast<sockaddr *>(&peer), &size) == 0 && peer.sin_family == AF_INET
            && ntohs(peer.sin_port) == port)
            found.insert(name.toInt());
    }
    return found;
}

// A child the program starts holds none of libcurl's descriptors: its
// connection is close-on-exec while the transfer runs, and so is what the
// handle keeps after it.
TEST_F(HttpClientTest, LibcurlsDescriptorsAreCloseOnExec)
{
    server_.Serve("/r.php", Reply::Binary(std::string(300000, 'r')));
    client_.reuseConnections = true;
    const std::set<int> before = Inheritable();
    std::set<int> connections;
    std::set<int> inheritableDuring;
    // Sampled in each work event, while the connection is open in the middle of the transfer.
    client_.onWork = [&](int64_t) {
        connections = ConnectionsTo(server_.Port());
        inheritableDuring = Inheritable();
    };
    ASSERT_TRUE(Get("r.php").ok());
    ASSERT_FALSE(connections.empty());
    for (const int fd : connections)
        EXPECT_EQ(inheritableDuring.count(fd), 0u) << "connection " << fd;
    // After the transfer every inheritable descriptor must have existed before it, which includes
    // the connection the handle keeps for reuse.
    for (const int fd : Inheritable())
        EXPECT_EQ(before.count(fd), 1u) << "descriptor " << fd << " left inheritable by the transfer";
}

// With the clock standing still, a long transfer reports its first block and
// its end only, and never polls; without an interval every block counts.
TEST_F(HttpClientTest, WorkEventsAndPollsAreSpacedOut)
{
    server_.Serve("/big.bin", Reply::Binary(std::string(4 << 20, 'b')));
    // A tick source that always returns 1000 lets no time pass between blocks.
    platform::SetTickSourceForTests([] { return uint32_t(1000); });
    struct Case {
        int interval;
        bool spaced;
    };
    for (const Case c : {Case{50, true}, Case{0, false}}) {
        SCOPED_TRACE(c.interval);
        client_.eventIntervalMs = c.interval;
        int works = 0, polls = 0;
        int64_t last = 0;
        client_.onWork = [&](int64_t count) {
            ++works;
            last = count;
        };
        client_.onPoll = [&] { ++polls; };
        EXPECT_TRUE(Get("big.bin").ok());
        // The final count is the full 4 MB in both cases, even when the interval never passes.
        EXPECT_EQ(last, 4 << 20);
        if (c.spaced) {
            EXPECT_EQ(works, 2);
            EXPECT_EQ(polls, 0);
        } else {
            // An interval of 0 reports every block, so more than four events for 4 MB, and polls
            // happen as well.
            EXPECT_GT(works, 4);
            EXPECT_GT(polls, 0);
        }
    }
    // An empty function gives the clock back its usual source for later tests.
    platform::SetTickSourceForTests({});
}
