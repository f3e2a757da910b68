/*
 * Reads and writes files of text lines. LoadTextLines reads a regular file within a size limit and
 * hands the bytes to TextLinesFromBytes; SaveTextLines encodes with TextLinesToBytes and replaces
 * the file through QSaveFile.
 */
#include "platform/text_lines_file.h"

#include "platform/ansi_codepage.h"
#include "platform/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <limits>

QStringList LoadTextLines(const QString &path, bool *ok, qint64 maxBytes)
{
    // A negative maxBytes means no limit, passed on as the largest qint64.
    const platform::RegularFile file =
        platform::ReadRegularFile(path, maxBytes < 0 ? std::numeric_limits<qint64>::max() : maxBytes);
    const bool read = file.status == platform::FileRead::Read;
    if (ok)
        *ok = read;
    // Only a file that is not regular is logged; other failures just set ok to false.
    if (file.status == platform::FileRead::NotRegular)
        qWarning("Not reading %s: %s", qUtf8Printable(path), qUtf8Printable(file.problem));
    return read ? TextLinesFromBytes(file.bytes) : QStringList();
}

QStringList TextLinesFromBytes(const QByteArray &bytes)
{
    QString text;
    // A Unicode encoding is used only when Qt recognises one in the bytes; otherwise the ANSI code
    // page applies.
    if (const auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        text = decoder(bytes);
        // So that the first line never starts with a U+FEFF character.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    } else {
        text = platform::FromAnsi(bytes);
    }
    // CR LF first, then a lone CR: "a\rb\r\n" becomes "a\nb\n" rather than gaining an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The empty string that split leaves after a final line end is dropped: "a\nb\n" gives two
    // lines, and empty bytes give none.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray TextLinesToBytes(const QStringList &lines)
{
    QByteArray bytes;
    // Every line, the last included, ends in CR LF; loading drops the final empty piece again.
    for (const QString &line : lines)
        bytes += platform::ToAnsi(line) + "\r\n";
    return bytes;
}

bool SaveTextLines(const QString &path, const QStringList &lines, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (path.isEmpty())
        return fail(QStringLiteral("no path"));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return fail(QStringLiteral("cannot create its folder"));
    const QByteArray bytes = TextLinesToBytes(lines);
    QSaveFile file(path);
    // commit replaces the target only after a complete write, so any failure leaves the old file
    // untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail(file.errorString());
    return true;
}
