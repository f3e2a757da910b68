#pragma once

#include <QString>
#include <QStringList>

#include <mutex>

// The environment module's diagnostic log: lines collected at start-up and
// written once, then lines the download manager appends from its worker
// thread, which stay in memory. Every operation takes the lock.
class TInstallationLog {
public:
    void Add(const QString &line);
    QStringList Lines() const;
    int Count() const;
    void Clear();

    // Replaces the file with the lines in the 8-bit code page, each ended
    // by CR LF; written beside the target and renamed over it. The folder is
    // created when missing. On failure `error` tells why.
    bool SaveToFile(const QString &path, QString *error = nullptr) const;

private:
    mutable std::mutex mutex_;
    QStringList lines_;
};
