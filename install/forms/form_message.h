#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class QTextEdit;
class QWidget;

// The dialog of a failed download, offering a retry, and of the message list
// the download manager collects during a run. Made for one showing and freed
// after it; it runs on the main thread.
class TFormMessage : public QDialog {
public:
    static constexpr int kRetry = 4;
    static constexpr int kCancel = 2;

    explicit TFormMessage(QWidget *parent = nullptr);

    // Closing the window answers Cancel, as its Cancel button does.
    void reject() override { done(kCancel); }

    QLabel *vgText1;       // title
    QLabel *vgText2;       // message
    QLabel *vgImage1;
    QWidget *NonVGLayout;  // over the message area: the list
    QTextEdit *TextEdit;
    QPushButton *vgButton1; // proxy options
    QPushButton *vgButton3; // retry
    QPushButton *vgButton2; // cancel
    QPushButton *vgButton4; // help

    // What the proxy and help buttons open; the dialog stays open. The help
    // window itself does nothing when one is open already.
    static void SetProxyDialog(std::function<void()> open);
    static void SetHelpWindow(std::function<void()> open);

    // The message grows the dialog until all of it shows, as far as the
    // screen allows: wider for its widest line, taller for its lines, with
    // the button row below it.
    void FitMessage();

private:
    QWidget *top_;
    QWidget *middle_;
    QWidget *bottom_;
};

// 4 after Retry, 2 after Cancel.
int ShowDownloadErrorDialog(const QString &text, const QString &title);
// The error box of a program file's download, with the error icon and the
// buttons Abort, Retry and Ignore: a TFileErrorAnswer; closing it is Abort.
int ShowFileErrorBox(const QString &text, const QString &title);
// Only Cancel and the list; 2 after Cancel.
int ShowMessageList(const QStringList &lines);
// Makes the message-list dialog the download manager's.
void InstallDownloadDialogs();
