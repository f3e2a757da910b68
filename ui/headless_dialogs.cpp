/*
 * Answers the run's dialogs with no window: each writes one debug trace line naming the dialog,
 * its text and the answer taken, then returns that answer.
 */
#include "ui/start_form_dialogs.h"

#include "platform/debug_trace.h"

namespace {

void TraceUnseen(const QString &what, const QString &text, const QString &answer)
{
    platform::OutputDebugString(QStringLiteral("no window for the %1 \"%2\": %3").arg(what, text, answer));
}

} // namespace

void THeadlessDialogs::ShowInfo(const QString &text, const QString &)
{
    TraceUnseen(QStringLiteral("information"), text, QStringLiteral("OK"));
}

EAnswer THeadlessDialogs::AskQuestion(const QString &text, const QString &, bool yesIsDefault)
{
    TraceUnseen(QStringLiteral("question"), text, yesIsDefault ? QStringLiteral("Yes") : QStringLiteral("No"));
    // A question takes its default button.
    return yesIsDefault ? EAnswer::Yes : EAnswer::No;
}

EAnswer THeadlessDialogs::AskAgreement(const QString &checkBoxText, const QString &)
{
    // Accepted only when there is no check or the check says the agreement is not needed; a needed
    // agreement is refused, never accepted unseen.
    const bool accepted = !agreementNeeded_ || !agreementNeeded_();
    TraceUnseen(QStringLiteral("agreement"), checkBoxText,
                accepted ? QStringLiteral("not needed") : QStringLiteral("No"));
    return accepted ? EAnswer::Yes : EAnswer::No;
}

void THeadlessDialogs::ShowDebugDialog()
{
    TraceUnseen(QStringLiteral("debug options"), QString(), QStringLiteral("closed"));
}
