#pragma once

#include <QString>

#include <functional>

// How a question ended. NotAsked: the message dialog was already on screen
// with another question, so nobody answered this one; the caller changes
// nothing and asks again later.
enum class EAnswer { No, Yes, NotAsked };

// The modal dialogs the update run opens. Main thread only.
class IStartFormDialogs {
public:
    virtual ~IStartFormDialogs() = default;

    // Information with OK.
    virtual void ShowInfo(const QString &text, const QString &title) = 0;
    // Yes/No question.
    virtual EAnswer AskQuestion(const QString &text, const QString &title, bool yesIsDefault) = 0;
    // The licence agreement; Yes when accepted, accepted before in the run, or not needed.
    virtual EAnswer AskAgreement(const QString &checkBoxText, const QString &title) = 0;
    // The message dialog is on screen.
    virtual bool IsMessageFormVisible() const = 0;
    // The debug options dialog is on screen.
    virtual bool IsDebugDialogVisible() const = 0;
    // The debug options dialog, modal.
    virtual void ShowDebugDialog() = 0;
};

// Where no window can be shown (no display and no tray): each question takes
// its default button and the trace says so. The agreement's default is No,
// so it counts as accepted only where it is not needed.
class THeadlessDialogs : public IStartFormDialogs {
public:
    explicit THeadlessDialogs(std::function<bool()> agreementNeeded) : agreementNeeded_(std::move(agreementNeeded)) {}

    void ShowInfo(const QString &text, const QString &title) override;
    EAnswer AskQuestion(const QString &text, const QString &title, bool yesIsDefault) override;
    EAnswer AskAgreement(const QString &checkBoxText, const QString &title) override;
    bool IsMessageFormVisible() const override { return false; }
    bool IsDebugDialogVisible() const override { return false; }
    void ShowDebugDialog() override;

private:
    std::function<bool()> agreementNeeded_;
};
