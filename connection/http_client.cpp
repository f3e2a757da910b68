#include "connection/http_client.h"

#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace {

constexpr int kMaxProxyAuthorizations = 3;

void GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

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
    int status = -1;
    QString statusLine;
    QString contentEncoding;
    int64_t received = 0;
    bool begun = false;
    bool writeFailed = false;
    QByteArray url, userAgent, accept, contentType, proxy, proxyUser, proxyPassword;
    curl_slist *headers = nullptr;
    ~Transfer() { curl_slist_free_all(headers); }
};

HttpClient::HttpClient()
{
    GlobalInit();
    curl_ = curl_easy_init();
    ApplyFixedSettings();
}

HttpClient::~HttpClient()
{
    curl_easy_cleanup(Handle(curl_));
}

bool HttpClient::IsAllowedUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

HttpResponse HttpClient::Get(const QString &url, QIODevice &target)
{
    return Perform(url, target, nullptr, {});
}

HttpResponse HttpClient::Post(const QString &url, const QByteArray &body, const QByteArray &contentType, QIODevice &target)
{
    return Perform(url, target, &body, contentType);
}

HttpResponse HttpClient::Perform(const QString &url, QIODevice &target, const QByteArray *postBody, const QByteArray &contentType)
{
    if (!IsAllowedUrl(url)) {
        responseCode_ = -1;
        return {HttpFailure::Other, -1, {}, QStringLiteral("Refused address '%1': only http and https are used").arg(url)};
    }
    disconnect_.store(false);
    for (int round = 0;; ++round) {
        const qint64 start = target.pos();
        HttpResponse response = PerformOnce(url, target, postBody, contentType);
        if (response.responseCode != 407 || round >= kMaxProxyAuthorizations || !onProxyAuthorization
            || !onProxyAuthorization())
            return response;
        target.seek(start);
    }
}

void HttpClient::ApplyFixedSettings()
{
    CURL *c = Handle(curl_);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // A kept-alive connection that the server closed would be retried by
    // libcurl on its own, hiding a graceful close that we count ourselves.
    curl_easy_setopt(c, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &HttpClient::OnHeader);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &HttpClient::OnBody);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &HttpClient::OnProgress);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 102400L);
}

// Options that change from one request to the next are all set every time,
// so nothing of an earlier request carries over.
void HttpClient::ApplySettings(const QString &url, Transfer &t, const QByteArray *postBody, const QByteArray &contentType)
{
    CURL *c = Handle(curl_);
    t.url = url.toUtf8();
    t.userAgent = userAgent.toUtf8();
    t.accept = "Accept: " + accept.toUtf8();
    t.headers = curl_slist_append(t.headers, t.accept.constData());
    if (postBody && !contentType.isEmpty()) {
        t.contentType = "Content-Type: " + contentType;
        t.headers = curl_slist_append(t.headers, t.contentType.constData());
    }
    curl_easy_setopt(c, CURLOPT_URL, t.url.constData());
    curl_easy_setopt(c, CURLOPT_USERAGENT, t.userAgent.constData());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, t.headers);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(readTimeoutMs));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(std::max(1, readTimeoutMs / 1000)));
    // An empty proxy also keeps libcurl from picking one up from the environment.
    t.proxy = proxy.server.isEmpty() ? QByteArray("")
                                     : QStringLiteral("http://%1:%2").arg(proxy.server, QString::number(proxy.port)).toUtf8();
    curl_easy_setopt(c, CURLOPT_PROXY, t.proxy.constData());
    const bool authenticate = !proxy.server.isEmpty() && proxy.basicAuthentication;
    t.proxyUser = authenticate ? proxy.username.toUtf8() : QByteArray();
    t.proxyPassword = authenticate ? proxy.password.toUtf8() : QByteArray();
    curl_easy_setopt(c, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
    curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, authenticate ? t.proxyUser.constData() : nullptr);
    curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, authenticate ? t.proxyPassword.constData() : nullptr);
    if (postBody) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
    } else {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
}

HttpResponse HttpClient::PerformOnce(const QString &url, QIODevice &target, const QByteArray *postBody, const QByteArray &contentType)
{
    Transfer t;
    t.client = this;
    t.target = &target;
    ApplySettings(url, t, postBody, contentType);
    const CURLcode code = curl_easy_perform(Handle(curl_));
    long status = -1;
    if (curl_easy_getinfo(Handle(curl_), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK || status == 0)
        status = -1;
    responseCode_ = int(status);
    if (t.begun && onWorkEnd)
        onWorkEnd();

    HttpResponse response;
    response.responseCode = responseCode_;
    response.contentEncoding = t.contentEncoding;
    if (t.writeFailed) {
        response.failure = HttpFailure::Other;
        response.message = QStringLiteral("Cannot write the reply: ") + target.errorString();
    } else if (code != CURLE_OK) {
        response.failure = disconnect_.load() ? HttpFailure::Other : Classify(code);
        response.message = disconnect_.load() ? QStringLiteral("Disconnected.") : QString::fromUtf8(curl_easy_strerror(code));
    } else if (status >= 400 || status < 0) {
        response.failure = HttpFailure::Other;
        response.message = t.statusLine.isEmpty() ? QStringLiteral("HTTP status %1").arg(status) : t.statusLine;
    }
    return response;
}

size_t HttpClient::OnHeader(char *data, size_t size, size_t count, void *user)
{
    auto &t = *static_cast<Transfer *>(user);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        // Every reply of a redirect chain starts afresh.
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
        curl_easy_getinfo(Handle(client.curl_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (client.onWorkBegin)
            client.onWorkBegin(length > 0 ? int64_t(length) : 0);
    }
    if (t.target->write(data, qint64(bytes)) != qint64(bytes)) {
        t.writeFailed = true;
        return 0;
    }
    t.received += int64_t(bytes);
    if (client.onWork)
        client.onWork(t.received);
    return client.disconnect_.load() ? 0 : bytes;
}

int HttpClient::OnProgress(void *user, int64_t, int64_t, int64_t, int64_t)
{
    auto &t = *static_cast<Transfer *>(user);
    if (t.client->onPoll)
        t.client->onPoll();
    return t.client->disconnect_.load() ? 1 : 0;
}
