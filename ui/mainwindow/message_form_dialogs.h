#pragma once

#include "ui/start_form_dialogs.h"

// The run's dialogs on screen: the message dialog and the debug options
// dialog of the process, each used once it exists.
class TMessageFormDialogs : public IStartFormDialogs {
public:
    void ShowInfo(const QString &text, const QString &title) override;
    EAnswer AskQuestion(const QString &text, const QString &title, bool yesIsDefault) override;
    EAnswer AskAgreement(const QString &checkBoxText, const QString &title) override;
    bool IsMessageFormVisible() const override;
    bool IsDebugDialogVisible() const override;
    void ShowDebugDialog() override;
};
