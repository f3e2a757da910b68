/*
 * Implements TestServer over the cpp-httplib server: a catch-all route per method sends every
 * request to Impl::Answer. Answer records the request, consults the fault plan, resolves a reply
 * from handlers, range scripts or fixtures, tells the observer, and then sends the reply or hangs
 * up. Configuration lives in Impl under `mutex` and is copied out under the lock before use, so
 * handlers and observers run without it held. Start binds and launches a listener thread; Stop
 * sets `stopping`, wakes fault delays blocked in Wait, stops the library and joins the listener. A
 * counting task queue tallies accepted connections.
 */
#include "tests/server/test_server.h"

#include "tests/server/connection_control.h"
#include "tests/server/fault_plan.h"
#include "tests/server/fixture_folder.h"
#include "tests/server/range_scripts.h"
#include "tests/server/reply_sender.h"
#include "tests/server/request_log.h"

#include <httplib.h>

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace testserver {

namespace {

constexpr const char *kLoopback = "127.0.0.1";
constexpr std::size_t kWorkers = 16;
// 64 << 20 is 67,108,864 bytes, the largest request body the library is told to accept.
constexpr std::size_t kMaxRequestBody = std::size_t{64} << 20;

void IgnoreBrokenPipes()
{
    static std::once_flag once;
    // call_once installs the handler once per process, however many servers start, even
    // concurrently.
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// The library's default also sets SO_REUSEPORT, which would let a second
// server share a fixed port with the first one unnoticed.
void ReuseAddressOnly(int socket)
{
    const int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

RecordedRequest Record(const httplib::Request &request)
{
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.target = request.target;
    recorded.path = request.path;
    // The query is cut from the raw target, not from the library's parsed parameters, so it stays
    // percent-encoded.
    recorded.query = std::string(QueryOf(request.target));
    for (const auto &[name, value] : request.headers)
        recorded.headers.emplace_back(name, value);
    recorded.body = request.body;
    return recorded;
}

// Should never happen: the connection being served is always found.
Reply SocketNotFound()
{
    return Reply::Error(500, "Test server: the connection's socket was not found");
}

bool NeedsReply(const std::optional<Fault> &fault)
{
    // Faults that close or reset without a reply, or that only set a status, make resolving
    // pointless; a reset in the body still needs the resolved reply to cut off partway.
    return !fault || fault->action == Fault::Action::kNone || fault->action == Fault::Action::kResetInBody;
}

// The library hands every accepted connection to its task queue: counting
// there counts connections before any of their requests is answered.
class CountingQueue : public httplib::TaskQueue {
public:
    CountingQueue(std::size_t workers, std::atomic<std::size_t> &count) : pool_(workers), count_(count) {}
    void enqueue(std::function<void()> fn) override
    {
        // Counted at enqueue, before any worker takes the connection, so busy workers do not delay
        // the count.
        ++count_;
        pool_.enqueue(std::move(fn));
    }
    void shutdown() override { pool_.shutdown(); }

private:
    httplib::ThreadPool pool_;
    std::atomic<std::size_t> &count_;
};

} // namespace

struct TestServer::Impl {
    // Configuration, guarded by `mutex`.
    mutable std::mutex mutex;
    // A handler and how many requests are inside it right now, so that
    // removing it can wait for them: a test's handler often refers to the
    // test's own locals.
    struct HandlerEntry {
        Handler handler;
        // Guarded by `mutex`; RemoveHandler waits on handler_left until this drops to 0.
        int running = 0;
    };
    std::map<std::string, std::shared_ptr<HandlerEntry>, std::less<>> handlers;
    // Notified each time a request leaves a handler.
    std::condition_variable handler_left;
    std::optional<FixtureFolder> fixtures;
    bool gzip_fixtures = false;
    bool recording = true;
    // Held by shared_ptr so Tell can copy it out under the lock and call it unlocked while
    // SetObserver swaps in another.
    std::shared_ptr<const Observer> observer;

    RangeStore store;
    FaultPlan faults;
    RequestLog log;
    // Atomic so the task queue can bump it without taking `mutex`.
    std::atomic<std::size_t> connections{0};

    // Running state.
    std::unique_ptr<httplib::Server> http;
    std::thread listener;
    int port = 0;
    std::mutex stop_mutex;
    std::condition_variable stop_signal;
    // Guarded by stop_mutex: Stop sets it, Start clears it and Wait reads it.
    bool stopping = false;

    void Answer(const httplib::Request &request, httplib::Response &response);
    RecordedRequest Keep(RecordedRequest recorded);
    // Closes or resets the connection without a reply.
    void HangUp(const httplib::Request &request, httplib::Response &response, const RecordedRequest &recorded,
                bool reset = false);
    Reply Resolve(const RecordedRequest &request);
    std::optional<Reply> FromFixtures(const RecordedRequest &request);
    bool Wait(std::chrono::milliseconds delay);
    void Tell(const RecordedRequest &request, int status);
};

void TestServer::Impl::Answer(const httplib::Request &request, httplib::Response &response)
{
    // Recording comes first, so a request that later faults or hangs up is still numbered and
    // logged.
    const RecordedRequest recorded = Keep(Record(request));
    std::optional<Fault> fault = faults.Next(recorded);
    // A Stop during the fault's delay drops the connection instead of answering.
    if (fault && !Wait(fault->delay))
        return HangUp(request, response, recorded);
    // When the planned fault discards the reply, no handler runs for it.
    Reply reply = NeedsReply(fault) ? Resolve(recorded) : Reply();
    // A Reply::fault from a handler or fixture applies only when the plan had none; its delay is
    // waited out after resolving.
    if (!fault && reply.fault) {
        fault = reply.fault;
        if (!Wait(fault->delay))
            return HangUp(request, response, recorded);
    }
    const Fault::Action action = fault ? fault->action : Fault::Action::kNone;
    if (action == Fault::Action::kCloseWithoutReply || action == Fault::Action::kResetWithoutReply)
        return HangUp(request, response, recorded, action == Fault::Action::kResetWithoutReply);
    if (action == Fault::Action::kStatus)
        reply = Reply::Error(fault->status);
    std::optional<ResetPoint> reset;
    if (action == Fault::Action::kResetInBody) {
        // Cutting the body short needs the raw socket, found from the connection's local and
        // remote ports.
        const int socket = FindConnectionSocket(request.local_port, request.remote_port);
        if (socket < 0)
            reply = SocketNotFound();
        else
            reset = ResetPoint{socket, fault->reset_after};
    }
    // The observer hears the status before any byte is sent, so a client holding its reply can
    // count on the observer having run.
    Tell(recorded, reply.status);
    SendReply(response, std::move(reply), reset);
}

RecordedRequest TestServer::Impl::Keep(RecordedRequest recorded)
{
    bool keep = false;
    {
        std::lock_guard lock(mutex);
        keep = recording;
    }
    // NumberOnly still takes a sequence number, so numbering stays continuous while recording is
    // off.
    recorded.sequence = keep ? log.Add(recorded) : log.NumberOnly();
    return recorded;
}

void TestServer::Impl::HangUp(const httplib::Request &request, httplib::Response &response,
                              const RecordedRequest &recorded, bool reset)
{
    // The observer hears of it first, as it does of every reply before the
    // client can see it.
    const int socket = FindConnectionSocket(request.local_port, request.remote_port);
    // With the socket found, the observer hears 0 and the connection is dropped; without it a 500
    // is sent so the client still gets an answer.
    if (socket >= 0) {
        Tell(recorded, 0);
        DropConnection(socket, reset);
        return;
    }
    Tell(recorded, 500);
    SendReply(response, SocketNotFound());
}

Reply TestServer::Impl::Resolve(const RecordedRequest &request)
{
    std::shared_ptr<HandlerEntry> entry;
    {
        std::lock_guard lock(mutex);
        if (const auto it = handlers.find(request.path); it != handlers.end()) {
            entry = it->second;
            // Counted while still under the lock, so RemoveHandler cannot see zero between the
            // lookup and the call.
            ++entry->running;
        }
    }
    // Leaves the handler however its call ends.
    const std::unique_ptr<HandlerEntry, std::function<void(HandlerEntry *)>> inside(
        entry.get(), [this](HandlerEntry *left) {
            std::lock_guard lock(mutex);
            --left->running;
            handler_left.notify_all();
        });
    // An exception from a handler, script or fixture becomes a 500 naming the error instead of
    // escaping into the library's worker.
    try {
        // A registered handler's reply is final, even a 404; scripts and fixtures are not tried
        // after it.
        if (entry)
            return entry->handler(request);
        if (auto reply = ServeRangeScript(store, request))
            return std::move(*reply);
        if (auto reply = FromFixtures(request))
            return std::move(*reply);
    } catch (const std::exception &error) {
        return Reply::Error(500, std::string("Test server: ") + error.what());
    }
    // Reached only when no handler, range script or fixture produced a reply.
    return Reply::Error(404, "Not found");
}

std::optional<Reply> TestServer::Impl::FromFixtures(const RecordedRequest &request)
{
    std::optional<FixtureFolder> folder;
    bool pack = false;
    {
        std::lock_guard lock(mutex);
        // The folder is copied out under the lock, so a concurrent SetFixtureRoot cannot change it
        // mid-lookup.
        folder = fixtures;
        pack = gzip_fixtures;
    }
    if (!folder)
        return std::nullopt;
    auto reply = folder->Find(request.path, request.query);
    // A reply already read from a ".gz" file goes out as it is; only unpacked fixture replies get
    // gzip set when packing is on.
    const bool packed = reply && reply->file && reply->file->path.extension() == ".gz";
    if (reply && pack && !packed)
        reply->gzip = true;
    return reply;
}

bool TestServer::Impl::Wait(std::chrono::milliseconds delay)
{
    std::unique_lock lock(stop_mutex);
    // wait_for returns the predicate's value, so this is false once stopping is set and true after
    // the full delay; a zero delay returns at once.
    return !stop_signal.wait_for(lock, delay, [&] { return stopping; });
}

void TestServer::Impl::Tell(const RecordedRequest &request, int status)
{
    std::shared_ptr<const Observer> told;
    {
        std::lock_guard lock(mutex);
        told = observer;
    }
    if (told)
        (*told)(request, status);
}

TestServer::TestServer() : impl_(std::make_unique<Impl>()) {}

TestServer::~TestServer()
{
    // Stopping here joins the listener before Impl is destroyed, since the listener and the route
    // lambdas use Impl.
    Stop();
}

bool TestServer::Start(int port)
{
    // A second Start while running fails instead of replacing the live server.
    if (impl_->http)
        return false;
    IgnoreBrokenPipes();
    auto http = std::make_unique<httplib::Server>();
    // The library calls this factory for its task queue, which counts into Impl's counter.
    http->new_task_queue = [impl = impl_.get()] { return new CountingQueue(kWorkers, impl->connections); };
    http->set_keep_alive_max_count(kKeepAliveRequests);
    http->set_keep_alive_timeout(kKeepAliveSeconds);
    http->set_socket_options(ReuseAddressOnly);
    http->set_payload_max_length(kMaxRequestBody);
    // Captures the Impl pointer, which outlives the library server because the destructor stops it
    // first.
    const auto answer = [impl = impl_.get()](const httplib::Request &request, httplib::Response &response) {
        impl->Answer(request, response);
    };
    const std::string any = ".*";
    // Each listed method routes every path through the pattern ".*" to Answer, so Resolve decides
    // what answers, not the library.
    http->Get(any, answer).Post(any, answer).Put(any, answer).Patch(any, answer).Delete(any, answer).Options(any, answer);
    // Port 0 takes the port bind_to_any_port reports; a fixed port yields itself, or -1 if binding
    // fails. Either failure comes out as bound <= 0.
    const int bound = port == 0 ? http->bind_to_any_port(kLoopback) : (http->bind_to_port(kLoopback, port) ? port : -1);
    if (bound <= 0)
        return false;
    {
        std::lock_guard lock(impl_->stop_mutex);
        // Cleared so fault delays wait again after an earlier Stop.
        impl_->stopping = false;
    }
    impl_->port = bound;
    impl_->http = std::move(http);
    impl_->listener = std::thread([server = impl_->http.get()] { server->listen_after_bind(); });
    // The library's stop() does nothing until its loop runs; a Stop() right
    // after Start() would otherwise wait for ever.
    for (int waited = 0; !impl_->http->is_running() && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The wait above is capped at 5000 one-millisecond sleeps, about five seconds; Start reports
    // success even if the loop never reported running.
    return true;
}

void TestServer::Stop()
{
    if (!impl_->http)
        return;
    {
        std::lock_guard lock(impl_->stop_mutex);
        impl_->stopping = true;
    }
    // Wakes fault delays before stopping the library, so workers blocked in Wait hang up instead
    // of holding up the join.
    impl_->stop_signal.notify_all();
    impl_->http->stop();
    impl_->listener.join();
    impl_->http.reset();
    // A port of 0 is what Port and BaseUrl report once stopped.
    impl_->port = 0;
}

bool TestServer::IsRunning() const
{
    return impl_->http != nullptr;
}

int TestServer::Port() const
{
    return impl_->port;
}

std::string TestServer::BaseUrl() const
{
    return std::string("http://") + kLoopback + ":" + std::to_string(impl_->port) + "/";
}

std::string TestServer::Url(std::string_view relative) const
{
    // Drops one leading slash only, so "/a.php" and "a.php" give the same URL.
    if (relative.starts_with('/'))
        relative.remove_prefix(1);
    return BaseUrl() + std::string(relative);
}

void TestServer::SetFixtureRoot(std::filesystem::path root)
{
    // The range store gets the root outside `mutex`; only the fixture folder is set under that
    // lock.
    impl_->store.SetDiskRoot(root);
    std::lock_guard lock(impl_->mutex);
    impl_->fixtures.emplace(std::move(root));
}

void TestServer::SetGzipFixtures(bool on)
{
    std::lock_guard lock(impl_->mutex);
    impl_->gzip_fixtures = on;
}

void TestServer::Handle(std::string path, Handler handler)
{
    std::lock_guard lock(impl_->mutex);
    // A fresh entry each time, so requests already inside a replaced handler keep counting on the
    // old entry.
    impl_->handlers[std::move(path)] = std::make_shared<Impl::HandlerEntry>(Impl::HandlerEntry {std::move(handler)});
}

void TestServer::Serve(std::string path, Reply reply)
{
    // The handler returns a copy of the stored reply, so every request gets the same reply.
    Handle(std::move(path), [reply = std::move(reply)](const RecordedRequest &) { return reply; });
}

void TestServer::RemoveHandler(const std::string &path)
{
    std::unique_lock lock(impl_->mutex);
    const auto it = impl_->handlers.find(path);
    if (it == impl_->handlers.end())
        return;
    const std::shared_ptr<Impl::HandlerEntry> entry = it->second;
    // Erased before waiting so no new request can enter; the wait releases `mutex` while blocked
    // so departing requests can decrement `running`.
    impl_->handlers.erase(it);
    impl_->handler_left.wait(lock, [&] { return entry->running == 0; });
}

RangeStore &TestServer::Store()
{
    return impl_->store;
}

void TestServer::Fail(RequestMatch match, Fault fault, int first, int count)
{
    impl_->faults.Add(std::move(match), fault, first, count);
}

void TestServer::ClearFaults()
{
    impl_->faults.Clear();
}

std::size_t TestServer::ConnectionCount() const
{
    return impl_->connections.load();
}

void TestServer::ClearConnectionCount()
{
    // Resets only the tally; connections already open stay open and are not counted again.
    impl_->connections.store(0);
}

std::vector<RecordedRequest> TestServer::Requests() const
{
    return impl_->log.All();
}

std::vector<RecordedRequest> TestServer::RequestsTo(std::string_view path) const
{
    return impl_->log.To(path);
}

std::size_t TestServer::RequestCount() const
{
    return impl_->log.Size();
}

bool TestServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    return impl_->log.WaitFor(count, timeout);
}

void TestServer::ClearRequests()
{
    impl_->log.Clear();
}

void TestServer::SetRecording(bool on)
{
    std::lock_guard lock(impl_->mutex);
    impl_->recording = on;
}

void TestServer::SetObserver(Observer observer)
{
    std::lock_guard lock(impl_->mutex);
    // An empty function clears the observer instead of storing an empty callable for Tell to
    // invoke.
    impl_->observer = observer ? std::make_shared<const Observer>(std::move(observer)) : nullptr;
}

} // namespace testserver
