/*
 * Reads, parses, prints and compares four-part versions. GetFileVersionString takes the first
 * translation of a file's version resource and builds the string-table path to query;
 * ReadFileVersion feeds that text to ParseVersion, which splits it at separators and converts each
 * piece with PieceToInt. The comparisons order the four parts from Major down through a tuple of
 * references.
 */
#include "platform/file_version.h"

#include "platform/ansi_codepage.h"
#include "platform/pe_version_resource.h"

#include <QFileInfo>
#include <QStringView>

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>

namespace platform {

namespace {

bool IsSeparator(QChar c)
{
    return c == u'.' || c == u',' || c == u'\r' || c == u'\n';
}

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView TrimBlanks(QStringView text)
{
    while (!text.isEmpty() && IsBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && IsBlank(text.back()))
        text.chop(1);
    return text;
}

// A decimal integer with an optional sign that fits 32 bits, else -1.
int32_t PieceToInt(QStringView piece)
{
    bool negative = false;
    if (!piece.isEmpty() && (piece.front() == u'+' || piece.front() == u'-')) {
        negative = piece.front() == u'-';
        piece = piece.sliced(1);
    }
    if (piece.isEmpty())
        return -1;
    // The loop lets the value reach 2147483648 so that "-2147483648" becomes INT32_MIN; the same
    // digits without the minus fail the check after it. The check in each step also keeps a long
    // run of digits from overflowing int64.
    constexpr int64_t kLimit = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t value = 0;
    for (const QChar c : piece) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
        if (value > kLimit)
            return -1;
    }
    value = negative ? -value : value;
    if (value > std::numeric_limits<int32_t>::max())
        return -1;
    return static_cast<int32_t>(value);
}

auto Parts(const TFileVersion &v)
{
    return std::tie(v.Major, v.Minor, v.Release, v.Build);
}

} // namespace

TFileVersion::TFileVersion(const QString &text)
{
    ParseVersion(*this, text);
}

int GetFileVersionString(const QString &fileName, const QString &valueName, QString *buffer,
                         int bufferLength)
{
    if (buffer)
        buffer->clear();
    const std::optional<VersionInfoBlock> info = ReadVersionInfo(fileName);
    const std::optional<uint32_t> translation =
        info ? info->QueryTranslation() : std::nullopt;
    if (!translation)
        return 0;
    // The translation is written as eight lowercase hex digits: 0x4B0 gives "000004b0".
    const QString subBlock = QStringLiteral("\\StringFileInfo\\")
        + QString::number(*translation, 16).rightJustified(8, u'0') + u'\\' + valueName;
    const std::optional<QString> text = info->QueryString(subBlock);
    if (!text)
        return 0;
    if (buffer)
        *buffer = text->left(std::max(0, bufferLength - 2));
    return static_cast<int>(text->size());
}

QString GetOwnModuleFileName()
{
    // On Linux /proc/self/exe is a link to the running executable, so its target is that file's
    // path.
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

QString GetOwnFileVersion()
{
    return QStringLiteral(QUILLON_VERSION_TEXT);
}

bool ReadFileVersion(TFileVersion &version, const QString &fileName)
{
    version = TFileVersion();
    if (!QFileInfo::exists(fileName))
        return false;
    QString text;
    const int length = GetFileVersionString(fileName, QStringLiteral("FileVersion"), &text,
                                            kVersionBufferLength);
    if (length > 0)
        ParseVersion(version, text);
    return length > 0;
}

void ParseVersion(TFileVersion &version, const QString &text)
{
    version = TFileVersion();
    const std::array<int32_t *, 4> parts{&version.Major, &version.Minor, &version.Release,
                                         &version.Build};
    size_t next = 0;
    qsizetype start = 0;
    // Running to i == size takes the last piece without a trailing separator, and the loop stops
    // after four numbers, so any further text is ignored. "1. 2,,3" gives "1", then "2" once
    // trimmed, skips the empty piece, then "3": 1.2.3.0.
    for (qsizetype i = 0; i <= text.size() && next < parts.size(); ++i) {
        if (i < text.size() && !IsSeparator(text[i]))
            continue;
        const QStringView piece = TrimBlanks(QStringView(text).sliced(start, i - start));
        start = i + 1;
        if (!piece.isEmpty())
            *parts[next++] = PieceToInt(piece);
    }
}

void ParseVersionA(TFileVersion &version, const QByteArray &text)
{
    // The numbers are ASCII; other characters only need to stay non-digits.
    ParseVersion(version, FromAnsi(text));
}

TFileVersion VersionFromText(const QByteArray &text)
{
    TFileVersion version;
    ParseVersionA(version, text);
    return version;
}

QString VersionToString(const TFileVersion &version)
{
    return QString::asprintf("%d.%d.%d.%d", version.Major, version.Minor, version.Release,
                             version.Build);
}

bool IsVersionLower(const TFileVersion &a, const TFileVersion &b)
{
    return Parts(a) < Parts(b);
}

bool IsVersionHigher(const TFileVersion &a, const TFileVersion &b)
{
    return Parts(b) < Parts(a);
}

} // namespace platform
