#pragma once

#include "environment/translation.h"

#include <QString>

// The user text of that number; the window's own caption while there is no
// translation object.
inline QString UserCaption(int number, const QString &designed)
{
    return TLUM ? TLUM->GetText(number) : designed;
}
