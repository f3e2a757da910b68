#pragma once

#include <QDialog>
#include <QRect>
#include <QString>
#include <QTimer>

#include <functional>

class IAgreementTerms;
class IWorkerPause;
class QCheckBox;
class QLabel;
class QPushButton;
class QTextBrowser;
class QWidget;

// The program's own modal dialog: an information box, a Yes/No question,
// the licence agreement with its acceptance box, and the notice shown while
// the internet connection is gone. Main thread only.
class TMessageForm : public QDialog {
public:
    explicit TMessageForm(QWidget *mainForm = nullptr);

    // What the dialog works with; each may be left out.
    void SetAgreementTerms(IAgreementTerms *terms) { terms_ = terms; }
    void SetWorker(IWorkerPause *worker) { worker_ = worker; }
    // Ends the process; by default at once, with nothing written.
    void SetExitProcess(std::function<void(int)> exit) { exitProcess_ = std::move(exit); }

    void ShowInfo(const QString &text, const QString &title);
    // True for Yes.
    bool AskQuestion(const QString &text, const QString &title, bool yesIsDefault);
    // True when the agreement is accepted now or earlier in the run, or is
    // not needed.
    bool ShowAgreement(const QString &checkBoxText, const QString &title);
    // The notice opens on InternetTimer's tick, unless the connection comes
    // back first, and after any other dialog on screen has closed; a worker
    // that was running is held until the connection is back.
    void ShowNoInternet(const QString &text, const QString &title);
    // The connection is back: the worker held by the notice goes on and the
    // notice closes CloseDelayMs later.
    void CloseNoInternet();
    bool IsNoInternetMode() const { return noInternet_; }

    // 1 for Yes, 0 for No, as the last dialog left it.
    int Answer() const { return answer_; }
    // The last question or agreement was answered by Yes or No (Cancel); one
    // that the end of the application closed was not.
    bool Answered() const { return answered_; }

    QLabel *TextWindowTitle;
    QLabel *TextMessage;
    QLabel *ImageIllustration;
    QPushButton *ButtonYes;
    QPushButton *ButtonOk;
    QPushButton *ButtonNo;
    QWidget *RectangleMiddle;
    QWidget *RectangleMiddleLic;
    QCheckBox *LicenceCheckBox;
    QTextBrowser *RichEditLicense;
    QTimer InternetTimer;
    int CloseDelayMs = 2000;

    void reject() override;

private:
    void BuildSurface();
    void CommonLayout(const QString &text, const QString &title);
    void YesNoLayout(const QString &text, const QString &title, const QString &noCaption, int standardPixmap);
    void FitMessage(const QRect &designed);
    void PlaceButtons(int yesX, int okX, int noX);
    void CentreOnMainForm();
    void SetIllustration(int standardPixmap);
    void LoadAgreementText();
    bool ReadAgreementFile(const QString &path);
    void ButtonYesClick();
    void ButtonNoClick();
    void LicenceCheckBoxClick();
    void InternetTimerTimer();
    void ResumeHeldWorker();
    // exec(), counted: a dialog that has been answered is hidden before its
    // exec() returns, and the notice must not open in that gap.
    void RunModal();

    QWidget *mainForm_;
    QWidget *backgroundTop_;
    QWidget *backgroundBottom_;
    IAgreementTerms *terms_ = nullptr;
    IWorkerPause *worker_ = nullptr;
    std::function<void(int)> exitProcess_;
    QTimer closeTimer_;
    int answer_ = 0;
    bool answered_ = false;
    bool questionShowing_ = false;
    bool agreementAccepted_ = false;
    bool agreementLoaded_ = false;
    bool agreementMode_ = false;
    bool noInternet_ = false;   // from the loss of the connection until the notice closes
    bool noticeShowing_ = false;
    int modalDepth_ = 0;
    QString noticeText_;
    QString noticeTitle_;
    bool workerHeld_ = false;
};

// The dialog of the run, made by the main routine once the connection module
// exists; null before and after.
extern TMessageForm *MessageForm;
