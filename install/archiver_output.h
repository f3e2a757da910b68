#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// What the archiver prints: its technical listing ("l -slt -ba") and its
// progress line ("-bsp1").

struct ArchiveEntry {
    QString path;
    qint64 size = 0;
    bool folder = false;
    // Why the entry may not be written to disk; empty when it may.
    QString refusal;
};

// The entries of a listing, in archive order; nullopt when the text is not
// a listing (a line in an entry that is neither "key = value" nor blank, as a
// name with a line break in it would give). Lines before the first entry,
// such as the archiver's question for a password, are passed over.
std::optional<std::vector<ArchiveEntry>> ParseArchiveListing(const QByteArray &text);

// Follows the progress line, which the archiver redraws in place with
// backspaces: "NN%" and, once files are done, their count after it.
class ArchiverProgress {
public:
    // False when the chunk changed neither figure.
    bool Take(const QByteArray &chunk);
    int Percent() const { return percent_; }
    int FilesDone() const { return files_; }

private:
    bool TakeSegment(const QByteArray &segment);

    QByteArray pending_;
    int percent_ = 0;
    int files_ = 0;
};
