// TMessageForm, the information, question, licence-agreement dialog and the no-internet notice.
// Enter presses the button that has the focus (no button is the default, so with the focus on the
// agreement's box Enter presses none); Escape and the window manager's close do the dialog's
// cancel: the information closes, the agreement is cancelled, and the question and the notice,
// which have none, stay open until answered. In the agreement the acceptance box lies in its own
// strip between the text and the buttons; a text that could not be had leaves the box empty with
// one line saying so (text 129), and acceptance is offered all the same. The text is writable only
// while it is replaced or read; its mode is changed from its folder's descriptor with no link
// followed (a text that is a link is logged and left as it is).
#include "ui/forms/message_form.h"

#include "environment/application_end.h"
#include "environment/forms/dialog_keys.h"
#include "environment/forms/dialog_place.h"
#include "environment/forms/dialog_skin.h"
#include "ui/forms/message_form_layout.h"
#include "ui/forms/scroll_handle_style.h"
#include "ui/window_font.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QTextBrowser>

using namespace messageform;

TMessageForm *MessageForm = nullptr;

TMessageForm::TMessageForm(QWidget *mainForm)
    : QDialog(mainForm, Qt::Dialog | Qt::FramelessWindowHint)
    , mainForm_(mainForm)
    , exitProcess_([](int code) { ExitProcess(code); })
{
    BuildSurface();
    InternetTimer.setInterval(1000);
    InternetTimer.setSingleShot(true);
    closeTimer_.setSingleShot(true);
    connect(&InternetTimer, &QTimer::timeout, this, [this] { InternetTimerTimer(); });
    connect(&closeTimer_, &QTimer::timeout, this, [this] {
        noInternet_ = false;
        done(QDialog::Accepted);
    });
    connect(ButtonYes, &QPushButton::clicked, this, [this] { ButtonYesClick(); });
    connect(ButtonNo, &QPushButton::clicked, this, [this] { ButtonNoClick(); });
    connect(ButtonOk, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(LicenceCheckBox, &QCheckBox::toggled, this, [this] { LicenceCheckBoxClick(); });
    setFixedSize(kWidth, kHeight);
}

void TMessageForm::BuildSurface()
{
    QFont font(WindowFontFamily());
    font.setPointSize(9);
    setFont(font);
    backgroundTop_ = new QWidget(this);
    backgroundTop_->setObjectName(QStringLiteral("BackgroundTop"));
    TextWindowTitle = new QLabel(backgroundTop_);
    QFont titleFont = font;
    titleFont.setBold(true);
    titleFont.setPointSize(12);
    TextWindowTitle->setFont(titleFont);
    TextWindowTitle->setGeometry(16, 4, 410, 19);

    RectangleMiddle = new QWidget(this);
    ImageIllustration = new QLabel(RectangleMiddle);
    ImageIllustration->setGeometry(0, 0, 106, 123);
    ImageIllustration->setAlignment(Qt::AlignCenter);
    TextMessage = new QLabel(RectangleMiddle);
    QFont messageFont = font;
    messageFont.setPointSize(12);
    TextMessage->setFont(messageFont);
    TextMessage->setWordWrap(true);

    RectangleMiddleLic = new QWidget(this);
    LicenceCheckBox = new QCheckBox(QStringLiteral("Akceptuję licencję"), RectangleMiddleLic);
    RichEditLicense = new QTextBrowser(this);
    RichEditLicense->setReadOnly(true);
    RichEditLicense->setOpenLinks(false);
    // Tab reaches the text to scroll it by keys: its frame says when it has
    // the focus. The scroll bar's handle stands out from its groove, so that
    // how much is left to read shows; its arrows stay the platform's.
    RichEditLicense->setStyleSheet(QStringLiteral(
        "QTextBrowser { border: 1px solid #9aa5b1; }"
        "QTextBrowser:focus { border: 2px solid palette(highlight); }"));
    auto *handleStyle = new TScrollHandleStyle(QColor(0x5f, 0x70, 0x89));
    handleStyle->setParent(this);
    RichEditLicense->verticalScrollBar()->setStyle(handleStyle);
    RichEditLicense->hide();

    backgroundBottom_ = new QWidget(this);
    backgroundBottom_->setObjectName(QStringLiteral("BackgroundBottom"));
    ButtonYes = new QPushButton(QStringLiteral("Tak"), backgroundBottom_);
    ButtonOk = new QPushButton(QStringLiteral("OK"), backgroundBottom_);
    ButtonNo = new QPushButton(QStringLiteral("Nie"), backgroundBottom_);
    ButtonYes->resize(122, 26);
    ButtonOk->resize(181, 26);
    ButtonNo->resize(122, 26);
    // No button is the dialog's own default: Enter presses the one with the
    // focus, which is marked as the default, and with the focus on the
    // agreement's box or text it presses none.
    for (QPushButton *button : {ButtonYes, ButtonOk, ButtonNo})
        button->setAutoDefault(false);
    PressFocusedButtonOnEnter(*this);
    MarkEnterButton(*this);
    ReturnKeyboardOnClose(*this);
    SkinDialog(*this, backgroundTop_, backgroundBottom_);
}

void TMessageForm::PlaceButtons(int yesX, int okX, int noX)
{
    backgroundTop_->setGeometry(0, 0, width(), kTopHeight);
    TextWindowTitle->resize(width() - kTitleBeside, TextWindowTitle->height());
    backgroundBottom_->setGeometry(0, height() - kBottomHeight, width(), kBottomHeight);
    ButtonYes->move(yesX, kButtonY);
    ButtonOk->move(okX, kButtonY);
    ButtonNo->move(noX, kButtonY);
}

void TMessageForm::CentreOnMainForm()
{
    PlaceOver(*this, mainForm_);
}

void TMessageForm::SetIllustration(int standardPixmap)
{
    if (standardPixmap < 0) {
        ImageIllustration->clear();
        return;
    }
    const QIcon icon = style()->standardIcon(QStyle::StandardPixmap(standardPixmap));
    ImageIllustration->setPixmap(icon.pixmap(48, 48));
}

void TMessageForm::CommonLayout(const QString &text, const QString &title)
{
    agreementMode_ = false;
    RectangleMiddle->show();
    RectangleMiddleLic->hide();
    RichEditLicense->hide();
    TextMessage->setText(text);
    TextWindowTitle->setText(title);
    setWindowTitle(title);
}

void TMessageForm::RunModal()
{
    ++modalDepth_;
    exec();
    --modalDepth_;
}

// The question and the no-internet notice: Yes and No beside the picture.
void TMessageForm::YesNoLayout(const QString &text, const QString &title, const QString &noCaption,
                               int standardPixmap)
{
    CommonLayout(text, title);
    ButtonYes->setText(Caption(145, QStringLiteral("Tak")));
    ButtonNo->setText(noCaption);
    SetIllustration(standardPixmap);
    ButtonYes->show();
    ButtonNo->show();
    ButtonOk->hide();
    ButtonYes->setEnabled(true);
    TextMessage->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FitMessage(QRect(kPictureWidth, kMessageTop, kWidth - kPictureWidth, kMessageHeight));
}

// The dialog keeps its design while the message fits in it; a longer one
// grows it, wider up to two thirds of the screen and then taller, until the
// whole text shows, with the buttons in the middle of their band.
void TMessageForm::FitMessage(const QRect &designed)
{
    TextMessage->setGeometry(designed);
    const TFittedMessage fitted = FitMessageText(*TextMessage, designed, QSize(kWidth, kHeight),
                                                 kTopHeight + kBottomHeight, ScreenRoom(*this, mainForm_));
    setFixedSize(fitted.width, kTopHeight + fitted.middleHeight + kBottomHeight);
    RectangleMiddle->setGeometry(0, kTopHeight, fitted.width, fitted.middleHeight);
    TextMessage->resize(fitted.text);
    const int shift = (fitted.width - kWidth) / 2;
    PlaceButtons(98 + shift, 146 + shift, 256 + shift);
    CentreOnMainForm();
}

void TMessageForm::ShowInfo(const QString &text, const QString &title)
{
    if (isVisible())
        return;
    CommonLayout(text, title);
    questionShowing_ = false;
    ButtonYes->setText(Caption(145, QStringLiteral("Tak")));
    ButtonNo->setText(Caption(146, QStringLiteral("Nie")));
    SetIllustration(-1);
    ButtonOk->show();
    ButtonYes->hide();
    ButtonNo->hide();
    ButtonOk->setEnabled(true);
    ButtonYes->setEnabled(true);
    TextMessage->setAlignment(Qt::AlignCenter);
    FitMessage(QRect(kMessageMargin, kMessageTop, kWidth - 2 * kMessageMargin, kMessageHeight));
    ButtonOk->setFocus();
    RunModal();
}

bool TMessageForm::AskQuestion(const QString &text, const QString &title, bool yesIsDefault)
{
    answered_ = false;
    if (isVisible())
        return false;
    YesNoLayout(text, title, Caption(146, QStringLiteral("Nie")), QStyle::SP_MessageBoxQuestion);
    (yesIsDefault ? ButtonYes : ButtonNo)->setFocus();
    answer_ = 0;
    answered_ = false;
    questionShowing_ = true;
    RunModal();
    questionShowing_ = false;
    return answer_ == 1;
}

void TMessageForm::ButtonYesClick()
{
    if (noticeShowing_) {
        exitProcess_(1);
        return;
    }
    answer_ = 1;
    answered_ = true;
    done(QDialog::Accepted);
}

void TMessageForm::ButtonNoClick()
{
    if (noticeShowing_)
        return;
    answer_ = 0;
    answered_ = true;
    done(QDialog::Rejected);
}

// Escape and the window manager's close do what the dialog's cancel does:
// the information closes as OK closes it, and the agreement is cancelled
// (its No button is "Cancel"). A question has no cancel, so it stays open
// until Yes or No: a close is no answer. The no-internet notice ends only
// by Yes or by the connection's return.
void TMessageForm::reject()
{
    if (noticeShowing_ || questionShowing_)
        return;
    if (agreementMode_) {
        ButtonNoClick();
        return;
    }
    done(QDialog::Accepted);
}
