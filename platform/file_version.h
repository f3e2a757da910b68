#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// Versions of four numbers: read from the version resources of the products'
// executables, parsed from texts of the server and the ini files, compared.
namespace platform {

struct TFileVersion {
    int32_t Major = 0;
    int32_t Minor = 0;
    int32_t Release = 0;
    int32_t Build = 0;

    TFileVersion() = default;
    constexpr TFileVersion(int32_t major, int32_t minor, int32_t release, int32_t build)
        : Major(major), Minor(minor), Release(release), Build(build)
    {
    }
    // As ParseVersion does.
    explicit TFileVersion(const QString &text);

    friend bool operator==(const TFileVersion &, const TFileVersion &) = default;
};

// The buffers of the original are MAX_PATH characters long.
inline constexpr int kVersionBufferLength = 260;

// Length of the text of a string value of the file's version resource, found
// in the string table named by the first entry of its translation table; 0
// when the file, the translation table or the value is missing. With a
// buffer, it receives the text cut to bufferLength - 2 characters (the
// original copies bufferLength - 1 characters counting the terminator), or
// is emptied when there is no value.
int GetFileVersionString(const QString &fileName, const QString &valueName, QString *buffer,
                         int bufferLength);

// The running executable.
QString GetOwnModuleFileName();

// Our executable is no PE file, so its "FileVersion" is the version the
// project is built with.
QString GetOwnFileVersion();

// Sets the version to 0.0.0.0, then parses the file's "FileVersion" value;
// true when that value has at least one character.
bool ReadFileVersion(TFileVersion &version, const QString &fileName);

// Up to four numbers separated by '.', ',' or line breaks; blanks around a
// number are dropped and empty pieces skipped ("2..6" is 2.6.0.0). A piece
// that is no 32-bit decimal integer gives -1; missing parts stay 0.
void ParseVersion(TFileVersion &version, const QString &text);
// The same for an 8-bit text in the ANSI code page.
void ParseVersionA(TFileVersion &version, const QByteArray &text);
TFileVersion VersionFromText(const QByteArray &text);

// "%d.%d.%d.%d".
QString VersionToString(const TFileVersion &version);

// Strict comparisons, part by part from Major: equal versions are neither
// lower nor higher, and -1 (an unreadable part) sorts below 0.
bool IsVersionLower(const TFileVersion &a, const TFileVersion &b);
bool IsVersionHigher(const TFileVersion &a, const TFileVersion &b);

} // namespace platform

// The rest of the program knows the version records by their plain names.
using platform::GetFileVersionString;
using platform::GetOwnFileVersion;
using platform::GetOwnModuleFileName;
using platform::IsVersionHigher;
using platform::IsVersionLower;
using platform::ParseVersion;
using platform::ParseVersionA;
using platform::ReadFileVersion;
using platform::TFileVersion;
using platform::VersionFromText;
using platform::VersionToString;
