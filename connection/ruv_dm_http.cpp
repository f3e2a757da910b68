/*
 * Carries out the module's requests and turns client work events into the shared progress state.
 * GetFile runs attempts in a loop: each empties the target, fetches with a size cap and unpacks
 * gzip replies in place. A graceful close is tried again at once until the third one; other
 * failures ask the user whether to retry. The reason for a final failure is kept per URL for
 * RequestFailure. The work events update Percent and the speed and time-left status, honour
 * StopRequested, and clear the transfer-trouble text, which shares the status mutex.
 */
#include "connection/gzip_stream.h"
#include "connection/range_download.h"
#include "connection/ruv_dm.h"
#include "environment/number_texts.h"
#include "environment/own_texts.h"
#include "environment/shown_words.h"
#include "environment/translation.h"
#include "platform/ansi_codepage.h"
#include "platform/clock.h"
#include "platform/debug_trace.h"

#include <QBuffer>
#include <QUrl>

#include <cmath>

namespace {

constexpr int kGetTimeoutMs = 60000;
constexpr int kPostTimeoutMs = 30000;
// The third graceful close stops the silent retries and goes on like any other failure.
constexpr int kMaxGracefulCloses = 3;
// This is the download dialog's Retry answer; any other answer ends the loop.
constexpr int kRetry = 4;
// The user texts of a transfer that is tried again.
constexpr int kTextServerUnreachable = 155;
constexpr int kTextServerRefused = 156;
// The user text of a transfer that has not had its first bytes yet.
constexpr int kTextWaitingForServer = 162;

bool IsGzipUrl(const QString &url)
{
    return QUrl(url).path().endsWith(QStringLiteral(".gz"), Qt::CaseInsensitive);
}

// A file may come packed, and gzip makes data that does not shrink a little
// longer: its header and trailer, a few bytes per block, and a name.
int64_t LongestReply(int64_t expectedSize)
{
    // For example, an expected 1,048,576 bytes allows 1,048,576 + 4,096 + 4,096 = 1,056,768.
    // Without an expected size, the cap passed on is -1.
    return expectedSize > 0 ? expectedSize + expectedSize / 256 + 4096 : -1;
}

// Why a GET gave nothing, in the words of the program log and the window.
QString FailureText(const QString &failure, int responseCode, int gracefulCloses)
{
    // A reason given by the client wins. Next comes an HTTP status of 300 or more, then a graceful
    // close, and otherwise no answer at all.
    if (!failure.isEmpty())
        return failure;
    if (responseCode >= 300)
        return EnglishText(EOwnText::ServerAnsweredHttp).arg(responseCode);
    if (gracefulCloses > 0)
        return EnglishText(EOwnText::ServerClosed);
    return EnglishText(EOwnText::NoAnswer);
}

} // namespace

bool TRuvDM::GetFile(const QString &url, QIODevice *target, HttpClient *client, bool silent, int64_t expectedSize)
{
    // These three refusals record no failure for the URL and leave the failed ranges untaken.
    if (url.isEmpty() || !target || Terminating())
        return false;
    // The ranges asked for the same file before this plain request.
    const TFailedRangeLines failedRanges = TakeFailedRanges();
    // Nothing was asked of anyone, so there is nothing to retry, and a
    // dialog would name an address no server ever saw.
    if (!HttpClient::IsAllowedUrl(url)) {
        const QString refused = EnglishText(EOwnText::NotHttpAddress);
        Log(QStringLiteral("Refused address '%1': %2").arg(url, refused));
        RecordRequestFailure(url, refused);
        return false;
    }
    // An explicit client wins; otherwise the calling thread's client is used, which is a worker's
    // own while it is bound.
    HttpClient &http = client ? *client : HTTP();
    http.readTimeoutMs = kGetTimeoutMs;
    // This is cleared so that a stop from an earlier transfer does not end this one; HTTPWork sets
    // it again on a new stop.
    Aborted = false;
    bool success = false;
    // The dialog's text in the log's words, and as the dialog shows it.
    QString message;
    QString shown;
    int attempt = 1;
    int gracefulCloses = 0;
    QString lastFailure;
    // Without translations no dialog text is built, and the loop never asks the user.
    if (TLUM) {
        message = UserText(8).replace(QStringLiteral("%s"), url);
        shown = message + failedRanges.shown;
        message += failedRanges.logged;
    }
    for (;;) {
        // Each attempt starts from an empty target, so a retried reply is not appended to the
        // bytes of a failed one.
        TruncateDevice(*target);
        HttpResponse response = http.Get(url, *target, LongestReply(expectedSize));
        bool closedGracefully = false;
        QString failure;
        if (response.ok()) {
            // A completed request counts only with a 2xx status. The gzip and length checks below
            // may still overturn that.
            success = response.responseCode >= 200 && response.responseCode <= 299;
            // The reply is unpacked when the server marks the body as gzip and sent bytes, or when
            // the URL path ends in .gz whatever the header says. Success then rests on unpacking
            // more than zero bytes alone.
            const bool gzipped = target->size() > 0
                              && response.contentEncoding.compare(QLatin1String("gzip"), Qt::CaseInsensitive) == 0;
            if (gzipped || IsGzipUrl(url)) {
                const int unpacked = GunzipStream(*target, expectedSize);
                success = unpacked > 0;
                if (unpacked <= 0)
                    failure = EnglishText(EOwnText::ReplyNotUnpacked);
            } else if (expectedSize > 0 && target->size() > expectedSize) {
                success = false;
                failure = EnglishText(EOwnText::ReplyTooLong).arg(expectedSize);
            }
        } else if (response.failure == HttpFailure::GracefulClose) {
            closedGracefully = true;
            ++gracefulCloses;
            DebugTrace("class_dm", __LINE__, QStringLiteral("ResponseCode: %1").arg(response.responseCode));
            DebugTrace("class_dm", __LINE__, QStringLiteral("EIdConnClosedGracefully"));
        } else if (response.failure == HttpFailure::SocketError) {
            DebugTrace("class_dm", __LINE__, QStringLiteral("ResponseCode: %1").arg(response.responseCode));
            DebugTrace("class_dm", __LINE__, QStringLiteral("Socket error"));
            DebugTrace("class_dm", __LINE__, response.message);
            // A socket error ends the call at once, with no dialog and no retry, and its message
            // is recorded as the reason.
            RecordRequestFailure(url, response.message);
            return false;
        } else {
            success = false;
            failure = response.message;
        }
        if (!failure.isEmpty())
            lastFailure = failure;
        // Silent requests keep the last reason but add nothing to the dialog text. The attempt
        // number counts only failures written into that text.
        if (!failure.isEmpty() && !silent) {
            const auto line = [&](const QString &why) {
                return QStringLiteral("\nException #%1: '%2', HTTP->ResponseCode: '%3'")
                    .arg(QString::number(attempt), why, QString::number(http.ResponseCode()));
            };
            message += line(failure);
            shown += line(ShownReason(failure));
            ++attempt;
        }
        // For example, closes on the first and second tries are retried at once. The third, with
        // gracefulCloses at 3, goes on to the dialog.
        if (closedGracefully && gracefulCloses < kMaxGracefulCloses)
            continue;
        if (silent || success || !TLUM)
            break;
        if (Aborted)
            break; // a stop asked by the user is no download error
        // The whole text so far is logged and saved after each answer.
        const int choice = AskDownloadError(shown, UserText(0));
        Log(message);
        SaveLog();
        if (choice != kRetry) {
            // Any answer but Retry clears the transfer trouble, so the status no longer says the
            // transfer is being tried again.
            ForgetTransferTrouble();
            break;
        }
    }
    // The target is rewound for the caller, whether or not the fetch succeeded.
    target->seek(0);
    // The status code is checked again because the gzip path decides success by unpacking alone. A
    // stop by the user also fails the fetch.
    const bool fetched = success && http.ResponseCode() < 300 && !Aborted;
    if (!fetched)
        RecordRequestFailure(url, FailureText(lastFailure, http.ResponseCode(), gracefulCloses));
    return fetched;
}

QString TRuvDM::RequestFailure(const QString &url) const
{
    std::lock_guard lock(failureMutex_);
    const auto found = requestFailures_.find(url);
    return found == requestFailures_.end() ? QString() : found->second;
}

void TRuvDM::RecordRequestFailure(const QString &url, const QString &failure)
{
    // The failure is passed to NoteTransferFailure before the map lock is taken. The map keeps
    // only the latest reason per URL.
    NoteTransferFailure(url, failure);
    std::lock_guard lock(failureMutex_);
    requestFailures_[url] = failure;
}

int TRuvDM::GunzipStream(QIODevice &stream, int64_t maxSize)
{
    // A stop already made returns -1, which GetFile treats like unpacking nothing.
    if (Aborted)
        return -1;
    // Kind 2 marks unpacking for the window, and the events are pumped once before the long work.
    ProgressKind = 2;
    PumpMessages();
    // The unpacking looks at StopRequested while it runs, and maxSize passes the caller's cap on.
    const GunzipResult result = GunzipInPlace(stream, [this] { return StopRequested.load(); }, maxSize);
    if (!result.ok) {
        DebugTrace("class_dm", __LINE__, result.error);
        return 0;
    }
    // The count is clamped, so a result beyond the int range still reads as positive.
    return int(std::min<qint64>(result.bytes, INT32_MAX));
}

bool TRuvDM::PostForm(const QString &url, const QString &body)
{
    return PostForm(url, body, http_->proxy);
}

bool TRuvDM::PostForm(const QString &url, const QString &body, const ProxyParams &proxy)
{
    // When offline, this returns false without touching the network. online_ is atomic, so the
    // report thread can read it here.
    if (!IsOnline())
        return false;
    // A client of its own: the report thread posts while the module's client
    // may be busy on another thread. It sends the HTTP library's own headers,
    // not those the module's client sends for the program.
    HttpClient client;
    client.userAgent.clear();
    client.accept.clear();
    client.proxy = proxy;
    client.readTimeoutMs = kPostTimeoutMs;
    QByteArray reply;
    QBuffer buffer(&reply);
    buffer.open(QIODevice::WriteOnly);
    // The body is converted to the ANSI code page. The reply is taken into a local buffer and
    // dropped; only the request's outcome counts.
    return client.Post(url, platform::ToAnsi(body), "application/x-www-form-urlencoded", buffer).ok();
}

void TRuvDM::HTTPWorkBegin(int64_t workCountMax)
{
    ProgressKind = 1;
    Percent = 0;
    // A size beyond the int32 range is clamped, and a negative one becomes 0, which HTTPWork turns
    // into 0 percent.
    WorkTotal = int32_t(std::clamp<int64_t>(workCountMax, 0, INT32_MAX));
    PumpMessages();
    // This is the start of the speed measurement: the next HTTPWork measures from this tick and
    // from a count of 0.
    lastTick_ = platform::GetTickCount();
    lastWorkCount_ = 0;
    Aborted = false;
}

QString TRuvDM::ProgressStatus(double speed) const
{
    // These are the bytes of the whole job still to come: the total, less the bytes of finished
    // files and this transfer's count so far.
    const double remaining = JobBytesTotal.load() - double(JobBytesDone.load()) - double(lastWorkCount_);
    // For example, 600,000 bytes left at 2,000 bytes per second is 300 s, or 5 minutes, shown with
    // text 152. A result of 1 or less shows text 153 instead.
    const int minutes = int(std::trunc(std::max(0.0, remaining) / speed * (1.0 / 60)));
    const QString line1 = UserText(7).replace(QStringLiteral("%s"), FormatFileSize(int64_t(speed)));
    const QString line2 = minutes <= 1 ? UserText(153) : UserText(152).replace(QStringLiteral("%d"), QString::number(minutes));
    return line1 + QLatin1Char(' ') + line2;
}

void TRuvDM::SayTransferTrouble(const QString &trouble, bool unreachable)
{
    // Text 155 is used when no server answered and text 156 otherwise, with the shown problem put
    // in for its %s.
    const QString text = UserText(unreachable ? kTextServerUnreachable : kTextServerRefused)
                             .replace(QStringLiteral("%s"), ShownServerProblem(trouble));
    {
        std::lock_guard lock(statusMutex_);
        // Both are set under one lock, so ForgetTransferTrouble can tell whether the status still
        // shows this text.
        statusText_ = text;
        transferTrouble_ = text;
    }
    DebugTrace("class_dm", __LINE__, text);
}

void TRuvDM::SayWaitingFor(const QString &name)
{
    SetStatusText(UserText(kTextWaitingForServer).replace(QStringLiteral("%s"), name));
}

// Given up by the user: nothing is tried again, so the status stops saying so.
void TRuvDM::ForgetTransferTrouble()
{
    std::lock_guard lock(statusMutex_);
    // The status is cleared only when nothing newer has replaced the trouble text.
    if (statusText_ == transferTrouble_)
        statusText_.clear();
    transferTrouble_.clear();
}

QString TRuvDM::TransferTrouble() const
{
    std::lock_guard lock(statusMutex_);
    return transferTrouble_;
}

void TRuvDM::HTTPWork(int64_t workCount)
{
    ProgressKind = 1;
    const uint32_t now = platform::GetTickCount();
    // Seconds since the last event; the unsigned tick difference stays correct across a wrap.
    const float elapsed = float(now - lastTick_) * 0.001f;
    // Events that arrive within the same tick would divide by zero, so they leave the status as it
    // is.
    if (elapsed != 0.0f) {
        // For example, 30,000 new bytes in 0.25 s gives 120,000 bytes per second. A speed of 0 or
        // less keeps the previous status, trouble text included.
        const double speed = std::ceil(double(workCount - lastWorkCount_) / double(elapsed));
        if (speed > 0) {
            const QString text = ProgressStatus(speed);
            std::lock_guard lock(statusMutex_);
            statusText_ = text;
            transferTrouble_.clear();
        }
    }
    const int32_t total = WorkTotal;
    // For example, 512 of 2,048 bytes gives 25. A total of 0 gives 0.
    Percent = uint8_t(total != 0 ? std::clamp<int64_t>(workCount * 100 / total, 0, 100) : 0);
    PumpMessages();
    if (StopRequested) {
        Aborted = true;
        // A stop by the user marks the transfer as aborted and disconnects the calling thread's
        // client.
        HTTP().Disconnect();
    }
    // These are kept for the next event's speed, whether or not the status changed.
    lastTick_ = now;
    lastWorkCount_ = workCount;
}

void TRuvDM::HTTPWorkEnd()
{
    Percent = 100;
    PumpMessages();
}
