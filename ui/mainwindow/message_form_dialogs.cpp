// TMessageFormDialogs, the run's dialogs on screen through the message dialog and the debug
// options dialog; a question asked while the message dialog shows another is NotAsked.
#include "ui/mainwindow/message_form_dialogs.h"

#include "ui/forms/debu_question_form.h"
#include "ui/forms/message_form.h"

// Before the message dialog exists a question takes its default button.
void TMessageFormDialogs::ShowInfo(const QString &text, const QString &title)
{
    if (MessageForm)
        MessageForm->ShowInfo(text, title);
}

namespace {

EAnswer Of(bool yes)
{
    return yes ? EAnswer::Yes : EAnswer::No;
}

} // namespace

// The one dialog serves one question at a time: another question, asked
// from a timer while it shows, is not answered at all; nor is one that the
// end of the application closed.
EAnswer TMessageFormDialogs::AskQuestion(const QString &text, const QString &title, bool yesIsDefault)
{
    if (!MessageForm)
        return Of(yesIsDefault);
    if (MessageForm->isVisible())
        return EAnswer::NotAsked;
    const bool yes = MessageForm->AskQuestion(text, title, yesIsDefault);
    return MessageForm->Answered() ? Of(yes) : EAnswer::NotAsked;
}

EAnswer TMessageFormDialogs::AskAgreement(const QString &checkBoxText, const QString &title)
{
    if (!MessageForm)
        return EAnswer::No;
    if (MessageForm->isVisible())
        return EAnswer::NotAsked;
    const bool accepted = MessageForm->ShowAgreement(checkBoxText, title);
    return MessageForm->Answered() ? Of(accepted) : EAnswer::NotAsked;
}

bool TMessageFormDialogs::IsMessageFormVisible() const
{
    return MessageForm && MessageForm->isVisible();
}

bool TMessageFormDialogs::IsDebugDialogVisible() const
{
    return DebuQuestionForm && DebuQuestionForm->isVisible();
}

void TMessageFormDialogs::ShowDebugDialog()
{
    if (DebuQuestionForm)
        DebuQuestionForm->ShowModal();
}
