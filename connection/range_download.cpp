#include "connection/range_download.h"

#include "connection/range_sink.h"
#include "connection/remote_file.h"
#include "connection/ruv_dm.h"
#include "environment/own_texts.h"
#include "environment/shown_words.h"
#include "environment/url_table.h"
#include "platform/clock.h"

#include <QUrl>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>
#include <utility>

namespace {

constexpr int kRangeTimeoutMs = 60000;
constexpr int kServiceUnavailable = 503;
constexpr int kNotFound = 404;
constexpr int kGone = 410;

QString Encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value, "/"));
}

// A number from 0 to 32767 that keeps caches from answering a resumed
// request. The generator is seeded from the clock's seconds before each
// request, so requests within one second carry the same number.
int CacheBreaker()
{
    std::minstd_rand generator(uint32_t(platform::Now().toSecsSinceEpoch()));
    return std::uniform_int_distribution<int>(0, 32767)(generator);
}

struct FailedRange {
    QString address;
    QString file;
    QString answer;
    int times = 0;
};

// Kept per thread: the install worker's ranges and the plain request after
// them run on one thread, and another thread's requests are not theirs.
thread_local std::vector<FailedRange> failedRanges;
thread_local QString lastTransferFailure;

void NoteFailedRange(const QString &address, const QString &file, const QString &answer)
{
    for (FailedRange &range : failedRanges) {
        if (range.address == address && range.file == file && range.answer == answer) {
            ++range.times;
            return;
        }
    }
    failedRanges.push_back({address, file, answer, 1});
}

// What another file's ranges met, with no plain request after them to say
// it, is no longer news once the next file's ranges begin.
void ForgetOtherFilesRanges(const QString &file)
{
    std::erase_if(failedRanges, [&file](const FailedRange &range) { return range.file != file; });
}

} // namespace

TFailedRangeLines TakeFailedRanges()
{
    TFailedRangeLines lines;
    for (const FailedRange &range : std::exchange(failedRanges, {})) {
        const auto line = [&range](const QString &answer, const QString &times) {
            return QStringLiteral("\n'%1' (%2): '%3', %4").arg(range.address, range.file, answer, times.arg(range.times));
        };
        lines.logged += line(range.answer, EnglishText(EOwnText::TimesAnswered));
        lines.shown += line(ShownReason(range.answer), ShownText(EOwnText::TimesAnswered));
    }
    return lines;
}

QString TakeLastTransferFailure()
{
    return std::exchange(lastTransferFailure, {});
}

QString DownloadFailureText(const QString &name, const QString &why, bool stopped)
{
    QString said = why;
    if (said.isEmpty())
        said = EnglishText(stopped ? EOwnText::StoppedBeforeItCame : EOwnText::LogSaysWhy);
    return EnglishText(EOwnText::DownloadFailure).arg(name, said.simplified());
}

void NoteTransferFailure(const QString &address, const QString &answer)
{
    const QString shown = QUrl(address).adjusted(QUrl::RemoveUserInfo).toString();
    lastTransferFailure = EnglishText(EOwnText::AnswerFrom).arg(answer, shown.isEmpty() ? address : shown);
}

TRangeDownload::TRangeDownload(TRuvDM &dm, Request request) : dm_(dm), request_(std::move(request)) {}

bool TRangeDownload::IsFinalRange(int64_t offset) const
{
    // A program file's last full range still names its end; a database's
    // range that reaches the end is the final one.
    return request_.kind == Kind::ProgramFile ? offset + kDownloadRangeSize > request_.total
                                              : offset + kDownloadRangeSize >= request_.total;
}

QString TRangeDownload::RangeUrl(int64_t from, bool finalRange) const
{
    const QString to = finalRange ? QStringLiteral("0") : QString::number(from + kDownloadRangeSize);
    const QString range = QStringLiteral("range=%1-%2").arg(from).arg(to);
    const QString file = QStringLiteral("file=") + Encoded(request_.fileParam);
    QString url = fallback_ ? UrlServerDownload + QLatin1Char('?') + file + QLatin1Char('&') + range
                            : UrlHostDownload + QStringLiteral("?md5=") + Encoded(request_.md5) + QLatin1Char('&') + file
                                  + QLatin1Char('&') + range;
    if (request_.kind == Kind::ProgramFile && request_.resume == Resume::Exact)
        url += QLatin1Char('&') + QString::number(CacheBreaker());
    return url;
}

bool TRangeDownload::Run(int64_t offset)
{
    ForgetOtherFilesRanges(request_.fileParam);
    // Bytes already on disk would have to be read anyway: a resume is
    // checked by reading the file. A program file's ranges are its gzip copy,
    // whose digest nobody asks (its caller may follow them to unpack them).
    if (offset == 0 && request_.kind == Kind::Database && !request_.md5.isEmpty())
        md5_ = std::make_unique<TDownloadMd5>();
    int failures = 0;
    while (offset < request_.total) {
        if (dm_.OnProgress)
            dm_.OnProgress(0);
        if (dm_.StopRequested)
            return false;
        const int64_t before = offset;
        trouble_ = {};
        const Outcome outcome = FetchRange(offset);
        if (outcome != Outcome::Accepted && !trouble_.why.isEmpty())
            Say(trouble_);
        if (outcome == Outcome::GiveUp || dm_.StopRequested)
            return false;
        if (outcome == Outcome::Accepted || offset > before) {
            failures = 0;
            continue;
        }
        if (++failures >= RangeRetryPolicy().maxAttempts) {
            dm_.Log(QStringLiteral("Download of '%1' given up at byte %2 after %3 failed attempts")
                        .arg(request_.fileParam, QString::number(offset), QString::number(failures)));
            return false;
        }
        // The other host is asked at once; the same host after a pause,
        // unless it said it has no such file. A run that nobody watches
        // then ends in seconds, not half a minute per missing file.
        if (outcome != Outcome::SwitchedHost && !trouble_.notThere && !PauseBeforeRetry(dm_, failures))
            return false;
    }
    // The file came whole: what its ranges met on the way is no news for
    // the next request's dialog.
    failedRanges.clear();
    if (md5_)
        std::exchange(md5_, {})->Record(request_.partialPath, request_.total);
    return true;
}

TRangeDownload::Outcome TRangeDownload::FetchRange(int64_t &offset)
{
    const bool finalRange = IsFinalRange(offset);
    const int64_t wanted = finalRange ? request_.total - offset : kDownloadRangeSize;
    const QString url = RangeUrl(offset, finalRange);
    dm_.ItemSize = int32_t(wanted);
    const bool logged = request_.kind == Kind::Database && request_.resume == Resume::WholeRange;
    if (logged)
        dm_.Log(url);

    HttpClient &http = dm_.HTTP();
    http.readTimeoutMs = kRangeTimeoutMs;
    TRangeSink sink(request_.partialPath, offset, wanted, [&http] { http.Disconnect(); });
    sink.Follow(md5_ ? md5_.get() : follower_);
    // The ranges of a file follow each other on one connection.
    const bool reusing = std::exchange(http.reuseConnections, true);
    const HttpResponse response = http.Post(url, QByteArray(), "application/x-www-form-urlencoded", sink);
    http.reuseConnections = reusing;
    const bool written = sink.Finish() && !sink.WriteFailed();
    if (dm_.StopRequested)
        return Outcome::Failed;
    if (logged)
        dm_.Log(QString::number(response.responseCode));
    if (!written)
        return Outcome::Failed;

    const int64_t received = sink.Kept();
    const bool complete = received == wanted;
    trouble_.address = QUrl(url).adjusted(QUrl::RemoveQuery | QUrl::RemoveUserInfo).toString();
    trouble_.notThere = response.responseCode == kNotFound || response.responseCode == kGone;
    // A reply cut because it ran on past its range still brought the range.
    if (response.ok() || (complete && sink.Overflowed())) {
        const int status = response.responseCode;
        const bool repeat = request_.kind == Kind::ProgramFile ? status >= 300 : status > 300;
        const bool exactDatabase = request_.kind == Kind::Database && request_.resume == Resume::Exact;
        if (repeat || received == 0 || (!complete && !exactDatabase)) {
            trouble_.why = repeat ? QStringLiteral("HTTP %1").arg(status)
                                  : EnglishText(EOwnText::BytesOfBytes).arg(received).arg(wanted);
            return Outcome::Failed;
        }
        Advance(offset, received, finalRange);
        return Outcome::Accepted;
    }
    trouble_.why = response.message.isEmpty() ? EnglishText(EOwnText::NoAnswer) : response.message;
    // No status line: no server answered at all.
    trouble_.unreachable = response.responseCode <= 0;
    if (response.failure == HttpFailure::SocketError)
        return OnSocketError(offset, received);
    return OnFailedRequest(response.responseCode);
}

void TRangeDownload::Advance(int64_t &offset, int64_t received, bool finalRange)
{
    if (request_.kind == Kind::Database && request_.resume == Resume::Exact) {
        offset += received;
        dm_.JobBytesDone += uint32_t(received);
        return;
    }
    dm_.JobBytesDone += uint32_t(finalRange ? request_.total - offset : kDownloadRangeSize);
    offset += kDownloadRangeSize;
}

TRangeDownload::Outcome TRangeDownload::OnSocketError(int64_t &offset, int64_t received)
{
    if (request_.resume == Resume::Exact && received > 0) {
        // What arrived is in the partial file already; go on after it.
        offset += received;
        dm_.JobBytesDone = uint32_t(offset);
        return Outcome::Failed;
    }
    if (request_.kind == Kind::Database && request_.resume == Resume::WholeRange)
        return Outcome::Failed;
    if (!fallback_) {
        fallback_ = true;
        return Outcome::SwitchedHost;
    }
    // Both hosts are out of reach: every transfer of the run stops.
    dm_.StopRequested = true;
    return Outcome::GiveUp;
}

TRangeDownload::Outcome TRangeDownload::OnFailedRequest(int status)
{
    const bool switchHost = request_.kind == Kind::ProgramFile ? status == kServiceUnavailable : status >= 300;
    if (!switchHost || fallback_)
        return Outcome::Failed;
    fallback_ = true;
    return Outcome::SwitchedHost;
}

// The window says it instead of the last speed, which no longer holds; the
// dialog of the plain request that may follow lists it.
void TRangeDownload::Say(const Trouble &trouble) const
{
    NoteFailedRange(trouble.address, request_.fileParam, trouble.why);
    NoteTransferFailure(trouble.address, trouble.why);
    dm_.SayTransferTrouble(trouble.address + QStringLiteral(": ") + trouble.why, trouble.unreachable);
}

bool PauseBeforeRetry(const TRuvDM &dm, int failures)
{
    const TRangeRetryPolicy &policy = RangeRetryPolicy();
    int64_t pause = policy.firstPauseMs;
    for (int i = 1; i < failures && pause < policy.maxPauseMs; ++i)
        pause *= 2;
    pause = std::min<int64_t>(pause, policy.maxPauseMs);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(pause);
    while (std::chrono::steady_clock::now() < end) {
        if (dm.StopRequested)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<int64_t>(pause, 10)));
    }
    return !dm.StopRequested;
}
