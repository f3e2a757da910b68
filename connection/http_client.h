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

    QString userAgent = QStringLiteral("Quillon7");
    QString accept = QStringLiteral("text/html, */*");
    int readTimeoutMs = 60000;   // no byte for this long ends the request
    ProxyParams proxy;

    // Work events: begin with the announced size (0 when unknown), then the
    // byte count so far after every block, then end. They run on the thread
    // that runs the request.
    std::function<void(int64_t max)> onWorkBegin;
    std::function<void(int64_t count)> onWork;
    std::function<void()> onWorkEnd;
    // Called while the transfer waits for data, so the caller can keep its
    // window alive.
    std::function<void()> onPoll;
    // A proxy asked for credentials: answer true after updating `proxy` to
    // send the request again, false to let it fail.
    std::function<bool()> onProxyAuthorization;

    HttpResponse Get(const QString &url, QIODevice &target);
    HttpResponse Post(const QString &url, const QByteArray &body, const QByteArray &contentType, QIODevice &target);

    // Cuts the running transfer at its next block; callable from any thread.
    void Disconnect() { disconnect_.store(true); }
    int ResponseCode() const { return responseCode_; }

    static bool IsAllowedUrl(const QString &url);

private:
    struct Transfer;
    HttpResponse Perform(const QString &url, QIODevice &target, const QByteArray *postBody, const QByteArray &contentType);
    HttpResponse PerformOnce(const QString &url, QIODevice &target, const QByteArray *postBody, const QByteArray &contentType);
    void ApplyFixedSettings();
    void ApplySettings(const QString &url, Transfer &transfer, const QByteArray *postBody, const QByteArray &contentType);
    static size_t OnHeader(char *data, size_t size, size_t count, void *user);
    static size_t OnBody(char *data, size_t size, size_t count, void *user);
    static int OnProgress(void *user, int64_t dlTotal, int64_t dlNow, int64_t ulTotal, int64_t ulNow);

    void *curl_ = nullptr;
    int responseCode_ = -1;
    std::atomic<bool> disconnect_ {false};
};
