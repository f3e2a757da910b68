/*
 * Arms faults on the server with Fail, keyed by a path or a RequestMatch, and checks what a
 * libcurl client then sees. As used here, Fail's last two arguments give the first matching
 * request to fail and how many fail, 0 meaning every one after. Faults tried are a replaced
 * status, a close without reply, a reset part-way through the body and a delay, plus a fault a
 * handler puts on its own Reply.
 */
#include "tests/server/test/server_test_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace testserver {
namespace {

using namespace std::chrono_literals;

class TestServerFaults : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // 100000 bytes, so a reset at 30000 and the half-body default of 50000 give distinct
        // sizes.
        WriteFixture("file.bin", body_);
        WriteFixture("other.bin", "other");
    }

    const std::string body_ = PatternBytes(100000);
};

TEST_F(TestServerFaults, StatusReplacesTheReply)
{
    server_.Fail("/file.bin", Fault::Status(503));
    const Fetched failed = Get("file.bin");
    EXPECT_EQ(failed.code, CURLE_OK);
    EXPECT_EQ(failed.status, 503);
    EXPECT_EQ(Get("file.bin").body, body_); // one request only by default
}

TEST_F(TestServerFaults, CloseWithoutReplyTwiceThenAnswer)
{
    // Fails the first and second request to /file.bin; the request to other.bin in between does
    // not count toward this rule.
    server_.Fail("/file.bin", Fault::CloseWithoutReply(), 1, 2);
    EXPECT_EQ(Get("file.bin").code, CURLE_GOT_NOTHING);
    EXPECT_EQ(Get("other.bin").body, "other");
    EXPECT_EQ(Get("file.bin").code, CURLE_GOT_NOTHING);
    const Fetched third = Get("file.bin");
    EXPECT_EQ(third.code, CURLE_OK);
    EXPECT_EQ(third.body, body_);
    EXPECT_EQ(server_.RequestsTo("/file.bin").size(), 3u); // failed requests are recorded too
}

TEST_F(TestServerFaults, NthOccurrenceAndEveryOneAfter)
{
    // The second matching request and every later one fail until ClearFaults.
    server_.Fail("/file.bin", Fault::Status(404), 2, 0);
    EXPECT_EQ(Get("file.bin").status, 200);
    EXPECT_EQ(Get("file.bin").status, 404);
    EXPECT_EQ(Get("file.bin").status, 404);
    server_.ClearFaults();
    EXPECT_EQ(Get("file.bin").status, 200);
}

TEST_F(TestServerFaults, ResetInTheMiddleOfTheBody)
{
    server_.Fail("/file.bin", Fault::ResetInBody(30000));
    const Fetched reset = Get("file.bin");
    EXPECT_EQ(reset.code, CURLE_RECV_ERROR);
    // The status and the full Content-Length arrive because the reset comes after the headers and
    // 30000 body bytes.
    EXPECT_EQ(reset.status, 200);
    EXPECT_EQ(reset.Header("Content-Length"), "100000");
    EXPECT_EQ(reset.body, body_.substr(0, 30000));
    EXPECT_EQ(Get("file.bin").body, body_); // the server goes on serving
}

TEST_F(TestServerFaults, ResetDefaultsToHalfAndNeverSendsTheWholeBody)
{
    server_.Fail("/file.bin", Fault::ResetInBody());
    // With no count the reset comes after half the body: 100000 / 2 = 50000 bytes.
    EXPECT_EQ(Get("file.bin").body.size(), 50000u);
    server_.Fail("/other.bin", Fault::ResetInBody(1000));
    const Fetched other = Get("other.bin");
    EXPECT_EQ(other.code, CURLE_RECV_ERROR);
    // 1000 is past the 5-byte body, and a reset point never lets the whole body out, so the client
    // gets 4 bytes.
    EXPECT_EQ(other.body, "othe");
}

TEST_F(TestServerFaults, DelayThenReply)
{
    server_.Fail("/file.bin", Fault::Delay(300ms));
    const Fetched slow = Get("file.bin");
    EXPECT_EQ(slow.body, body_);
    EXPECT_GE(slow.elapsed, 300ms);

    server_.Fail("/other.bin", Fault::Delay(2s));
    FetchOptions impatient;
    impatient.timeout = 200ms;
    // The 200 ms client time-out expires long before the 2 s delay ends.
    EXPECT_EQ(Get("other.bin", impatient).code, CURLE_OPERATION_TIMEDOUT);
}

TEST_F(TestServerFaults, DelayedStatus)
{
    // After puts a wait in front of the status fault, so elapsed is at least 200 ms.
    server_.Fail("/file.bin", Fault::Status(500).After(200ms));
    const Fetched fetched = Get("file.bin");
    EXPECT_EQ(fetched.status, 500);
    EXPECT_GE(fetched.elapsed, 200ms);
}

TEST_F(TestServerFaults, MatchesByQueryParamsAndMethod)
{
    // Query matches the whole query text, so "a=1&b=2" misses it; Param matches one parameter
    // among others, even beside a bare "12345".
    server_.Fail(RequestMatch("/file.bin").Query("a=1"), Fault::Status(501), 1, 0);
    server_.Fail(RequestMatch("/file.bin").Param("range", "5-10"), Fault::Status(502), 1, 0);
    server_.Fail(RequestMatch("/file.bin").Method("POST"), Fault::Status(503), 1, 0);
    EXPECT_EQ(Get("file.bin?a=1").status, 501);
    EXPECT_EQ(Get("file.bin?a=1&b=2").status, 200);
    EXPECT_EQ(Get("file.bin?x=y&range=5-10&12345").status, 502);
    EXPECT_EQ(Get("file.bin?range=5-11").status, 200);
    EXPECT_EQ(PostEmptyForm(server_.Url("file.bin")).status, 503);
    EXPECT_EQ(Get("file.bin").status, 200);
}

TEST_F(TestServerFaults, FirstMatchingRuleWinsButEveryRuleCounts)
{
    server_.Fail("/file.bin", Fault::Status(501), 1, 1);
    // The first request matches both rules; the first rule answers 501 but the second still counts
    // it, so other.bin is its second match and gets 502. Both rules are then used up and the third
    // request gets 200.
    server_.Fail(RequestMatch(), Fault::Status(502), 2, 1); // any path, second request
    EXPECT_EQ(Get("file.bin").status, 501);
    EXPECT_EQ(Get("other.bin").status, 502);
    EXPECT_EQ(Get("file.bin").status, 200);
}

TEST_F(TestServerFaults, HandlerMayFailItsOwnReply)
{
    int calls = 0;
    server_.Handle("/script.php", [&calls](const RecordedRequest &) {
        Reply reply = Reply::Binary(std::string(1000, 'z'));
        // A fault carried on the Reply applies to that reply only, here the first call.
        if (++calls == 1)
            reply.fault = Fault::ResetInBody(10);
        return reply;
    });
    const Fetched first = Get("script.php");
    EXPECT_EQ(first.code, CURLE_RECV_ERROR);
    EXPECT_EQ(first.body, std::string(10, 'z'));
    EXPECT_EQ(Get("script.php").body.size(), 1000u);
}

TEST_F(TestServerFaults, ResetOfAnEmptyBodyEndsTheConnection)
{
    server_.Serve("/empty.php", Reply::Text(""));
    // An empty body is reset before the headers, so the client sees neither status nor body.
    server_.Fail("/empty.php", Fault::ResetInBody());
    const Fetched fetched = Get("empty.php");
    EXPECT_NE(fetched.code, CURLE_OK);
    EXPECT_TRUE(fetched.body.empty());
}

TEST_F(TestServerFaults, StopCutsAWaitingDelayShort)
{
    server_.Fail("/file.bin", Fault::Delay(30s));
    // Fetched on its own thread because the 30 s delay would block; WaitForRequests ensures the
    // server holds the request before Stop is called.
    std::thread client([this] { EXPECT_NE(Get("file.bin").code, CURLE_OK); });
    ASSERT_TRUE(server_.WaitForRequests(1, 10s));
    const auto start = std::chrono::steady_clock::now();
    server_.Stop();
    // Stop must end the wait well before the 30 s delay runs out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    client.join();
}

} // namespace
} // namespace testserver
