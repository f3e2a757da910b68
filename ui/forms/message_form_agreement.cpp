#include "ui/forms/message_form.h"

#include "ui/forms/message_form_layout.h"
#include "ui/agreement_terms.h"
#include "ui/rtf_text.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>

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
    RectangleMiddleLic->setGeometry(0, 303, kAgreementWidth, 19);
    LicenceCheckBox->setGeometry(2, 0, 470, 19);
    RectangleMiddleLic->show();
    RichEditLicense->setGeometry(2, 27, 568, 300);
    RichEditLicense->show();
    ButtonOk->hide();
    ButtonOk->setEnabled(false);
    ButtonYes->show();
    ButtonNo->show();
    ButtonYes->setEnabled(false);
    LicenceCheckBox->setChecked(false);
    LicenceCheckBox->setText(checkBoxText);
    TextWindowTitle->setText(title);
    setWindowTitle(title);
    ButtonYes->setText(Caption(145, QStringLiteral("Tak")));
    ButtonNo->setText(Caption(5, QStringLiteral("Anuluj")));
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

// A text that is missing, unreadable or due for renewal is fetched first. An
// empty text is tried again at the next showing.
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

// Yes needs the box ticked and a text to accept.
void TMessageForm::LicenceCheckBoxClick()
{
    ButtonYes->setEnabled(LicenceCheckBox->isChecked() && !RichEditLicense->document()->isEmpty());
}
