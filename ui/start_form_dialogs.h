#pragma once

#include <QString>

#include <functional>

// The modal dialogs the update run opens. Main thread only.
class IStartFormDialogs {
public:
    virtual ~IStartFormDialogs() = default;

    // Information with OK.
    virtual void ShowInfo(const QString &text, const QString &title) = 0;
    // Yes/No question; true for Yes.
    virtual bool AskQuestion(const QString &text, const QString &title, bool yesIsDefault) = 0;
    // The licence agreement; true when accepted, accepted before in the run, or not needed.
    virtual bool ShowAgreement(const QString &checkBoxText, const QString &title) = 0;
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
    bool AskQuestion(const QString &text, const QString &title, bool yesIsDefault) override;
    bool ShowAgreement(const QString &checkBoxText, const QString &title) override;
    bool IsMessageFormVisible() const override { return false; }
    bool IsDebugDialogVisible() const override { return false; }
    void ShowDebugDialog() override;

private:
    std::function<bool()> agreementNeeded_;
};
