#pragma once

#include <QString>

#include <string_view>

// The debugger output of the original. Lines go to the file named by
// QUILLON_TRACE ("-" for stderr) and are dropped when it is unset, so a
// normal run costs nothing and a test or a support case can switch them on.
namespace platform {

void OutputDebugString(const QString &text);

// Qt's own messages (its warnings, the web engine's description of its
// context, ...) go where the traces go: a run's stderr carries only what the
// run itself has to say, and a support case still sees every warning by
// setting QUILLON_TRACE. A fatal message is written to stderr as well, since
// the process ends with it.
void TraceQtMessages();

} // namespace platform

namespace platform {

// A unit's name in a trace line is its source file's base name without the
// extension ("start_form" for start_form.cpp), the short form every line of a
// trace takes, whoever wrote it.
consteval std::string_view TraceUnitName(std::string_view fileName)
{
    return fileName.substr(0, fileName.rfind('.'));
}

} // namespace platform

// The calling unit's name, fixed when it is compiled. __FILE_NAME__ carries no
// folder, so no checkout or build path reaches the program, and a unit whose
// trace names itself compiles to the same object in every checkout (the shared
// compiler cache finds it).
#define QUILLON_TRACE_UNIT (::platform::TraceUnitName(__FILE_NAME__))

// One trace line "Quillon.EXE: <source>:<line> <text>", cut to 255
// characters as the original's fixed buffer cuts it.
void DebugTrace(std::string_view sourceFile, int line, const QString &text);
