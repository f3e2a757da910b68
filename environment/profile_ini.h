#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include <vector>

// A small ini file read and written as the Windows profile functions do:
// sections and keys found without regard to letter case, the first match
// wins, values trimmed and freed of one pair of enclosing quotes. Used for
// the files the program keeps beside itself and on installation media
// (jezyk.ini, Setup.ini); they are 8-bit text in the program's code page
// (UTF-8 when they start with a byte-order mark).
class TProfileIni {
public:
    // An empty file in memory.
    TProfileIni() = default;
    // Reads the file now; a missing or unreadable file, or anything but a
    // regular file, reads as empty. Only the first megabyte of a larger file
    // is read.
    explicit TProfileIni(const QString &path);

    // The file was read (wholly or its first megabyte).
    bool FileExisted() const { return existed_; }
    // False when the file was there but could not be read, or only in part.

    QString ReadString(const QString &section, const QString &key, const QString &defaultValue) const;
    // The value as a decimal number (or hexadecimal with "0x" or "$");
    // `defaultValue` when missing or not a number.
    int ReadInteger(const QString &section, const QString &key, int defaultValue) const;
    // As the VCL's SectionExists: the section holds at least one key.
    bool SectionExists(const QString &section) const;

    // Changes the first matching key or appends it to its section, which is
    // appended to the file when missing. In memory until Save.
    void WriteString(const QString &section, const QString &key, const QString &value);
    bool ReadWhole() const { return readWhole_; }

    // Writes the whole file in the 8-bit code page with CR LF line ends,
    // beside the target and renamed over it. Refused (false, nothing
    // written) when the file was not read whole, as saving would cut it.
    bool Save(const QString &path) const;
    // The bytes Save writes, for a writer confined to a base folder; nothing
    // (with the same warning) when the file was not read whole.
    std::optional<QByteArray> Bytes(const QString &path) const;

private:
    QStringList Texts() const;
    // Saving a file not read whole would cut it; says so when it may not.
    bool MaySave(const QString &path) const;

    struct Line {
        QString text;
        QString section; // folded name of the section the line belongs to
        QString key;     // folded key; empty for headers, comments, blank lines
    };
    const Line *Find(const QString &section, const QString &key) const;

    std::vector<Line> lines_;
    bool existed_ = false;
    bool readWhole_ = true;
};
