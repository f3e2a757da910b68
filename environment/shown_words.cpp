#include "environment/shown_words.h"

#include "environment/translation.h"

#include <QRegularExpression>

#include <map>

namespace {

constexpr int kPolishLanguage = 0;

// Why something failed, in the log's words; their arguments (a size, an
// address, a path, the system's words) are kept as they are.
constexpr EOwnText kReasons[] = {
    EOwnText::NoNetwork,          EOwnText::NoAnswer,         EOwnText::ServerClosed,     EOwnText::StoppedBeforeItCame,
    EOwnText::LogSaysWhy,         EOwnText::UnknownError,     EOwnText::ServerAnsweredHttp, EOwnText::NotHttpAddress,
    EOwnText::ReplyNotUnpacked,   EOwnText::ReplyTooLong,     EOwnText::RefusedAddress,   EOwnText::CannotWriteReply,
    EOwnText::ClosedWithoutReply, EOwnText::Disconnected,     EOwnText::HttpStatus,       EOwnText::NoCurlHandle,
    EOwnText::BytesOfBytes,       EOwnText::FailedSizeOrMd5,  EOwnText::CrcError,         EOwnText::CannotCreateFolder,
    EOwnText::CannotRemoveFile,   EOwnText::CannotOpenFile,
};

// A pattern that matches the English form of a sentence, its arguments
// captured: "%1 from %2" matches "a from b from c" as "a from b", "c". A
// line break or a blank matches any blanks, as a failure put on one line
// has them.
QRegularExpression CompiledEnglishPattern(EOwnText text)
{
    static const QRegularExpression pieces(QStringLiteral("(%[12])|\\s+"));
    const QString english = EnglishText(text);
    QString pattern;
    qsizetype at = 0;
    for (auto found = pieces.globalMatch(english); found.hasNext();) {
        const QRegularExpressionMatch piece = found.next();
        pattern += QRegularExpression::escape(english.mid(at, piece.capturedStart() - at));
        pattern += piece.hasCaptured(1) ? QStringLiteral("(.*)") : QStringLiteral("\\s+");
        at = piece.capturedEnd();
    }
    pattern += QRegularExpression::escape(english.mid(at));
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'),
                              QRegularExpression::DotMatchesEverythingOption);
}

// Each pattern is compiled once per thread that reads failures (a window's
// failure line read them all, some twenty patterns, each time); a thread's
// own copies, as a compiled pattern is not to be matched from two threads.
const QRegularExpression &EnglishPattern(EOwnText text)
{
    thread_local std::map<EOwnText, QRegularExpression> compiled;
    auto found = compiled.find(text);
    if (found == compiled.end())
        found = compiled.emplace(text, CompiledEnglishPattern(text)).first;
    return found->second;
}

// The sentence in the run's language with what the English one held; on
// one line when the English one came on one line.
QString Filled(EOwnText text, const QString &said, const QRegularExpressionMatch &match)
{
    QString shown = ShownText(text);
    if (!said.contains(QLatin1Char('\n')))
        shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    switch (match.lastCapturedIndex()) {
    case 0:
        return shown;
    case 1:
        return shown.arg(match.captured(1));
    default:
        return shown.arg(match.captured(1), match.captured(2));
    }
}

} // namespace

QString ShownText(EOwnText text)
{
    return OwnText(text, TLUM ? TLUM->Language() : kPolishLanguage);
}

QString ShownReason(const QString &reason)
{
    // The server's or the system's words, then the address they came from,
    // which has no blank.
    static const QRegularExpression blank(QStringLiteral("\\s"));
    if (const auto from = EnglishPattern(EOwnText::AnswerFrom).match(reason);
        from.hasMatch() && !from.captured(2).contains(blank))
        return ShownText(EOwnText::AnswerFrom).arg(ShownReason(from.captured(1)), from.captured(2));
    for (const EOwnText text : kReasons) {
        if (const auto said = EnglishPattern(text).match(reason); said.hasMatch())
            return Filled(text, reason, said);
    }
    return reason;
}

QString ShownFailure(const QString &failure)
{
    if (const auto download = EnglishPattern(EOwnText::DownloadFailure).match(failure); download.hasMatch())
        return ShownText(EOwnText::DownloadFailure).arg(download.captured(1), ShownReason(download.captured(2)));
    return ShownReason(failure);
}

QString ShownServerProblem(const QString &problem)
{
    // The address has no blank after its colons.
    const qsizetype colon = problem.indexOf(QStringLiteral(": "));
    if (colon < 0)
        return ShownReason(problem);
    return problem.left(colon + 2) + ShownReason(problem.mid(colon + 2));
}
