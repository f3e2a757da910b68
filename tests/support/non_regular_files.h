#pragma once

#include <QString>

// Things that can stand where a program expects one of its own files and
// that a plain open-and-read-all would choke on: a FIFO blocks the open
// until a writer comes, a link to /dev/zero never ends, a folder is no file.
namespace testsupport {

enum class StandIn { Fifo, LinkToDevZero, Folder };

inline constexpr StandIn kNonRegularStandIns[] = {StandIn::Fifo, StandIn::LinkToDevZero, StandIn::Folder};

const char *StandInName(StandIn kind);

// Puts the stand-in at `path`, creating its folder; fails the test on error.
void MakeStandIn(const QString &path, StandIn kind);

// True when `path` still holds that stand-in (it was neither replaced nor
// moved).
bool HoldsStandIn(const QString &path, StandIn kind);

// A sparse file of `size` bytes: large to read, nothing on disk.
void MakeSparseFile(const QString &path, qint64 size);

} // namespace testsupport
