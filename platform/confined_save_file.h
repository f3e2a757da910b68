#pragma once

#include "platform/confined_folder.h"

#include <QByteArray>
#include <QFile>
#include <QString>

// A whole new file at a path below a confined folder, as QSaveFile gives one
// but with no symbolic link followed on the way: the bytes go to a hidden
// file beside the target, created from the folder's descriptor, which
// replaces the target only at Commit. Until then the target is the old file;
// a writer given up (or destroyed uncommitted) leaves no trace.
namespace platform {

class ConfinedSaveFile {
public:
    ConfinedSaveFile(const ConfinedFolder &folder, const QString &target);
    ~ConfinedSaveFile();
    ConfinedSaveFile(const ConfinedSaveFile &) = delete;
    ConfinedSaveFile &operator=(const ConfinedSaveFile &) = delete;

    // False when the hidden file cannot be made; Error() says why.
    bool Open();
    // The hidden file, open for reading and writing after Open.
    QFile &Device() { return file_; }
    // Renames the hidden file over the target when every write went well.
    bool Commit();
    void Cancel();

    // Why Open or Commit failed, for the caller's log line.
    const QString &Error() const { return error_; }
    // True when the failure was a symbolic link met on the way.
    bool MetLink() const { return metLink_; }
    // The hidden file's full path while it is open, for a check that reads
    // it by name before Commit.
    const QString &TemporaryPath() const { return temporary_; }

    // ".<name>.<8 hexadecimal digits>.part": the name of the hidden file,
    // by which a copy cut short is known and cleared later.
    static QString TemporaryName(const QString &fileName);

private:
    bool Failed();

    const ConfinedFolder &folder_;
    QString target_;
    QString temporary_;
    QFile file_;
    QString error_;
    bool metLink_ = false;
};

// Writes `bytes` as the whole new content of `path` below the folder, through
// a hidden file renamed over it. On failure `error` (when given) says why.
bool WriteConfined(const ConfinedFolder &folder, const QString &path, const QByteArray &bytes, QString *error = nullptr);

} // namespace platform
