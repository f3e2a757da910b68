#pragma once

#include <QString>

// The family every window of the program asks for, as on the system the
// program comes from. Where the system lacks it, the font configuration's
// nearest family is drawn instead.
inline QString WindowFontFamily()
{
    return QStringLiteral("Tahoma");
}
