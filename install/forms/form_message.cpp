#include "install/forms/form_message.h"

#include "environment/forms/dialog_keys.h"
#include "environment/forms/dialog_place.h"
#include "environment/forms/dialog_skin.h"
#include "environment/translation.h"
#include "connection/ruv_dm.h"
#include "install/download_manager.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kWidth = 521;
constexpr int kTopHeight = 27;
constexpr int kBottomHeight = 50;
constexpr int kMiddleHeight = 194 - kTopHeight - kBottomHeight;

std::function<void()> &ProxyDialog()
{
    static std::function<void()> open;
    return open;
}

std::function<void()> &HelpWindow()
{
    static std::function<void()> open;
    return open;
}

QPointer<QWidget> &MainForm()
{
    static QPointer<QWidget> form;
    return form;
}

// Over the main window while there is one, else over the window in front.
QWidget *Owner()
{
    return MainForm() ? MainForm().data() : QApplication::activeWindow();
}

constexpr int kButtonGap = 2;
constexpr int kBarMargin = 10;

QWidget *Bar(QWidget *parent, int top, int height)
{
    auto *bar = new QWidget(parent);
    bar->setGeometry(0, top, kWidth, height);
    return bar;
}

constexpr int kButtonWidth = 70;

QPushButton *Button(QWidget *bar, const QString &caption, int left)
{
    auto *button = new QPushButton(caption, bar);
    button->setGeometry(left, 14, kButtonWidth, 26);
    return button;
}

// A caption keeps this much room at either end of its button.
constexpr int kCaptionPadding = 8;

// Wide enough for its caption in the language shown, never narrower than
// the design's buttons.
int FittingWidth(const QPushButton &button)
{
    return std::max(kButtonWidth, button.sizeHint().width() + 2 * kCaptionPadding);
}

QLabel *Text(QWidget *parent, const QString &text, bool bold)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(12);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

void SetUserText(QWidget *widget, int number)
{
    if (!TLUM)
        return;
    const QString text = TLUM->GetText(number);
    if (auto *label = qobject_cast<QLabel *>(widget))
        label->setText(text);
    else if (auto *button = qobject_cast<QPushButton *>(widget))
        button->setText(text);
}

} // namespace

TFormMessage::TFormMessage(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setFixedSize(kWidth, kTopHeight + kMiddleHeight + kBottomHeight);
    setModal(true);
    QWidget *top = top_ = Bar(this, 0, kTopHeight);
    vgText1 = Text(top, QStringLiteral("Pytanie, ostrzeżenie, etc."), true);
    vgText1->setGeometry(10, 0, kWidth - 20, kTopHeight);

    QWidget *middle = middle_ = Bar(this, kTopHeight, kMiddleHeight);
    vgText2 = Text(middle, QStringLiteral("Błąd pobierania pliku."), false);
    vgText2->setGeometry(121, 22, 351, 75);
    vgText2->setWordWrap(true);
    // Server answers are shown as they came, never read as markup.
    vgText2->setTextFormat(Qt::PlainText);
    vgText2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    vgImage1 = new QLabel(middle);
    vgImage1->setGeometry(30, 20, 80, 80);
    vgImage1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(80, 80));
    NonVGLayout = new QWidget(middle);
    NonVGLayout->setGeometry(0, 0, kWidth, kMiddleHeight);
    TextEdit = new QTextEdit(NonVGLayout);
    TextEdit->setReadOnly(true);
    auto *listLayout = new QVBoxLayout(NonVGLayout);
    listLayout->addWidget(TextEdit);

    QWidget *bottom = bottom_ = Bar(this, kTopHeight + kMiddleHeight, kBottomHeight);
    vgButton1 = Button(bottom, QStringLiteral("Proxy"), 10);
    vgButton3 = Button(bottom, QStringLiteral("Retry"), 190);
    vgButton2 = Button(bottom, QStringLiteral("Cancel"), 262);
    vgButton4 = Button(bottom, QStringLiteral("Help"), 447);
    vgButton4->hide();
    // Enter retries: the dialog is there to offer a retry, and the proxy
    // button before it in the row would otherwise take the focus.
    for (QPushButton *button : {vgButton1, vgButton2, vgButton4})
        button->setAutoDefault(false);
    vgButton3->setDefault(true);
    vgButton3->setFocus();
    // A button reached with Tab is pressed by Enter, not the retry. The
    // buttons that leave the dialog open keep the focus where it was when
    // clicked, so that Enter after the proxy settings still retries.
    vgButton1->setFocusPolicy(Qt::TabFocus);
    vgButton4->setFocusPolicy(Qt::TabFocus);
    PressFocusedButtonOnEnter(*this);
    MarkEnterButton(*this);
    ReturnKeyboardOnClose(*this);
    SkinDialog(*this, top, bottom);

    SetUserText(vgText2, 105);
    SetUserText(vgButton3, 160);
    SetUserText(vgButton2, 5);

    connect(vgButton3, &QPushButton::clicked, this, [this] { done(kRetry); });
    connect(vgButton2, &QPushButton::clicked, this, [this] { done(kCancel); });
    connect(vgButton1, &QPushButton::clicked, this, [] {
        if (ProxyDialog())
            ProxyDialog()();
    });
    connect(vgButton4, &QPushButton::clicked, this, [] {
        if (HelpWindow())
            HelpWindow()();
    });
}

void TFormMessage::SetProxyDialog(std::function<void()> open)
{
    ProxyDialog() = std::move(open);
}

void TFormMessage::SetHelpWindow(std::function<void()> open)
{
    HelpWindow() = std::move(open);
}

void TFormMessage::SetMainForm(QWidget *mainForm)
{
    MainForm() = mainForm;
}

// Proxy keeps the left end and Help the right one; Retry and Cancel stand
// together in the middle. Each is as wide as its caption needs.
int TFormMessage::LayOutButtons()
{
    const int barWidth = bottom_->width();
    int middleWidth = 0;
    QList<QPushButton *> middle;
    for (QPushButton *button : {vgButton3, vgButton2}) {
        if (button->isHidden())
            continue;
        button->resize(FittingWidth(*button), button->height());
        middleWidth += (middle.isEmpty() ? 0 : kButtonGap) + button->width();
        middle.append(button);
    }
    int left = (barWidth - middleWidth) / 2;
    for (QPushButton *button : middle) {
        button->move(left, button->y());
        left += button->width() + kButtonGap;
    }
    vgButton1->resize(FittingWidth(*vgButton1), vgButton1->height());
    vgButton1->move(kBarMargin, vgButton1->y());
    vgButton4->resize(FittingWidth(*vgButton4), vgButton4->height());
    vgButton4->move(barWidth - kBarMargin - vgButton4->width(), vgButton4->y());
    // What the row needs so that no button lies over another.
    const int sides = std::max(vgButton1->isHidden() ? 0 : vgButton1->width(), vgButton4->isHidden() ? 0 : vgButton4->width());
    return middleWidth + 2 * (sides + kBarMargin + kButtonGap);
}

void TFormMessage::PlaceOverMainWindow()
{
    PlaceOver(*this, parentWidget());
}

void TFormMessage::FitMessage()
{
    const QRect text = vgText2->geometry();
    const int buttonsWidth = LayOutButtons();
    // A line wraps only between its words: an address longer than two
    // thirds of the screen still shows whole, as far as the screen allows.
    const TFittedMessage fitted = FitMessageText(*vgText2, text, QSize(kWidth, kTopHeight + kMiddleHeight + kBottomHeight),
                                                 kTopHeight + kBottomHeight, ScreenRoom(*this, parentWidget()));
    const int width = std::max(fitted.width, buttonsWidth);
    setFixedSize(width, kTopHeight + fitted.middleHeight + kBottomHeight);
    top_->resize(width, kTopHeight);
    vgText1->resize(width - 20, kTopHeight);
    middle_->resize(width, fitted.middleHeight);
    NonVGLayout->resize(width, fitted.middleHeight);
    vgText2->resize(fitted.text);
    bottom_->setGeometry(0, kTopHeight + fitted.middleHeight, width, kBottomHeight);
    LayOutButtons();
    PlaceOverMainWindow();
}

// The connection module writes the text to its log once the dialog closes.
// The lines after the address say which servers were asked and what each
// answered: the whole text shows.
int ShowDownloadErrorDialog(const QString &text, const QString &title)
{
    TFormMessage form(Owner());
    form.NonVGLayout->hide();
    form.vgText1->setText(title);
    form.vgText2->setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    form.FitMessage();
    return form.exec();
}

int ShowFileErrorBox(const QString &text, const QString &title)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
                    QApplication::activeWindow());
    box.setEscapeButton(QMessageBox::Abort);
    ReturnKeyboardOnClose(box);
    switch (box.exec()) {
    case QMessageBox::Retry:
        return FileErrorRetry;
    case QMessageBox::Ignore:
        return FileErrorIgnore;
    default:
        return FileErrorAbort;
    }
}

int ShowMessageList(const QStringList &lines)
{
    TFormMessage form(Owner());
    form.vgButton1->hide();
    form.vgButton3->hide();
    form.vgButton4->hide();
    form.vgButton2->show();
    form.NonVGLayout->show();
    form.NonVGLayout->raise();
    form.vgButton2->setDefault(true);
    form.vgButton2->setFocus();
    form.TextEdit->setPlainText(lines.join(QLatin1Char('\n')));
    form.LayOutButtons();
    form.PlaceOverMainWindow();
    return form.exec();
}

void InstallDownloadDialogs()
{
    TDownloadManager::GetInstance()->SetMessageListDialog(ShowMessageList);
}
