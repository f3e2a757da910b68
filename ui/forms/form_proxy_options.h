#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct ProxyParams;

// The proxy settings of the HTTP client: server, port and the user name and
// password of basic authentication. It edits the parameters it is given;
// keeping them is the connection module's business, and the password goes
// nowhere but back into them.
class TFormProxyOptions : public QDialog {
public:
    explicit TFormProxyOptions(QWidget *mainForm = nullptr);

    // Shows the values, waits for the dialog to close and writes the edits
    // back, however it was closed. Always true (1): the edits apply.
    bool Edit(ProxyParams &proxy);

    QLabel *Text3;       // title
    QLabel *Text1;
    QLineEdit *Edit1;    // server
    QLabel *Text2;
    QLineEdit *Edit2;    // port
    QCheckBox *CheckBox1;
    QLabel *UsernameText;
    QLineEdit *Edit3;    // user name
    QLabel *PasswordText;
    QLineEdit *Edit4;    // password
    QPushButton *ExitButton;

    void FormShow(const ProxyParams &proxy);
    void FormClose(ProxyParams &proxy) const;
    void CheckBox1Click();

private:
    void FormCreate();

    QWidget *mainForm_;
};

// The dialog of the run, made by the main routine; null before and after.
extern TFormProxyOptions *FormProxyOptions;
