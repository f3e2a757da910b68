#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

class TMyIniFile;
class TRuvDM;

// What the server says a download must be. Unset fields are not checked; a
// size given in a form that is no number is kept as -1, which no file has.
struct ExpectedFile {
    std::optional<qint64> size;
    QString md5;

    // The keys "size" and "md5" of a section of a reply, or the keys named.
    static ExpectedFile FromSection(const TMyIniFile &reply, const QString &section,
                                    const QString &sizeKey = QStringLiteral("size"),
                                    const QString &md5Key = QStringLiteral("md5"));
    bool Matches(TRuvDM &dm, const QString &path) const;
};

struct VerifiedDownload {
    QString url;
    QString path;          // where the file goes; its folder must exist
    ExpectedFile expected;
    QDateTime date;        // the file's date once in place; not set when invalid
    bool executable = false;
    int attempts = 3;
    // Without an expected size, a reply longer than this (above 0) fails.
    qint64 maxBytes = 0;
    // The folder the path stays in: nothing below it is reached through a
    // symbolic link. Empty: the path's own folder.
    QString base = {};
};

// Downloads through a temporary file beside the target, silently, stopping at
// the first attempt that brings a complete file matching what is expected.
// Only that file is renamed over the target; after a failure the target is
// as it was and no temporary file is left.
bool DownloadVerified(TRuvDM &dm, const VerifiedDownload &download);

// The file's date in the 2-second grain of the packed file dates; the base
// date 1899-12-30 when the file is missing.
QDateTime FileDateOf(const QString &path);

// True when `local`, a file date, is earlier than the server's `remote`. The
// server's date is taken in the grain of file dates first: a file dated with
// it reads back up to a second earlier and would otherwise look old forever.
bool IsEarlierFileDate(const QDateTime &local, const QDateTime &remote);
