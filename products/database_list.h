#pragma once

#include "connection/my_ini_file.h"

#include <QString>

#include <functional>

class TRuvDM;
struct TWebSource;

// The file list of database `name` of the index reply, the `position`th of
// `count`, loaded into `list`; the overall progress moves on to it. A
// database without a section of its own is fetched from where the one before
// it was, so `source` carries over from call to call. False when the list
// could not be fetched.
bool FetchDatabaseList(TRuvDM &dm, TWebSource &source, const TMyIniFile &index, const QString &name, int position,
                       int count, TMyIniFile &list);

// The names under the keys "0", "1", ... of an index section: as many numbers
// as the section holds lines, so a gap in the numbers drops the names after
// it that the count does not reach. Empty names are passed over; `visit`
// gets each name with its place among the numbers.
void ForEachListedName(const TMyIniFile::SectionBody &section,
                       const std::function<void(const QString &name, int position, int count)> &visit);
