#pragma once

#include <QString>

// Texts are kept on one line each; the two-character escapes "\r" and "\n"
// stand for a carriage return and a line feed.
inline QString ExpandLineBreakEscapes(QString text)
{
    return text.replace(QStringLiteral("\\r"), QStringLiteral("\r")).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}
