#pragma once

#include "ui/user_caption.h"

#include <QString>

// Sizes and captions shared by the parts of the message dialog.
namespace messageform {

constexpr int kWidth = 472;
constexpr int kHeight = 200;
constexpr int kAgreementWidth = 572;
constexpr int kAgreementHeight = 400;
constexpr int kTopHeight = 27;
constexpr int kBottomHeight = 50;
constexpr int kButtonY = 14;
// The message in the band between the title and the buttons: beside the
// picture in a question, centred with room at either edge in an information.
constexpr int kPictureWidth = 106;
constexpr int kMessageTop = 22;
constexpr int kMessageHeight = 75;
constexpr int kMessageMargin = 10;
// The title's room in its band: the band's width less this.
constexpr int kTitleBeside = 62;
// The agreement's text under the title band; the acceptance box below it.
constexpr int kLicenceTextHeight = 300;
constexpr int kLicenceBoxWidth = 470;
constexpr int kLicenceBoxHeight = 19;

// The user text of that number; the dialog's own caption while there is no
// translation object.
inline QString Caption(int number, const QString &designed)
{
    return UserCaption(number, designed);
}

} // namespace messageform
