#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <optional>

// Small Windows executables made on the fly, for tests of the version
// resource reader and of everything that recognises products by their files.
namespace testsupport {

struct PeVersionOptions {
    // PE32+ (x64) instead of PE32 (x86).
    bool pe64 = false;
    // Without it the image has no RT_VERSION resource at all.
    bool versionResource = true;
    // Language in the high half, code page in the low half: 0x041504e2 is
    // Polish, Windows-1250. Without it there is no VarFileInfo block.
    std::optional<uint32_t> translation = 0x041504e2u;
    // Key of the string table; empty means the translation as eight
    // lower-case hex digits, or "040904b0" without translation.
    QString stringTableKey;
    // Values of the string table, e.g. {"FileVersion", "2.0.6.0"}.
    QList<QPair<QString, QString>> strings;
    // Cuts the image to this many bytes, as a broken download would.
    std::optional<qsizetype> truncateTo;
};

// An image and where its parts lie, for tests that damage them. Offsets are
// those of the whole image, before any cut.
struct PeImageFixture {
    QByteArray bytes;
    qsizetype headersEnd = 0;      // end of the section table
    qsizetype resourceOffset = 0;  // start of the resource section
    qsizetype versionOffset = 0;   // start of the VS_VERSIONINFO block
    qsizetype versionSize = 0;
};

PeImageFixture BuildPeImage(const PeVersionOptions &options);
QByteArray BuildPeWithVersion(const PeVersionOptions &options);
void WritePeWithVersion(const QString &path, const PeVersionOptions &options);

// Only the VS_VERSIONINFO block of the options.
QByteArray BuildVersionInfo(const PeVersionOptions &options);

} // namespace testsupport
