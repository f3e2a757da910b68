#include "ui/mainwindow/message_form_dialogs.h"

#include "ui/forms/debu_question_form.h"
#include "ui/forms/message_form.h"

// Before the message dialog exists a question takes its default button.
void TMessageFormDialogs::ShowInfo(const QString &text, const QString &title)
{
    if (MessageForm)
        MessageForm->ShowInfo(text, title);
}

bool TMessageFormDialogs::AskQuestion(const QString &text, const QString &title, bool yesIsDefault)
{
    return MessageForm ? MessageForm->AskQuestion(text, title, yesIsDefault) : yesIsDefault;
}

bool TMessageFormDialogs::ShowAgreement(const QString &checkBoxText, const QString &title)
{
    return MessageForm && MessageForm->ShowAgreement(checkBoxText, title);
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
