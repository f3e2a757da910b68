#include "environment/text_table.h"

#include "environment/texts/txt_transl_data.h"
#include "platform/ansi_codepage.h"

#include <QRegularExpression>

namespace {

constexpr int kStringTableLast = 100;

QStringList ResourceLines(const QByteArray &resource)
{
    const QByteArray bom("\xEF\xBB\xBF");
    QString text = resource.startsWith(bom) ? QString::fromUtf8(resource.mid(bom.size()))
                                            : platform::FromAnsi(resource);
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(lineBreak);
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// The header must leave room for at least two lines after it.
qsizetype FindSection(const QStringList &lines, const QString &languageKey)
{
    const QString header = QLatin1Char('[') + languageKey.toUpper() + QLatin1Char(']');
    for (qsizetype i = 0; i < lines.size() - 2; ++i) {
        if (lines[i].toUpper() == header)
            return i;
    }
    return -1;
}

QStringList StringTable()
{
    QStringList table;
    for (int i = 0; i <= kStringTableLast; ++i)
        table.append(QString());
    LoadTextSection(table, BuiltInTextResource(), QStringLiteral("lang0"));
    for (QString &text : table)
        text = platform::FromAnsi(platform::ToAnsi(ExpandLineBreakEscapes(text)));
    return table;
}

} // namespace

QByteArray BuiltInTextResource()
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(builtin_texts::kTxtTransl),
                                   qsizetype(builtin_texts::kTxtTranslSize));
}

bool LoadTextSection(QStringList &table, const QByteArray &resource, const QString &languageKey)
{
    const QStringList lines = ResourceLines(resource);
    const qsizetype header = FindSection(lines, languageKey);
    if (header < 0)
        return false;
    for (qsizetype i = header + 1; i < lines.size() && !lines[i].startsWith(QLatin1Char('[')); ++i) {
        const qsizetype equals = lines[i].indexOf(QLatin1Char('='));
        if (equals < 0)
            continue;
        bool ok = false;
        const int number = lines[i].left(equals).toInt(&ok);
        const QString value = lines[i].mid(equals + 1);
        if (ok && number >= 0 && number < table.size() && !value.isEmpty())
            table[number] = value;
    }
    return true;
}

QString StringTableText(int number)
{
    static const QStringList table = StringTable();
    return number >= 0 && number < table.size() ? table[number] : QString();
}
