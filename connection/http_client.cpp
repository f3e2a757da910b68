#include "connection/http_client.h"

#include "connection/curl_functions.h"
#include "environment/own_texts.h"
#include "platform/clock.h"
#include "platform/close_on_exec.h"

#include <QUrl>

namespace {

constexpr int kMaxProxyAuthorizations = 3;

CURL *Handle(void *curl)
{
    return static_cast<CURL *>(curl);
}

HttpFailure Classify(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return HttpFailure::None;
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return HttpFailure::GracefulClose;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        return HttpFailure::SocketError;
    default:
        return HttpFailure::Other;
    }
}

} // namespace

struct HttpClient::Transfer {
    HttpClient *client = nullptr;
    QIODevice *target = nullptr;
    int64_t maxBody = -1;
    int status = -1;
    QString statusLine;
    QString contentEncoding;
    int64_t received = 0;
    int64_t reported = 0;       // the count the last work event gave
    bool workReported = false;
    uint32_t lastEvent = 0;     // tick of the last work event or poll
    bool begun = false;
    bool writeFailed = false;
    bool tooLong = false;
    bool requested = false;     // a request went out on this transfer
    bool answered = false;      // and a status line came back to it
    bool diedOnReuse = false;   // libcurl was about to send it again
    bool failedBeforeRetry = false;
    char error[CURL_ERROR_SIZE] = {};
    QByteArray url, userAgent, accept, contentType, proxy, proxyUser, proxyPassword;
    curl_slist *headers = nullptr;
    ~Transfer()
    {
        if (headers)
            client->api_->slist_free_all(headers);
    }

    // libcurl sends a request again on a fresh connection, unasked, when the
    // kept-alive one it was sent on ended before the reply began. That repeat
    // is refused, before it connects, so the caller sees the failure and the
    // server sees the request once; the error text libcurl noted tells a
    // reset from a close.
    bool RefuseRepeat()
    {
        if (!requested || answered)
            return false;
        diedOnReuse = true;
        failedBeforeRetry = error[0] != '\0';
        return true;
    }
};

HttpClient::HttpClient() = default;

HttpClient::~HttpClient()
{
    CloseConnections();
}

// The handle, and libcurl with it, comes with the first request.
bool HttpClient::OpenHandle(QString &error)
{
    if (curl_)
        return true;
    api_ = ProcessCurl().Functions();
    if (!api_) {
        error = ProcessCurl().Error();
        return false;
    }
    curl_ = api_->easy_init();
    if (!curl_) {
        error = EnglishText(EOwnText::NoCurlHandle);
        return false;
    }
    ApplyFixedSettings();
    return true;
}

void HttpClient::CloseConnections()
{
    if (curl_)
        api_->easy_cleanup(Handle(curl_));
    curl_ = nullptr;
}

bool HttpClient::IsAllowedUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

HttpResponse HttpClient::Get(const QString &url, QIODevice &target, int64_t maxBody)
{
    return Perform({url, nullptr, {}, maxBody}, target);
}

HttpResponse HttpClient::Post(const QString &url, const QByteArray &body, const QByteArray &contentType, QIODevice &target)
{
    return Perform({url, &body, contentType, -1}, target);
}

HttpResponse HttpClient::Perform(const Request &request, QIODevice &target)
{
    if (!IsAllowedUrl(request.url)) {
        responseCode_ = -1;
        return {HttpFailure::Other, -1, {}, EnglishText(EOwnText::RefusedAddress).arg(request.url)};
    }
    if (QString error; !OpenHandle(error)) {
        responseCode_ = -1;
        return {HttpFailure::Other, -1, {}, error};
    }
    disconnect_.store(false);
    for (int round = 0;; ++round) {
        const qint64 start = target.pos();
        HttpResponse response = PerformOnce(request, target);
        if (response.responseCode != 407 || round >= kMaxProxyAuthorizations || !onProxyAuthorization
            || !onProxyAuthorization())
            return response;
        target.seek(start);
    }
}

void HttpClient::ApplyFixedSettings()
{
    CURL *c = Handle(curl_);
    api_->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    api_->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api_->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    api_->easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    api_->easy_setopt(c, CURLOPT_COOKIEFILE, "");
    api_->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    api_->easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api_->easy_setopt(c, CURLOPT_HEADERFUNCTION, &HttpClient::OnHeader);
    api_->easy_setopt(c, CURLOPT_WRITEFUNCTION, &HttpClient::OnBody);
    api_->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &HttpClient::OnProgress);
    api_->easy_setopt(c, CURLOPT_PREREQFUNCTION, &HttpClient::OnRequest);
    const curl_sockopt_callback onSocket = [](void *user, curl_socket_t, curlsocktype) {
        return static_cast<Transfer *>(user)->RefuseRepeat() ? CURL_SOCKOPT_ERROR : CURL_SOCKOPT_OK;
    };
    api_->easy_setopt(c, CURLOPT_SOCKOPTFUNCTION, onSocket);
    api_->easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    api_->easy_setopt(c, CURLOPT_BUFFERSIZE, 102400L);
}

// Options that change from one request to the next are all set every time,
// so nothing of an earlier request carries over.
void HttpClient::ApplySettings(const Request &request, Transfer &t)
{
    CURL *c = Handle(curl_);
    t.url = request.url.toUtf8();
    t.userAgent = userAgent.toUtf8();
    if (!accept.isEmpty()) {
        t.accept = "Accept: " + accept.toUtf8();
        t.headers = api_->slist_append(t.headers, t.accept.constData());
    }
    if (request.postBody && !request.contentType.isEmpty()) {
        t.contentType = "Content-Type: " + request.contentType;
        t.headers = api_->slist_append(t.headers, t.contentType.constData());
    }
    api_->easy_setopt(c, CURLOPT_URL, t.url.constData());
    api_->easy_setopt(c, CURLOPT_USERAGENT, userAgent.isEmpty() ? nullptr : t.userAgent.constData());
    api_->easy_setopt(c, CURLOPT_HTTPHEADER, t.headers);
    api_->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(readTimeoutMs));
    api_->easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(std::max(1, readTimeoutMs / 1000)));
    api_->easy_setopt(c, CURLOPT_FRESH_CONNECT, reuseConnections ? 0L : 1L);
    api_->easy_setopt(c, CURLOPT_FORBID_REUSE, reuseConnections ? 0L : 1L);
    // An empty proxy also keeps libcurl from picking one up from the environment.
    t.proxy = proxy.server.isEmpty() ? QByteArray("")
                                     : QStringLiteral("http://%1:%2").arg(proxy.server, QString::number(proxy.port)).toUtf8();
    api_->easy_setopt(c, CURLOPT_PROXY, t.proxy.constData());
    const bool authenticate = !proxy.server.isEmpty() && proxy.basicAuthentication;
    t.proxyUser = authenticate ? proxy.username.toUtf8() : QByteArray();
    t.proxyPassword = authenticate ? proxy.password.toUtf8() : QByteArray();
    api_->easy_setopt(c, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
    api_->easy_setopt(c, CURLOPT_PROXYUSERNAME, authenticate ? t.proxyUser.constData() : nullptr);
    api_->easy_setopt(c, CURLOPT_PROXYPASSWORD, authenticate ? t.proxyPassword.constData() : nullptr);
    if (request.postBody) {
        api_->easy_setopt(c, CURLOPT_POST, 1L);
        api_->easy_setopt(c, CURLOPT_POSTFIELDS, request.postBody->constData());
        api_->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.postBody->size()));
    } else {
        api_->easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    api_->easy_setopt(c, CURLOPT_ERRORBUFFER, t.error);
    api_->easy_setopt(c, CURLOPT_HEADERDATA, &t);
    api_->easy_setopt(c, CURLOPT_WRITEDATA, &t);
    api_->easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    api_->easy_setopt(c, CURLOPT_PREREQDATA, &t);
    api_->easy_setopt(c, CURLOPT_SOCKOPTDATA, &t);
}

HttpResponse HttpClient::PerformOnce(const Request &request, QIODevice &target)
{
    Transfer t;
    t.client = this;
    t.target = &target;
    t.maxBody = request.maxBody;
    t.lastEvent = platform::GetTickCount();
    ApplySettings(request, t);
    // The handle's first transfer also makes the socket pair it wakes
    // itself with, without close-on-exec, and no option reaches that.
    const std::vector<int> inheritable = platform::InheritableDescriptors();
    const CURLcode code = api_->easy_perform(Handle(curl_));
    platform::CloseOnExecSince(inheritable);
    // The buffer lives no longer than this transfer.
    api_->easy_setopt(Handle(curl_), CURLOPT_ERRORBUFFER, nullptr);
    long status = -1;
    if (api_->easy_getinfo(Handle(curl_), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status == 0)
        status = -1;
    responseCode_ = int(status);
    if (t.begun && t.reported != t.received && onWork)
        onWork(t.received);
    if (t.begun && onWorkEnd)
        onWorkEnd();
    return Outcome(t, code);
}

HttpResponse HttpClient::Outcome(const Transfer &t, int curlCode)
{
    const auto code = CURLcode(curlCode);
    HttpResponse response;
    response.responseCode = responseCode_;
    response.contentEncoding = t.contentEncoding;
    if (t.writeFailed) {
        response.failure = HttpFailure::Other;
        response.message = EnglishText(EOwnText::CannotWriteReply).arg(t.target->errorString());
    } else if (t.tooLong) {
        response.failure = HttpFailure::Other;
        response.message = EnglishText(EOwnText::ReplyTooLong).arg(t.maxBody);
    } else if (t.diedOnReuse) {
        // What libcurl would have retried: the kept connection ended before
        // the reply, closed or reset, which the caller counts as such.
        response.failure = t.failedBeforeRetry ? HttpFailure::SocketError : HttpFailure::GracefulClose;
        response.message = t.failedBeforeRetry ? QString::fromUtf8(t.error)
                                               : EnglishText(EOwnText::ClosedWithoutReply);
    } else if (code != CURLE_OK) {
        response.failure = disconnect_.load() ? HttpFailure::Other : Classify(code);
        response.message = disconnect_.load() ? EnglishText(EOwnText::Disconnected)
                                              : QString::fromUtf8(api_->easy_strerror(code));
    } else if (responseCode_ >= 400 || responseCode_ < 0) {
        response.failure = HttpFailure::Other;
        response.message = t.statusLine.isEmpty() ? EnglishText(EOwnText::HttpStatus).arg(responseCode_) : t.statusLine;
    }
    return response;
}

// The first work event of a transfer is always due; others once the interval
// has passed since the last event or since the start.
bool HttpClient::EventDue(Transfer &t, bool first)
{
    const uint32_t now = platform::GetTickCount();
    if (!first && now - t.lastEvent < uint32_t(std::max(0, eventIntervalMs)))
        return false;
    t.lastEvent = now;
    return true;
}

size_t HttpClient::OnHeader(char *data, size_t size, size_t count, void *user)
{
    auto &t = *static_cast<Transfer *>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        // Every reply of a redirect chain starts afresh.
        t.answered = true;
        t.statusLine = QString::fromLatin1(line);
        t.status = line.split(' ').value(1).toInt();
        t.contentEncoding.clear();
    } else if (line.toLower().startsWith("content-encoding:")) {
        t.contentEncoding = QString::fromLatin1(line.mid(17).trimmed());
    }
    return size * count;
}

size_t HttpClient::OnBody(char *data, size_t size, size_t count, void *user)
{
    auto &t = *static_cast<Transfer *>(user);
    HttpClient &client = *t.client;
    const size_t bytes = size * count;
    // Error replies are reported, not stored as if they were the content.
    if (t.status >= 300 || t.status < 200)
        return bytes;
    if (!t.begun) {
        t.begun = true;
        curl_off_t length = -1;
        client.api_->easy_getinfo(Handle(client.curl_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (t.maxBody >= 0 && length > t.maxBody) {
            t.tooLong = true;
            return 0;
        }
        if (client.onWorkBegin)
            client.onWorkBegin(length > 0 ? int64_t(length) : 0);
    }
    if (t.maxBody >= 0 && t.received + int64_t(bytes) > t.maxBody) {
        t.tooLong = true;
        return 0;
    }
    if (t.target->write(data, qint64(bytes)) != qint64(bytes)) {
        t.writeFailed = true;
        return 0;
    }
    t.received += int64_t(bytes);
    if (client.onWork && client.EventDue(t, !t.workReported)) {
        t.workReported = true;
        t.reported = t.received;
        client.onWork(t.received);
    }
    return client.disconnect_.load() ? 0 : bytes;
}

int HttpClient::OnProgress(void *user, int64_t, int64_t, int64_t, int64_t)
{
    auto &t = *static_cast<Transfer *>(user);
    HttpClient &client = *t.client;
    if (client.onPoll && client.EventDue(t, false))
        client.onPoll();
    return client.disconnect_.load() ? 1 : 0;
}

// Called before every request of a transfer goes out, also before a repeat
// that found another kept connection.
int HttpClient::OnRequest(void *user, char *, char *, int, int)
{
    auto &t = *static_cast<Transfer *>(user);
    if (t.RefuseRepeat())
        return CURL_PREREQFUNC_ABORT;
    t.requested = true;
    t.answered = false;
    return CURL_PREREQFUNC_OK;
}
