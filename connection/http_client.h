#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

// The proxy parameters the user edits and the registry keeps.
struct ProxyParams {
    QString server;
    int port = 0;
    bool basicAuthentication = false;
    QString username;
    QString password;
};

// The three ways a request can fail, as the callers tell them apart: the
// server closed the connection without (a whole) reply, which is worth an
// immediate repeat; a socket error, after which another host may be tried;
// and everything else (error status, time-out, refused scheme, ...).
enum class HttpFailure { None, GracefulClose, SocketError, Other };

struct HttpResponse {
    HttpFailure failure = HttpFailure::None;
    int responseCode = -1;      // -1 when no status line arrived
    QString contentEncoding;    // the reply's Content-Encoding header
    QString message;            // what went wrong, for traces and dialogs
    bool ok() const { return failure == HttpFailure::None; }
};

struct CurlFunctions;

// One blocking HTTP client over a libcurl easy handle. Replies are streamed to
// the caller's device as they arrive and never decoded here: gzip is unpacked
// by the caller, which caps what it may grow to. Only http and https are
// spoken, also across redirects, and certificates are checked.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient &) = delete;
    HttpClient &operator=(const HttpClient &) = delete;

    // Empty: the header libcurl sends by itself (none for the user agent).
    QString userAgent = QStringLiteral("Quillon7");
    QString accept = QStringLiteral("text/html, */*");
    int readTimeoutMs = 60000;   // no byte for this long ends the request
    ProxyParams proxy;
    // Off, every request has a connection of its own, closed after the reply.
    // On, a request takes the connection the previous one left open and keeps
    // its own open for the next; a kept connection that dies before the reply
    // fails the request like a fresh one would, instead of being retried by
    // libcurl behind the caller's back.
    bool reuseConnections = false;
    // Work events and polls come at most this often, so a fast transfer does
    // not spend its time repainting.
    int eventIntervalMs = 50;

    // Work events: begin with the announced size (0 when unknown), then the
    // byte count so far after the first block and then after a block at most
    // every eventIntervalMs, a last time with the final count when the
    // transfer ends, then end. They run on the thread that runs the request.
    std::function<void(int64_t max)> onWorkBegin;
    std::function<void(int64_t count)> onWork;
    std::function<void()> onWorkEnd;
    // Called while the transfer waits for data, so the caller can keep its
    // window alive; not within eventIntervalMs of another event.
    std::function<void()> onPoll;
    // A proxy asked for credentials: answer true after updating `proxy` to
    // send the request again, false to let it fail.
    std::function<bool()> onProxyAuthorization;

    // A reply body longer than `maxBody` bytes (when not negative) fails the
    // request once it goes past that, or at once when its announced length does.
    HttpResponse Get(const QString &url, QIODevice &target, int64_t maxBody = -1);
    HttpResponse Post(const QString &url, const QByteArray &body, const QByteArray &contentType, QIODevice &target);

    // Closes the connections kept for reuse. A process that forks a child
    // which talks to the same server calls it first: a socket both share
    // would hand one the reply to the other's request.
    void CloseConnections();

    // Cuts the running transfer at its next block; callable from any thread.
    void Disconnect() { disconnect_.store(true); }
    int ResponseCode() const { return responseCode_; }

    static bool IsAllowedUrl(const QString &url);

private:
    struct Transfer;
    struct Request {
        QString url;
        const QByteArray *postBody = nullptr;
        QByteArray contentType;
        int64_t maxBody = -1;
    };
    HttpResponse Perform(const Request &request, QIODevice &target);
    HttpResponse PerformOnce(const Request &request, QIODevice &target);
    HttpResponse Outcome(const Transfer &transfer, int code);
    void ApplyFixedSettings();
    void ApplySettings(const Request &request, Transfer &transfer);
    bool EventDue(Transfer &transfer, bool first);
    static size_t OnHeader(char *data, size_t size, size_t count, void *user);
    static size_t OnBody(char *data, size_t size, size_t count, void *user);
    static int OnProgress(void *user, int64_t dlTotal, int64_t dlNow, int64_t ulTotal, int64_t ulNow);
    static int OnRequest(void *user, char *remoteIp, char *localIp, int remotePort, int localPort);

    bool OpenHandle(QString &error);

    const CurlFunctions *api_ = nullptr;
    void *curl_ = nullptr;
    int responseCode_ = -1;
    std::atomic<bool> disconnect_ {false};
};
