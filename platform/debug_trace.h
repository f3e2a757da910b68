#pragma once

#include <QString>

// The debugger output of the original. Lines go to the file named by
// QUILLON_TRACE ("-" for stderr) and are dropped when it is unset, so a
// normal run costs nothing and a test or a support case can switch them on.
namespace platform {

void OutputDebugString(const QString &text);

} // namespace platform

// One trace line "Quillon.EXE: <source>:<line> <text>", cut to 255
// characters as the original's fixed buffer cuts it.
void DebugTrace(const char *sourceFile, int line, const QString &text);
