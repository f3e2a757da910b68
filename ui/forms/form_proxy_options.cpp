// TFormProxyOptions, the proxy settings; the edits apply however it closes, the port is kept to
// 0..65535, and the password goes only back into the parameters.
#include "ui/forms/form_proxy_options.h"

#include "connection/http_client.h"
#include "environment/forms/dialog_keys.h"
#include "environment/forms/dialog_skin.h"
#include "environment/forms/dialog_place.h"
#include "ui/user_caption.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

TFormProxyOptions *FormProxyOptions = nullptr;

namespace {

constexpr int kProxyWidth = 448;
constexpr int kProxyHeight = 223;
constexpr int kProxyTopHeight = 27;
// The button strip at the foot: with the dialog 223 high it starts at y 173, and the close button
// sits 16 pixels into it.
constexpr int kProxyBottomHeight = 50;
constexpr int kMaxPort = 65535;

// Labels are right-aligned so their text ends next to the row's edit, e.g. a label ending at x 135
// beside an edit starting at 141.
QLabel *RowLabel(QWidget *parent, const QString &text, QRect place)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QLineEdit *RowEdit(QWidget *parent, QRect place)
{
    auto *edit = new QLineEdit(parent);
    edit->setGeometry(place);
    return edit;
}

} // namespace

TFormProxyOptions::TFormProxyOptions(QWidget *mainForm)
    : QDialog(mainForm, Qt::Dialog | Qt::FramelessWindowHint), mainForm_(mainForm)
{
    setWindowTitle(QStringLiteral("Proxy Options"));
    setFixedSize(kProxyWidth, kProxyHeight);
    auto *top = new QWidget(this);
    top->setGeometry(0, 0, kProxyWidth, kProxyTopHeight);
    Text3 = new QLabel(QStringLiteral("Opcje serwera proxy"), top);
    Text3->setGeometry(10, 0, kProxyWidth - 20, kProxyTopHeight);
    QFont bold = Text3->font();
    bold.setBold(true);
    Text3->setFont(bold);

    // Three rows of 40 pixels below the title.
    const int row1 = kProxyTopHeight + 10, row2 = row1 + 40, row3 = row2 + 40;
    // Rows fall at y 37, 77 and 117, and the password row 26 pixels under the username row, at
    // 143.
    Text1 = RowLabel(this, QStringLiteral("proxy server:"), QRect(0, row1, 135, 20));
    Edit1 = RowEdit(this, QRect(141, row1, 192, 20));
    Text2 = RowLabel(this, QStringLiteral("port:"), QRect(333, row1, 55, 20));
    Edit2 = RowEdit(this, QRect(392, row1, 47, 20));
    CheckBox1 = new QCheckBox(QStringLiteral("Requrees authentication"), this);
    // Three pixels above its row and 26 high, the box spans 74 to 100, so its middle at 87 lines
    // up with that of a 20-pixel row at 77.
    CheckBox1->setGeometry(141, row2 - 3, 200, 26);
    UsernameText = RowLabel(this, QStringLiteral("username:"), QRect(0, row3, 135, 20));
    Edit3 = RowEdit(this, QRect(141, row3, 192, 20));
    PasswordText = RowLabel(this, QStringLiteral("password: "), QRect(0, row3 + 26, 135, 20));
    Edit4 = RowEdit(this, QRect(141, row3 + 26, 192, 20));
    Edit4->setEchoMode(QLineEdit::Password);
    // The credential edits start disabled; FormShow brings them in line with the box.
    Edit3->setEnabled(false);
    Edit4->setEnabled(false);

    auto *bottom = new QWidget(this);
    bottom->setGeometry(0, kProxyHeight - kProxyBottomHeight, kProxyWidth, kProxyBottomHeight);
    ExitButton = new QPushButton(QStringLiteral("Zamknij"), bottom);
    ExitButton->setGeometry(358, 16, 80, 24);
    ExitButton->setDefault(true);

    SkinDialog(*this, top, bottom);
    MarkEnterButton(*this);
    ReturnKeyboardOnClose(*this);

    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(ExitButton, &QPushButton::clicked, this, [this] { accept(); });
    // Captions are replaced only after every widget exists, each call given the text built in
    // above.
    FormCreate();
}

void TFormProxyOptions::FormCreate()
{
    Text3->setText(UserCaption(51, Text3->text()));
    Text1->setText(UserCaption(52, Text1->text()));
    Text2->setText(UserCaption(53, Text2->text()));
    UsernameText->setText(UserCaption(54, UsernameText->text()));
    PasswordText->setText(UserCaption(55, PasswordText->text()));
    CheckBox1->setText(UserCaption(56, CheckBox1->text()));
    ExitButton->setText(UserCaption(57, ExitButton->text()));
}

void TFormProxyOptions::FormShow(const ProxyParams &proxy)
{
    CheckBox1->setChecked(proxy.basicAuthentication);
    Edit3->setText(proxy.username);
    Edit4->setText(proxy.password);
    Edit1->setText(proxy.server);
    Edit2->setText(QString::number(proxy.port));
    // setChecked emits no clicked signal, so the edits' enabled state is brought in line with the
    // box by hand here.
    CheckBox1Click();
}

void TFormProxyOptions::CheckBox1Click()
{
    Edit3->setEnabled(CheckBox1->isChecked());
    Edit4->setEnabled(CheckBox1->isChecked());
}

// A port that is no number is 0; one beyond the range of ports is clamped,
// as no connection could use it.
void TFormProxyOptions::FormClose(ProxyParams &proxy) const
{
    proxy.basicAuthentication = CheckBox1->isChecked();
    // With authentication off, the name and password are cleared in the parameters, whatever the
    // edits still hold.
    proxy.username = proxy.basicAuthentication ? Edit3->text() : QString();
    proxy.password = proxy.basicAuthentication ? Edit4->text() : QString();
    proxy.server = Edit1->text();
    bool number = false;
    // Surrounding spaces are trimmed before parsing: " 8080 " gives 8080, "70000" gives 65535,
    // "-5" gives 0, and "80a" or an empty field fails to parse and gives 0.
    const qlonglong port = Edit2->text().trimmed().toLongLong(&number);
    proxy.port = number ? int(std::clamp<qlonglong>(port, 0, kMaxPort)) : 0;
}

bool TFormProxyOptions::Edit(ProxyParams &proxy)
{
    FormShow(proxy);
    PlaceOver(*this, mainForm_);
    exec();
    FormClose(proxy);
    // The edited password stays in the parameters only.
    Edit4->clear();
    return true;
}
