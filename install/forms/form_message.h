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
    // The window the dialogs are shown over and centred on; the window in
    // front while none is set.
    static void SetMainForm(QWidget *mainForm);

    // The message grows the dialog until all of it shows: wider for its
    // widest line up to two thirds of the screen (longer lines wrap), taller
    // for its lines as far as the screen allows, with the button row below
    // it; the dialog stands over the middle of the main window.
    void FitMessage();
    // Each visible button as wide as its caption: the width the row needs.
    int LayOutButtons();
    // Centred on the window it is shown over, within the screen.
    void PlaceOverMainWindow();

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
