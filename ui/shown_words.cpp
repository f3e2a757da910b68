#include "ui/shown_words.h"

#include "environment/translation.h"

#include <QRegularExpression>

namespace {

constexpr int kPolishLanguage = 0;

// A pattern that matches the English form of a sentence, its arguments
// captured: "%1 from %2" matches "a from b from c" as "a from b", "c".
QRegularExpression EnglishPattern(EOwnText text)
{
    QString pattern = QRegularExpression::escape(EnglishText(text));
    for (const QString &argument : {QStringLiteral("%1"), QStringLiteral("%2")})
        pattern.replace(QRegularExpression::escape(argument), QStringLiteral("(.*)"));
    return QRegularExpression(QLatin1Char('^') + pattern + QLatin1Char('$'),
                              QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

QString ShownText(EOwnText text)
{
    return OwnText(text, TLUM ? TLUM->Language() : kPolishLanguage);
}

QString ShownReason(const QString &reason)
{
    for (const EOwnText whole : {EOwnText::NoNetwork, EOwnText::NoAnswer, EOwnText::ServerClosed,
                                 EOwnText::StoppedBeforeItCame, EOwnText::LogSaysWhy, EOwnText::UnknownError}) {
        if (reason == EnglishText(whole))
            return ShownText(whole);
    }
    if (const auto code = EnglishPattern(EOwnText::ServerAnsweredHttp).match(reason); code.hasMatch())
        return ShownText(EOwnText::ServerAnsweredHttp).arg(code.captured(1));
    // The server's or the system's words, then the address they came from.
    if (const auto from = EnglishPattern(EOwnText::AnswerFrom).match(reason); from.hasMatch())
        return ShownText(EOwnText::AnswerFrom).arg(ShownReason(from.captured(1)), from.captured(2));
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
