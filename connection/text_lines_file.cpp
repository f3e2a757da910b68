/*
 * Reads and writes lists of lines. Reading uses an encoding that Qt recognises from the data, or
 * the ANSI code page otherwise. Writing always uses the ANSI code page with CRLF endings, through
 * a save file that is committed whole.
 */
#include "connection/text_lines_file.h"

#include "platform/ansi_codepage.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

QStringList LoadTextLines(const QString &path, bool *ok, qint64 maxBytes)
{
    QFile file(path);
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    if (!opened)
        return {};
    // A negative maxBytes reads the whole file; otherwise only the first maxBytes are read.
    return TextLinesFromBytes(maxBytes < 0 ? file.readAll() : file.read(maxBytes));
}

QStringList TextLinesFromBytes(const QByteArray &bytes)
{
    QString text;
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        text = decoder(bytes);
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else {
        text = platform::FromAnsi(bytes);
    }
    // CRLF is replaced first so that it does not become two breaks: "a\r\nb" gives "a" and "b".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // A final line break adds no empty line: "a\n" gives just "a".
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool SaveTextLines(const QString &path, const QStringList &lines)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QString &line : lines)
        file.write(platform::ToAnsi(line) + "\r\n");
    return file.commit();
}
