#pragma once

#include "tests/server/fault.h"
#include "tests/server/range_store.h"
#include "tests/server/recorded_request.h"
#include "tests/server/reply.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testserver {

// An HTTP server on 127.0.0.1 (never any other address) standing in for the
// update server, the statistics server and the download host at once.
//
// A request is answered by the first of:
//   1. a handler registered for its exact path (Handle, Serve);
//   2. the range-download scripts, "/update7/download.php" and
//      "/download.php", over Store() (see range_scripts.h);
//   3. the fixture folder (SetFixtureRoot; naming in fixture_folder.h:
//      "<root>/<path>@<query>", then "<root>/<path>", each also as a packed
//      "<file>.gz" sent with "Content-Encoding: gzip");
//   4. 404.
// Every request is recorded (method, target, path, query, headers, body)
// before it is answered, and may be made to fail (Fail). A fault of the plan
// replaces the reply before the handler runs, except a reset, which needs the
// reply's body; a handler's own Reply::fault applies when the plan has none.
//
// Everything can be changed while the server runs; handlers run on the
// server's worker threads, several at once.
//
// From the first Start on, the process ignores SIGPIPE: the HTTP library
// writes to sockets without MSG_NOSIGNAL, and a client that hangs up during a
// reply must not end the test.
class TestServer {
public:
    using Handler = std::function<Reply(const RecordedRequest &)>;
    // Told of every request once it is answered: the status sent, or 0 when
    // the connection was closed without a reply.
    using Observer = std::function<void(const RecordedRequest &, int status)>;

    TestServer();
    ~TestServer();
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    // Listens on 127.0.0.1:port; port 0 takes a free one. False when the port
    // cannot be had or the server already runs.
    bool Start(int port = 0);
    // Ends waiting delays, closes the listener and waits for the workers.
    void Stop();
    bool IsRunning() const;
    int Port() const;
    // "http://127.0.0.1:<port>/", and that followed by `relative` (a leading
    // "/" of it dropped).
    std::string BaseUrl() const;
    std::string Url(std::string_view relative) const;

    // The fixture folder; also where the range scripts look for files that
    // are not in the store's memory.
    void SetFixtureRoot(std::filesystem::path root);
    // Packs every fixture reply (not ".gz" files, which go out as they are)
    // and sends it with "Content-Encoding: gzip".
    void SetGzipFixtures(bool on);
    // `path` is the decoded path, exactly ("/update7-general.php").
    void Handle(std::string path, Handler handler);
    void Serve(std::string path, Reply reply);
    // Returns once no request is inside the removed handler any more, so the
    // caller may let go of what it refers to; never call it from a handler.
    void RemoveHandler(const std::string &path);
    RangeStore &Store();

    // The fault hits the `first`-th request (from 1) that `match` matches and
    // the `count` - 1 matching requests after it; count 0: all from `first` on.
    void Fail(RequestMatch match, Fault fault, int first = 1, int count = 1);
    void ClearFaults();

    // Connections accepted since the start (or the last ClearConnectionCount).
    // A connection is kept for up to kKeepAliveRequests requests, and closed
    // after kKeepAliveSeconds without one.
    static constexpr std::size_t kKeepAliveRequests = 1000;
    static constexpr int kKeepAliveSeconds = 5;
    std::size_t ConnectionCount() const;
    void ClearConnectionCount();

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> RequestsTo(std::string_view path) const;
    std::size_t RequestCount() const;
    // Waits until at least `count` requests are recorded; false on time-out.
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;
    void ClearRequests();
    // On by default; off, requests are numbered but not kept.
    void SetRecording(bool on);
    void SetObserver(Observer observer);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace testserver
