#pragma once

#include <QByteArray>
#include <QString>

// The maker's 8-bit texts (ini files, server replies, version resources read
// with the ANSI functions) are in the Windows ANSI code page, Windows-1250 on
// the machines the program was written for. Every conversion goes through here.
namespace platform {

QString FromAnsi(const QByteArray &bytes);
// Characters the code page lacks become "?", as WideCharToMultiByte does.
QByteArray ToAnsi(const QString &text);

} // namespace platform
