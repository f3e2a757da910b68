#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace platform {

// The VS_VERSIONINFO tree of a file's version resource, queried the way
// VerQueryValue does. The bytes come from untrusted files: every query stays
// inside them, and a damaged tree simply lacks the values past the damage.
class VersionInfoBlock {
public:
    // Version information is a few kilobytes; anything larger is refused
    // rather than read into memory.
    static constexpr qsizetype kMaxSize = 1024 * 1024;

    // nullopt unless the bytes start with a well-formed "VS_VERSION_INFO"
    // root block (the 16-bit format of Windows 3.x is not supported).
    static std::optional<VersionInfoBlock> FromBytes(QByteArray bytes);

    // First entry of \VarFileInfo\Translation with its 16-bit halves swapped:
    // language in the high half, code page in the low half (0x041504e2).
    std::optional<uint32_t> QueryTranslation() const;

    // Text value at a path such as \StringFileInfo\041504e2\FileVersion.
    // Keys match case-insensitively, as on Windows; the text ends at its
    // terminator. nullopt when the path is not in the tree.
    std::optional<QString> QueryString(const QString &subBlock) const;

private:
    explicit VersionInfoBlock(QByteArray bytes) : bytes_(std::move(bytes)) {}

    QByteArray bytes_;
};

} // namespace platform
