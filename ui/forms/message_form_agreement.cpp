#include "ui/forms/message_form.h"

#include "ui/forms/message_form_layout.h"
#include "ui/agreement_terms.h"
#include "ui/rtf_text.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>

#include <algorithm>

namespace {

// The text is left writable only while it is replaced or read.
void SetWritable(const QString &path, bool writable)
{
    if (path.isEmpty() || !QFile::exists(path))
        return;
    const QFileDevice::Permissions owner = QFileDevice::WriteOwner | QFileDevice::WriteUser;
    const QFileDevice::Permissions all = owner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    const QFileDevice::Permissions current = QFile::permissions(path);
    QFile::setPermissions(path, writable ? current | owner : current & ~all);
}

} // namespace

using namespace messageform;

bool TMessageForm::ShowAgreement(const QString &checkBoxText, const QString &title)
{
    if (isVisible())
        return false;
    if (agreementAccepted_ || !terms_ || !terms_->IsNeeded()) {
        answer_ = 1;
        return true;
    }
    agreementMode_ = true;
    setFixedSize(kAgreementWidth, kAgreementHeight);
    CentreOnMainForm();
    PlaceButtons(148, 196, 306);
    RectangleMiddle->hide();
    // The text and the box each whole: the box in the strip between the text
    // and the buttons.
    RichEditLicense->setGeometry(2, kTopHeight, kAgreementWidth - 4, kLicenceTextHeight);
    RectangleMiddleLic->setGeometry(0, kTopHeight + kLicenceTextHeight, kAgreementWidth,
                                    kAgreementHeight - kBottomHeight - kTopHeight - kLicenceTextHeight);
    LicenceCheckBox->move(8, 2);
    RectangleMiddleLic->show();
    RichEditLicense->show();
    ButtonOk->hide();
    ButtonOk->setEnabled(false);
    ButtonYes->show();
    ButtonNo->show();
    ButtonYes->setEnabled(false);
    LicenceCheckBox->setChecked(false);
    LicenceCheckBox->setText(checkBoxText);
    // Only the box and its text take a click: the box is as wide as they are.
    LicenceCheckBox->resize(std::min(kLicenceBoxWidth, LicenceCheckBox->sizeHint().width()), kLicenceBoxHeight);
    TextWindowTitle->setText(title);
    setWindowTitle(title);
    ButtonYes->setText(Caption(145, QStringLiteral("Tak")));
    ButtonNo->setText(Caption(5, QStringLiteral("Anuluj")));
    // What the empty box says when no text could be had.
    RichEditLicense->setPlaceholderText(Caption(129, QStringLiteral("Nie udało się pobrać treści licencji.")));
    if (!agreementLoaded_)
        LoadAgreementText();
    ButtonNo->setFocus();
    answer_ = 0;
    RunModal();
    agreementMode_ = false;
    SetWritable(terms_->TextPath(), false);
    if (answer_ == 1) {
        agreementAccepted_ = true;
        terms_->Accepted();
    }
    return answer_ == 1;
}

// A text that is missing, unreadable or due for renewal is fetched first. A
// text that could not be had is tried again at the next showing; meanwhile
// the empty box says so and acceptance is offered all the same.
void TMessageForm::LoadAgreementText()
{
    const QString path = terms_->TextPath();
    SetWritable(path, true);
    if (terms_->IsDownloadNeeded()) {
        terms_->DownloadText();
        ReadAgreementFile(path);
    } else if (!ReadAgreementFile(path)) {
        terms_->DownloadText();
        ReadAgreementFile(path);
    }
    agreementLoaded_ = !RichEditLicense->document()->isEmpty();
}

bool TMessageForm::ReadAgreementFile(const QString &path)
{
    RichEditLicense->clear();
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    RichEditLicense->setHtml(rtf::Read(file.read(rtf::kMaxInputBytes)).ToHtml());
    return true;
}

void TMessageForm::LicenceCheckBoxClick()
{
    ButtonYes->setEnabled(LicenceCheckBox->isChecked());
}
