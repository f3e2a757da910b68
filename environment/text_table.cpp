/*
 * Decodes the built-in translation resource into lines and finds a language section by its
 * bracketed header. It then fills numbered slots of a caller's table from "number=value" lines.
 * StringTableText builds its table once from section "lang0" and serves it by index.
 */
#include "environment/text_table.h"

#include "environment/texts/txt_transl_data.h"
#include "platform/ansi_codepage.h"

namespace {

constexpr int kStringTableLast = 100;

QStringList ResourceLines(const QByteArray &resource)
{
    // A UTF-8 byte-order mark selects UTF-8 and is dropped; any other resource is decoded from the
    // program's 8-bit code page.
    const QByteArray bom("\xEF\xBB\xBF");
    QString text = resource.startsWith(bom) ? QString::fromUtf8(resource.mid(bom.size()))
                                            : platform::FromAnsi(resource);
    // Lines end at CR LF, LF or CR. Read on the program's start, before its
    // window shows: split by hand, not by a pattern compiled for it.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar c = text.at(at);
        if (c != u'\n' && c != u'\r')
            continue;
        lines.append(text.mid(start, at - start));
        // CR LF counts as one break: "a\r\nb" gives "a" and "b", with no empty line between them.
        if (c == u'\r' && at + 1 < text.size() && text.at(at + 1) == u'\n')
            ++at;
        start = at + 1;
    }
    // A last line without a terminator is kept; a trailing terminator adds no empty line.
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

// The header must leave room for at least two lines after it. Only a line
// that starts with '[' can read as one in capitals.
qsizetype FindSection(const QStringList &lines, const QString &languageKey)
{
    const QString header = QLatin1Char('[') + languageKey.toUpper() + QLatin1Char(']');
    // The size is signed, so with fewer than three lines the loop does not run at all instead of
    // wrapping.
    for (qsizetype i = 0; i < lines.size() - 2; ++i) {
        if (lines[i].startsWith(QLatin1Char('[')) && lines[i].toUpper() == header)
            return i;
    }
    return -1;
}

QStringList StringTable()
{
    QStringList table;
    // Slots 0 to 100 inclusive, 101 in all; LoadTextSection never grows the table.
    for (int i = 0; i <= kStringTableLast; ++i)
        table.append(QString());
    LoadTextSection(table, BuiltInTextResource(), QStringLiteral("lang0"));
    // Line-break escapes are expanded, then each text is round-tripped through the 8-bit code
    // page.
    for (QString &text : table)
        text = platform::FromAnsi(platform::ToAnsi(ExpandLineBreakEscapes(text)));
    return table;
}

} // namespace

QByteArray BuiltInTextResource()
{
    // fromRawData does not copy, so the bytes remain the static table's.
    return QByteArray::fromRawData(reinterpret_cast<const char *>(builtin_texts::kTxtTransl),
                                   qsizetype(builtin_texts::kTxtTranslSize));
}

bool LoadTextSection(QStringList &table, const QByteArray &resource, const QString &languageKey)
{
    const QStringList lines = ResourceLines(resource);
    const qsizetype header = FindSection(lines, languageKey);
    // Without the header the table is left untouched.
    if (header < 0)
        return false;
    // The section ends at the next line starting with '['.
    for (qsizetype i = header + 1; i < lines.size() && !lines[i].startsWith(QLatin1Char('[')); ++i) {
        const qsizetype equals = lines[i].indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        bool ok = false;
        const int number = lines[i].left(equals).toInt(&ok);
        const QString value = lines[i].mid(equals + 1);
        // "12=Hello" sets slot 12, "200=x" is ignored as out of range, and "3=" keeps whatever
        // slot 3 held.
        if (ok && number >= 0 && number < table.size() && !value.isEmpty())
            table[number] = value;
    }
    return true;
}

QString StringTableText(int number)
{
    static const QStringList table = StringTable();
    // Built on first use; a number outside 0..100 gives an empty string.
    return number >= 0 && number < table.size() ? table[number] : QString();
}
