#pragma once

#include <QString>

class TMyIniFile;
class TRuvDM;
struct TWebSource;

// The file list of database `name` of the index reply, the `position`th of
// `count`, loaded into `list`; the overall progress moves on to it. A
// database without a section of its own is fetched from where the one before
// it was, so `source` carries over from call to call. False when the list
// could not be fetched.
bool FetchDatabaseList(TRuvDM &dm, TWebSource &source, const TMyIniFile &index, const QString &name, int position,
                       int count, TMyIniFile &list);
