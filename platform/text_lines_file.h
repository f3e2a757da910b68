#pragma once

#include <QString>
#include <QStringList>

// Text files of one entry per line, as the original's string lists saved
// them: in the ANSI code page, unless the file was read with a UTF-8 or
// UTF-16 byte-order mark.
// With `maxBytes` only that much of the file is read. Only a regular file
// (or a link to one) is read: anything else sets `ok` false, unread.
QStringList LoadTextLines(const QString &path, bool *ok = nullptr, qint64 maxBytes = -1);

// The lines of such a text already in memory.
QStringList TextLinesFromBytes(const QByteArray &bytes);

// In the ANSI code page with CR LF line ends, through a temporary file and a
// rename, creating the folder; false (the old file kept, `error` saying why)
// when anything fails.
bool SaveTextLines(const QString &path, const QStringList &lines, QString *error = nullptr);

// The bytes SaveTextLines writes, for a caller that writes them itself.
QByteArray TextLinesToBytes(const QStringList &lines);
