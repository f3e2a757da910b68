#include "ui/forms/message_form.h"

#include "ui/forms/message_form_layout.h"
#include "ui/agreement_terms.h"
#include "ui/rtf_text.h"

#include "connection/ruv_dm.h"
#include "platform/confined_folder.h"
#include "platform/file_descriptor.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

void LogModeFailure(const QString &reason)
{
    const QString line = QStringLiteral("Agreement text's mode not changed: %1").arg(reason);
    if (RuvDM)
        RuvDM->Log(line);
    else
        qWarning("%s", qUtf8Printable(line));
}

// The text is left writable only while it is replaced or read. Its mode is
// changed from its folder's descriptor with no link followed, so a text that
// is a link leaves the file it points to alone, and the refusal is logged.
void SetWritable(const QString &path, bool writable)
{
    const QFileInfo info(path);
    if (path.isEmpty() || (!info.exists() && !info.isSymLink()))
        return;
    const platform::ConfinedFolder folder(info.absolutePath());
    const platform::FileDescriptor text = folder.Open(info.absoluteFilePath(), O_PATH);
    struct stat status {};
    if (text.get() < 0)
        return LogModeFailure(folder.Error());
    if (::fstat(text.get(), &status) != 0)
        return LogModeFailure(QString::fromLocal8Bit(std::strerror(errno)));
    const mode_t mode = status.st_mode & 07777;
    if (!folder.SetMode(info.absoluteFilePath(), writable ? mode | S_IWUSR : mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)))
        LogModeFailure(folder.Error());
}

} // namespace

using namespace messageform;

bool TMessageForm::ShowAgreement(const QString &checkBoxText, const QString &title)
{
    answered_ = false;
    if (isVisible())
        return false;
    if (agreementAccepted_ || !terms_ || !terms_->IsNeeded()) {
        answer_ = 1;
        answered_ = true;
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
    answered_ = false;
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
