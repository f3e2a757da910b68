/*
 * Finds values in a version-resource tree kept as raw bytes. Each block is a 6-byte header of
 * length, value length and type, a UTF-16 key ending in a zero word, padding to 4 bytes, the
 * value, and then child blocks, each 4-aligned. Resolve parses the root and, for each
 * backslash-separated key, searches the current block's children with FindChild; the query methods
 * then read the found block's value. Every offset is kept within the enclosing block's end.
 */
#include "platform/version_info_block.h"

#include "platform/little_endian.h"

#include <QList>
#include <QStringView>

#include <algorithm>

namespace platform {

namespace {

// wLength, wValueLength, wType.
constexpr qint64 kHeaderSize = 6;
// Type 1 marks a text value; any other type is read as binary.
constexpr uint16_t kTextType = 1;

qint64 Align4(qint64 offset)
{
    // Rounds up to a multiple of four: 6 becomes 8, while 8 stays 8.
    return (offset + 3) & ~qint64(3);
}

// One block of the tree. Offsets are into the whole version information,
// whose start is 4-aligned in the file, so alignment is relative to it.
struct Node {
    // One past the block's last byte: its start plus its stored length.
    qint64 end = 0;
    uint16_t valueLength = 0;
    QString key;
    qint64 valueBegin = 0;
    qint64 valueEnd = 0;
    qint64 childrenBegin = 0;
};

// limit is the end of the enclosing block; a length below the header size or past limit rejects
// the block.
std::optional<Node> ParseNode(QByteArrayView data, qint64 at, qint64 limit)
{
    const qint64 length = ReadLe16(data, at);
    if (length < kHeaderSize || length > limit - at)
        return std::nullopt;
    Node node;
    node.end = at + length;
    node.valueLength = ReadLe16(data, at + 2);
    const uint16_t type = ReadLe16(data, at + 4);
    qint64 pos = at + kHeaderSize;
    // A key whose terminator does not fit inside the block makes the whole block invalid.
    for (;; pos += 2) {
        if (pos + 2 > node.end)
            return std::nullopt;
        const char16_t c = ReadLe16(data, pos);
        if (c == 0)
            break;
        node.key.append(QChar(c));
    }
    // Text values count UTF-16 units, binary values bytes.
    const qint64 valueBytes = type == kTextType ? 2 * qint64(node.valueLength) : node.valueLength;
    // For "VS_VERSION_INFO" at offset 0 the key fills bytes 6 to 35 and its terminator sits at 36,
    // so the value starts at Align4(38) = 40; clamping to end turns a truncated block into an
    // empty value.
    node.valueBegin = std::min(Align4(pos + 2), node.end);
    node.valueEnd = std::min(node.valueBegin + valueBytes, node.end);
    // Not clamped: a value running past the end only stops FindChild's loop at once.
    node.childrenBegin = Align4(node.valueBegin + valueBytes);
    return node;
}

std::optional<Node> FindChild(QByteArrayView data, const Node &parent, QStringView key)
{
    qint64 at = parent.childrenBegin;
    // The walk stops when fewer than a header's six bytes remain in the parent.
    while (at + kHeaderSize <= parent.end) {
        const std::optional<Node> child = ParseNode(data, at, parent.end);
        if (!child)
            return std::nullopt;
        if (QStringView(child->key).compare(key, Qt::CaseInsensitive) == 0)
            return child;
        // Siblings start at the next 4-aligned offset after the previous block's end.
        at = Align4(child->end);
    }
    return std::nullopt;
}

std::optional<Node> Resolve(QByteArrayView data, const QString &subBlock)
{
    std::optional<Node> node = ParseNode(data, 0, data.size());
    // Empty parts are skipped, so "\VarFileInfo\Translation" yields two keys and an empty path
    // yields the root itself.
    const QList<QStringView> path = QStringView(subBlock).split(u'\\', Qt::SkipEmptyParts);
    for (const QStringView key : path) {
        // Once one key is missing, nullopt is returned for the whole path.
        if (!node)
            break;
        node = FindChild(data, *node, key);
    }
    return node;
}

} // namespace

std::optional<VersionInfoBlock> VersionInfoBlock::FromBytes(QByteArray bytes)
{
    // The size is refused before any parsing.
    if (bytes.size() > kMaxSize)
        return std::nullopt;
    const std::optional<Node> root = ParseNode(bytes, 0, bytes.size());
    if (!root || root->key.compare(u"VS_VERSION_INFO", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    return VersionInfoBlock(std::move(bytes));
}

std::optional<uint32_t> VersionInfoBlock::QueryTranslation() const
{
    const std::optional<Node> node = Resolve(bytes_, QStringLiteral("\\VarFileInfo\\Translation"));
    if (!node || node->valueEnd - node->valueBegin < 4)
        return std::nullopt;
    // Stored as the words language, code page.
    const uint32_t raw = ReadLe32(bytes_, node->valueBegin);
    // Stored words 0x0415 then 0x04E2 read little-endian as 0x04E20415; swapping the halves gives
    // 0x041504E2.
    return (raw << 16) | (raw >> 16);
}

std::optional<QString> VersionInfoBlock::QueryString(const QString &subBlock) const
{
    const std::optional<Node> node = Resolve(bytes_, subBlock);
    if (!node)
        return std::nullopt;
    QString text;
    // A present but empty value gives an empty string, not nullopt, which is kept for a missing
    // path.
    if (node->valueLength == 0)
        return text;
    // Compilers disagree on whether the length counts the terminator (or
    // counts bytes), so read up to the terminator, within the block.
    for (qint64 pos = node->valueBegin; pos + 2 <= node->end; pos += 2) {
        const char16_t c = ReadLe16(bytes_, pos);
        if (c == 0)
            break;
        text.append(QChar(c));
    }
    return text;
}

} // namespace platform
