#pragma once

#include <QByteArray>
#include <QString>

// The server's offer replies kept between runs in TEMP/TFILES. On disk they
// are scrambled with one key byte so they are not plain text; a plain reply
// starts with "[" or "<", which the key never produces, so either form reads.
namespace ReplyCache {

constexpr char kKey = 0x5A;

// XOR with the key, in place; its own inverse.
void Scramble(QByteArray &bytes);

// True when the file cannot be opened for reading (a missing one included)
// or is no regular file.
bool IsFileLocked(const QString &path);

// The cached reply, unscrambled when needed; empty when there is no readable
// copy (the caller then asks the server). Only a regular file of at most
// kMaxReplyBytes is read; anything else is refused with a log line.
QByteArray Load(const QString &path);

// Writes the reply scrambled to `path`, or plain to `path` + "_de" when
// `noDecode` is set; through a temporary file, so a failed write leaves the
// old copy. Skipped when the file exists but cannot be read; failures are
// swallowed, the reply in memory serves anyway.
void Save(const QString &path, const QByteArray &reply, bool noDecode);

} // namespace ReplyCache
