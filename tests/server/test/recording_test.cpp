/*
 * Exercises the request log of the fixture's running TestServer through real HTTP fetches. The
 * tests check that each request keeps its method, target, path, query, headers and body, with
 * decoded query and form lookups. They check that filtering by path, clearing and pausing
 * recording work while sequence numbers keep counting, and that concurrent clients are all
 * recorded. They also check that WaitForRequests wakes for a request sent from another thread, and
 * that the observer hears each status, with 0 for a hang-up.
 */
#include "tests/server/test/server_test_fixture.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

namespace testserver {
namespace {

using TestServerRecording = ServerTest;

TEST_F(TestServerRecording, KeepsMethodTargetHeadersAndBody)
{
    FetchOptions get;
    get.headers = {"User-Agent: Quillon test", "X-Custom: one"};
    // The relative path gains a leading slash in the recorded target; "%20" stays encoded in
    // target and query and becomes a space only through QueryParam.
    Get("update7-test.php?q=Lumio%203&lang=1", get);

    FetchOptions post;
    post.method = "POST";
    // "%26" decodes to "&" inside the value instead of splitting the pair, and "+" decodes to a
    // space, giving "3 4" below.
    post.body = "ucid=ABC&&names[0]=Lumio%26Co&dates[0]=2024-01-02&counts[0]=3+4";
    post.headers = {"Content-Type: application/x-www-form-urlencoded"};
    Get("update6/saveUsage.php", post);

    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const RecordedRequest &first = requests[0];
    EXPECT_EQ(first.sequence, 1u);
    EXPECT_EQ(first.method, "GET");
    EXPECT_EQ(first.target, "/update7-test.php?q=Lumio%203&lang=1");
    EXPECT_EQ(first.path, "/update7-test.php");
    EXPECT_EQ(first.query, "q=Lumio%203&lang=1");
    EXPECT_EQ(first.QueryParam("q"), "Lumio 3");
    EXPECT_EQ(first.QueryParam("lang"), "1");
    // A name absent from the query yields a value that tests false rather than an empty string.
    EXPECT_FALSE(first.QueryParam("missing"));
    // Header lookups ignore the case of the name, as both the lower-case and upper-case spellings
    // here show.
    EXPECT_EQ(first.Header("user-agent"), "Quillon test");
    EXPECT_EQ(first.Header("X-CUSTOM"), "one");
    EXPECT_TRUE(first.body.empty());

    const RecordedRequest &second = requests[1];
    EXPECT_EQ(second.sequence, 2u);
    EXPECT_EQ(second.method, "POST");
    EXPECT_EQ(second.path, "/update6/saveUsage.php");
    // The raw body is kept undecoded, exactly as sent.
    EXPECT_EQ(second.body, *post.body);
    EXPECT_EQ(second.FormParam("ucid"), "ABC");
    EXPECT_EQ(second.FormParam("names[0]"), "Lumio&Co");
    EXPECT_EQ(second.FormParam("counts[0]"), "3 4");
    EXPECT_EQ(second.Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(TestServerRecording, FiltersClearsAndStopsRecording)
{
    Get("a.php");
    Get("b.php");
    // The target differs but the path is still "/a.php", so RequestsTo counts this one too; it
    // matches on path, not target.
    Get("a.php?x");
    EXPECT_EQ(server_.RequestCount(), 3u);
    const auto to_a = server_.RequestsTo("/a.php");
    ASSERT_EQ(to_a.size(), 2u);
    // Results keep arrival order, so the third request is the second one to "/a.php", with query
    // "x".
    EXPECT_EQ(to_a[1].query, "x");

    server_.ClearRequests();
    EXPECT_EQ(server_.RequestCount(), 0u);
    server_.SetRecording(false);
    Get("a.php");
    // With recording off the request is still answered but nothing is kept.
    EXPECT_EQ(server_.RequestCount(), 0u);
    server_.SetRecording(true);
    Get("a.php");
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // Requests 1 to 3 were numbered before clearing and request 4 while recording was off, so
    // clearing does not reset the counter either.
    EXPECT_EQ(requests[0].sequence, 5u); // numbering goes on while not kept
}

TEST_F(TestServerRecording, ConcurrentRequestsAreAllRecorded)
{
    constexpr int kThreads = 8;
    std::vector<std::thread> clients;
    for (int i = 0; i < kThreads; ++i)
        clients.emplace_back([this, i] { Get("update7-test.php?q=" + std::to_string(i)); });
    for (std::thread &client : clients)
        client.join();
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(kThreads));
    std::set<std::string> queries;
    for (const RecordedRequest &request : requests)
        queries.insert(request.query);
    EXPECT_EQ(queries.size(), static_cast<std::size_t>(kThreads));
}

TEST_F(TestServerRecording, WaitForRequestsSeesARequestFromAnotherThread)
{
    // Nothing has been sent yet, so this gives up after 20 ms and returns false.
    EXPECT_FALSE(server_.WaitForRequests(1, std::chrono::milliseconds(20)));
    std::thread client([this] { Get("update6/saveUsage.php"); });
    EXPECT_TRUE(server_.WaitForRequests(1, std::chrono::seconds(10)));
    client.join();
}

TEST_F(TestServerRecording, ObserverHearsTheStatus)
{
    std::mutex mutex;
    std::vector<int> statuses;
    // The observer runs on the server's worker threads, hence the mutex around the vector.
    server_.SetObserver([&](const RecordedRequest &, int status) {
        std::lock_guard lock(mutex);
        statuses.push_back(status);
    });
    WriteFixture("here.php", "x");
    Get("here.php");
    Get("gone.php");
    // A planned fault that closes the connection without a reply, which the observer hears as
    // status 0.
    server_.Fail("/closed.php", Fault::CloseWithoutReply());
    Get("closed.php");
    std::lock_guard lock(mutex);
    // The server tells the observer before it sends a reply or drops the connection, so by the
    // time each Get returns its status is already recorded, in request order.
    EXPECT_EQ(statuses, (std::vector<int>{200, 404, 0}));
}

} // namespace
} // namespace testserver
