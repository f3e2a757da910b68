/*
 * Reads and writes the .reg text form of one registry root. ParseRegistryText decodes the bytes
 * and hands them to Parser, which checks the header line, moves `current_` to the key named by
 * each [path] line, and stores each value line in that key as a type code and raw bytes. A hex
 * list ending in a backslash takes in the following lines through the same `next_` counter that
 * Run advances, so Run resumes after them. SerializeRegistry walks the tree depth-first. It writes
 * REG_SZ and REG_DWORD in their readable forms only when reading them back gives the same bytes,
 * and everything else as hex lists.
 */
#include "platform/registry_file.h"

#include <QStringDecoder>

#include <algorithm>

namespace platform {

namespace {

const QString kHeader = QStringLiteral("Windows Registry Editor Version 5.00");
// Hex lists are wrapped before this column, as regedit does near 80.
constexpr qsizetype kHexWrapColumn = 76;

bool IsControl(QChar c)
{
    // Control means the C0 range (below 0x20) and DEL.
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

bool IsStorableText(const QString &text)
{
    for (QChar c : text) {
        if (IsControl(c) && c != u'\t')
            return false;
    }
    // Rejects unpaired surrogates, which cannot be written as UTF-8.
    return QStringView(text).isValidUtf16();
}

// The text of REG_SZ data when it can be written in quotes and read back to
// the same bytes: printable text and a single terminator at the very end.
bool PlainText(const QByteArray &data, QString *text)
{
    *text = FromRegistryString(data);
    // For example, "ab" gives 2 characters and needs exactly 6 bytes: 4 of text and a 2-byte
    // terminator. Data with an inner NUL, an odd length or no terminator fails here and is written
    // as hex, so its bytes survive.
    if (data.size() != text->size() * 2 + 2)
        return false;
    for (QChar c : *text) {
        if (IsControl(c))
            return false;
    }
    return QStringView(*text).isValidUtf16();
}

bool DecodeText(QByteArray text, QString *out)
{
    // A UTF-16LE byte order mark selects UTF-16LE, and the two mark bytes are dropped before
    // decoding.
    if (text.startsWith("\xff\xfe")) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        *out = decoder(text.mid(2));
        return !decoder.hasError();
    }
    // A UTF-8 byte order mark is dropped; text without any mark is read as UTF-8.
    if (text.startsWith("\xef\xbb\xbf"))
        text.remove(0, 3);
    QStringDecoder decoder(QStringDecoder::Utf8);
    *out = decoder(text);
    return !decoder.hasError();
}

class Parser {
public:
    Parser(const QString &text, const QString &rootName, RegistryKey *root)
        : lines_(text.split(u'\n')), rootName_(rootName), root_(root)
    {
    }

    bool Run(QString *error)
    {
        // Splitting always yields at least one line, so first() exists even for empty text.
        // Trimming also drops the '\r' left by CRLF line ends.
        if (lines_.first().trimmed() != kHeader)
            return Fail(QStringLiteral("missing the line \"%1\"").arg(kHeader), error);
        while (next_ < lines_.size()) {
            const QString line = lines_[next_++].trimmed();
            if (line.isEmpty() || line.startsWith(u';'))
                continue;
            // Any line starting with '[' is taken as a key header; every other non-comment line
            // must be a value.
            const bool ok = line.startsWith(u'[') ? KeyHeader(line) : ValueLine(line);
            if (!ok)
                return Fail(reason_, error);
        }
        return true;
    }

private:
    bool Fail(const QString &reason, QString *error) const
    {
        *error = QStringLiteral("line %1: %2").arg(std::max<qsizetype>(next_, 1)).arg(reason);
        return false;
    }

    bool Reject(const QString &reason)
    {
        reason_ = reason;
        return false;
    }

    bool KeyHeader(const QString &line)
    {
        if (!line.endsWith(u']'))
            return Reject(QStringLiteral("key line without closing bracket"));
        // Strips the brackets and splits on backslashes. The first part must be the root name in
        // any letter case. "[HKEY_CURRENT_USER]" leaves an empty path, so `current_` becomes the
        // root itself.
        QStringList path = line.mid(1, line.size() - 2).split(u'\\');
        if (path.takeFirst().compare(rootName_, Qt::CaseInsensitive) != 0)
            return Reject(QStringLiteral("key outside %1").arg(rootName_));
        if (path.size() > kMaxKeyDepth)
            return Reject(QStringLiteral("key nested too deep"));
        for (const QString &name : path) {
            if (!IsValidKeyName(name))
                return Reject(QStringLiteral("invalid key name"));
        }
        // A header naming an existing key reuses it, so values from repeated sections merge.
        current_ = &root_->Create(path);
        return true;
    }

    bool ValueLine(const QString &line)
    {
        if (!current_)
            return Reject(QStringLiteral("value before the first key"));
        qsizetype pos = 0;
        QString name;
        // '@' is the unnamed default value. A quoted empty name "" is also allowed and lands in
        // the same entry.
        if (line.startsWith(u'@'))
            pos = 1;
        else if (!Quoted(line, &pos, &name) || !IsValidValueName(name))
            return Reject(QStringLiteral("invalid value name"));
        // The '=' must follow the name directly; a space before it is refused.
        if (pos >= line.size() || line[pos] != u'=')
            return Reject(QStringLiteral("expected '=' after the value name"));
        RegistryValue value;
        if (!Data(line.mid(pos + 1), &value))
            return false;
        // A later line with the same name in any letter case overwrites the value but keeps the
        // first spelling.
        current_->values.FindOrAdd(name) = value;
        return true;
    }

    // Reads "..." from `pos`, undoing the escapes \\ and \"; leaves `pos`
    // after the closing quote.
    static bool Quoted(const QString &line, qsizetype *pos, QString *text)
    {
        if (*pos >= line.size() || line[*pos] != u'"')
            return false;
        for (qsizetype i = *pos + 1; i < line.size(); ++i) {
            QChar c = line[i];
            if (c == u'"') {
                *pos = i + 1;
                return true;
            }
            if (c == u'\\') {
                if (++i >= line.size() || (line[i] != u'\\' && line[i] != u'"'))
                    return false;
                c = line[i];
            } else if (IsControl(c) && c != u'\t') {
                return false;
            }
            text->append(c);
        }
        // Reached when the line ends before a closing quote.
        return false;
    }

    bool Data(const QString &data, RegistryValue *value)
    {
        if (data.startsWith(u'"')) {
            qsizetype pos = 0;
            QString text;
            // The closing quote must end the data, so text after it is refused.
            if (!Quoted(data, &pos, &text) || pos != data.size())
                return Reject(QStringLiteral("invalid quoted text"));
            *value = {kRegSz, ToRegistryString(text)};
            return true;
        }
        if (data.startsWith(QLatin1StringView("dword:"), Qt::CaseInsensitive))
            return Dword(data.mid(6), value);
        if (data.startsWith(QLatin1StringView("hex:"), Qt::CaseInsensitive)) {
            value->type = kRegBinary;
            return HexList(data.mid(4), &value->data);
        }
        if (data.startsWith(QLatin1StringView("hex("), Qt::CaseInsensitive)) {
            const qsizetype close = data.indexOf(QLatin1StringView("):"));
            // "hex(" is 4 characters, so `close` between 5 and 12 allows 1 to 8 type digits. For
            // example, "hex(7):" gives close = 5, digits "7" and type 7.
            if (close < 5 || close > 12 || !HexNumber(data.mid(4, close - 4), &value->type))
                return Reject(QStringLiteral("invalid value type"));
            return HexList(data.mid(close + 2), &value->data);
        }
        return Reject(QStringLiteral("unknown value data"));
    }

    static bool HexNumber(const QString &digits, quint32 *number)
    {
        bool ok = false;
        *number = digits.toUInt(&ok, 16);
        // toUInt with base 16 would accept a "0x" prefix and surrounding spaces; this loop refuses
        // anything but hex digits. Eight digits at most keeps the number within 32 bits.
        for (QChar c : digits) {
            if (!QStringView(u"0123456789abcdefABCDEF").contains(c))
                return false;
        }
        return ok && !digits.isEmpty() && digits.size() <= 8;
    }

    bool Dword(const QString &digits, RegistryValue *value)
    {
        quint32 number = 0;
        if (!HexNumber(digits, &number))
            return Reject(QStringLiteral("invalid dword"));
        value->type = kRegDword;
        value->data.clear();
        // Little-endian, as Windows stores it: 0x12345678 becomes 78 56 34 12.
        for (int shift = 0; shift < 32; shift += 8)
            value->data.append(static_cast<char>((number >> shift) & 0xff));
        return true;
    }

    // Comma-separated bytes; a trailing backslash continues the list on the
    // next line. The lines are gathered by appending: rebuilding the text for
    // each line would make a long list quadratic.
    bool HexList(const QString &first, QByteArray *bytes)
    {
        QString text;
        QString line = first.trimmed();
        while (line.endsWith(u'\\')) {
            if (next_ >= lines_.size())
                return Reject(QStringLiteral("continued line at the end of the file"));
            // Drops the backslash and appends the line as it stands. A wrapped list written by
            // HexData ends in a comma, so the pieces join into one comma list.
            text += line.chopped(1);
            line = lines_[next_++].trimmed();
        }
        text += line;
        bytes->clear();
        // "hex:" with nothing after it is valid and gives empty data.
        if (text.trimmed().isEmpty())
            return true;
        // A trailing comma yields an empty part, which HexNumber refuses.
        for (const QString &part : text.split(u',')) {
            quint32 byte = 0;
            const QString digits = part.trimmed();
            if (digits.size() > 2 || !HexNumber(digits, &byte))
                return Reject(QStringLiteral("invalid hex byte"));
            bytes->append(static_cast<char>(byte));
        }
        return true;
    }

    QStringList lines_;
    QString rootName_;
    RegistryKey *root_;
    RegistryKey *current_ = nullptr;
    qsizetype next_ = 1;
    QString reason_;
};

// Backslashes are doubled before quotes are escaped. In the other order, a"b would become a\\"b
// instead of a\"b.
QString Escaped(const QString &text)
{
    QString out = text;
    out.replace(u'\\', QLatin1StringView("\\\\"));
    out.replace(u'"', QLatin1StringView("\\\""));
    return u'"' + out + u'"';
}

// `column` counts characters already on the current output line. Wrapping happens only after a
// comma, so the backslash never splits a byte.
QString HexData(const QString &prefix, const QByteArray &data, qsizetype column)
{
    QString out = prefix;
    column += prefix.size();
    for (qsizetype i = 0; i < data.size(); ++i) {
        if (i > 0) {
            out += u',';
            // For example, a lead `"x"=` and the prefix "hex:" start at column 8. Each byte adds 2
            // and each comma 1, so the first break comes once the column reaches 76. The next line
            // starts with a two-space indent at column 2.
            if (++column >= kHexWrapColumn) {
                out += QLatin1StringView("\\\n  ");
                column = 2;
            }
        }
        out += QString::number(static_cast<uchar>(data[i]), 16).rightJustified(2, u'0');
        column += 2;
    }
    return out;
}

QString ValueLine(const QString &name, const RegistryValue &value)
{
    const QString lead = (name.isEmpty() ? QStringLiteral("@") : Escaped(name)) + u'=';
    QString text;
    // Quoted only when PlainText shows the bytes come back unchanged. Otherwise REG_SZ falls
    // through to hex(1):, which the parser reads back as type 1 with the same bytes.
    if (value.type == kRegSz && PlainText(value.data, &text))
        return lead + Escaped(text);
    // Only data of exactly 4 bytes can be written as dword:; other lengths go out as hex(4):.
    if (value.type == kRegDword && value.data.size() == 4) {
        quint32 number = 0;
        for (int i = 3; i >= 0; --i)
            number = number << 8 | static_cast<uchar>(value.data[i]);
        return lead + QStringLiteral("dword:%1").arg(number, 8, 16, QChar(u'0'));
    }
    const QString prefix = value.type == kRegBinary
                               ? QStringLiteral("hex:")
                               : QStringLiteral("hex(%1):").arg(value.type, 0, 16);
    return lead + HexData(prefix, value.data, lead.size());
}

void WriteKey(QString *out, const RegistryKey &key, const QString &path, bool isRoot)
{
    // The root's own header is written only when it holds values. Every other key gets a header
    // even when it is empty, so empty keys survive a rewrite.
    if (!isRoot || !key.values.Entries().empty()) {
        *out += u'[' + path + QLatin1StringView("]\n");
        for (const auto &entry : key.values.Entries())
            *out += ValueLine(entry.name, entry.item) + u'\n';
        *out += u'\n';
    }
    for (const auto &entry : key.subkeys.Entries())
        WriteKey(out, *entry.item, path + u'\\' + entry.name, false);
}

} // namespace

RegistryKey *RegistryKey::Find(const QStringList &path)
{
    RegistryKey *key = this;
    for (const QString &name : path) {
        // The lookup ignores letter case, as the NamedList index does.
        std::unique_ptr<RegistryKey> *child = key->subkeys.Find(name);
        if (!child)
            return nullptr;
        key = child->get();
    }
    return key;
}

RegistryKey &RegistryKey::Create(const QStringList &path)
{
    RegistryKey *key = this;
    for (const QString &name : path) {
        std::unique_ptr<RegistryKey> &child = key->subkeys.FindOrAdd(name);
        // FindOrAdd adds an entry holding a null pointer, which gets its key here.
        if (!child)
            child = std::make_unique<RegistryKey>();
        key = child.get();
    }
    return *key;
}

QByteArray ToRegistryString(const QString &text)
{
    QByteArray bytes;
    // Two bytes per UTF-16 unit plus the two-byte terminator.
    bytes.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xff));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    // "A" becomes 41 00 00 00.
    bytes.append(2, '\0');
    return bytes;
}

QString FromRegistryString(const QByteArray &data)
{
    QString text;
    // A trailing odd byte is ignored, and reading stops at the first zero unit.
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const char16_t unit =
            static_cast<char16_t>(static_cast<uchar>(data[i]) | static_cast<uchar>(data[i + 1]) << 8);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

bool IsValidKeyName(const QString &name)
{
    return !name.isEmpty() && name.size() <= kMaxKeyNameLength && !name.contains(u'\\') &&
           IsStorableText(name);
}

bool IsValidValueName(const QString &name)
{
    return name.size() <= kMaxValueNameLength && IsStorableText(name);
}

bool ParseRegistryText(const QByteArray &text, const QString &rootName, RegistryKey *root,
                       QString *error)
{
    QString decoded;
    if (!DecodeText(text, &decoded)) {
        *error = QStringLiteral("not valid UTF-8 text");
        return false;
    }
    return Parser(decoded, rootName, root).Run(error);
}

QByteArray SerializeRegistry(const RegistryKey &root, const QString &rootName)
{
    // Output is UTF-8 without a byte order mark; DecodeText reads it back.
    QString out = kHeader + QLatin1StringView("\n\n");
    WriteKey(&out, root, rootName, true);
    return out.toUtf8();
}

} // namespace platform
