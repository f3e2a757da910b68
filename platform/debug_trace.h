#pragma once

#include <QString>

#include <string_view>

// The debugger output of the original. Lines go to the file named by
// QUILLON_TRACE ("-" for stderr) and are dropped when it is unset, so a
// normal run costs nothing and a test or a support case can switch them on.
namespace platform {

void OutputDebugString(const QString &text);

// Qt's messages, the program's own warnings among them, go where the traces
// go. Warnings and errors reach stderr as well (the run's own, and Qt's
// reasons for what failed), all but a few of Qt's notes that are no news to
// whoever started the run (the offscreen platform's, a missing
// XDG_RUNTIME_DIR), which only the trace keeps; so does every note and
// debugging line. A trace on stderr gets each line once.
void TraceQtMessages();

// The run's own words on stderr (its warnings, why a start failed, a run's
// summary): on the stderr the process started with, also once
// SendOthersStderrToTrace has moved everyone else's. `text` ends its lines.
void WriteToStderr(const QByteArray &text);

// From here on what others write to the process's stderr goes to the trace
// file: the web engine's own lines, written by the engine's threads and by
// the helper processes it starts, which Qt's messages never carry, and what
// any process the run starts writes there. Only when QUILLON_TRACE names a
// file (on "-" they are on stderr with the rest of the trace); false when
// nothing was moved.
bool SendOthersStderrToTrace();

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
