#include "connection/my_ini_file.h"

#include "platform/ansi_codepage.h"
#include "platform/exceptions.h"

#include <QCollator>
#include <QFile>

#include <algorithm>

namespace {

QStringList SplitLines(const QString &text)
{
    QStringList lines;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            current.append(c);
            continue;
        }
        lines.append(current);
        current.clear();
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
    }
    if (!current.isEmpty())
        lines.append(current);
    return lines;
}

int FieldValue(const QString &text, int from, int length)
{
    return TextToInt(text.mid(from - 1, length)).value_or(0);
}

} // namespace

std::optional<int> TextToInt(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        negative = text[i++] == QLatin1Char('-');
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > qint64(INT32_MAX) + 1)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > INT32_MAX)
        return std::nullopt;
    return int(value);
}

void TMyIniFile::LoadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));
    LoadFromStream(file);
}

void TMyIniFile::LoadFromStream(QIODevice &stream)
{
    stream.seek(0);
    Parse(stream.readAll(), false);
}

void TMyIniFile::LoadFromBytes(const QByteArray &bytes)
{
    Parse(bytes, false);
}

void TMyIniFile::LoadFromUtf8Stream(QIODevice &stream)
{
    stream.seek(0);
    Parse(stream.readAll(), true);
}

void TMyIniFile::LoadFromUtf8Bytes(const QByteArray &bytes)
{
    Parse(bytes, true);
}

void TMyIniFile::Parse(const QByteArray &bytes, bool utf8Bodies)
{
    sections_.clear();
    index_.clear();
    bool atLineStart = true;
    bool inName = false;
    QByteArray name;
    QByteArray body;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char b = bytes[i];
        if (atLineStart && !inName && b == '[') {
            CloseSection(platform::FromAnsi(name), body, utf8Bodies);
            name.clear();
            body.clear();
            inName = true;
        } else if (inName && b == ']') {
            inName = false;
            ++i; // the byte after "]" is skipped unseen
        } else {
            (inName ? name : body).append(b);
            atLineStart = b == '\n' || (atLineStart && b == ' ');
        }
    }
    CloseSection(platform::FromAnsi(name), body, utf8Bodies);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(index_.begin(), index_.end(), [&](const IndexEntry &a, const IndexEntry &b) {
        return collator.compare(a.name, b.name) < 0;
    });
}

void TMyIniFile::CloseSection(const QString &name, const QByteArray &body, bool utf8Body)
{
    if (name.isEmpty() || body.isEmpty())
        return;
    const QString text = utf8Body ? QString::fromUtf8(body) : platform::FromAnsi(body);
    sections_.push_back(std::make_unique<SectionBody>(SplitLines(text)));
    index_.push_back({name, sections_.back().get()});
}

const TMyIniFile::SectionBody *TMyIniFile::GetSection(const QString &section) const
{
    for (const IndexEntry &entry : index_) {
        if (entry.name.compare(section, Qt::CaseInsensitive) == 0)
            return entry.body;
    }
    return nullptr;
}

std::optional<QString> TMyIniFile::ReadValueFromSection(const SectionBody *body, const QString &key)
{
    if (!body)
        return std::nullopt;
    for (const QString &line : *body) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return QString();
}

std::optional<QString> TMyIniFile::ReadValue(const QString &section, const QString &key) const
{
    return ReadValueFromSection(GetSection(section), key);
}

QString TMyIniFile::ReadString(const QString &section, const QString &key, const QString &) const
{
    return ReadValue(section, key).value_or(QString());
}

int TMyIniFile::ReadInteger(const QString &section, const QString &key, int defaultValue) const
{
    const auto value = ReadValue(section, key);
    if (!value)
        return 0;
    return TextToInt(*value).value_or(defaultValue);
}

QDateTime TMyIniFile::ReadDateTime(const QString &section, const QString &key, const QDateTime &defaultValue) const
{
    return ReadDateTimeFromSection(GetSection(section), key, defaultValue);
}

QDateTime TMyIniFile::ReadDateTimeFromSection(const SectionBody *body, const QString &key, const QDateTime &defaultValue)
{
    const QString text = ReadValueFromSection(body, key).value_or(QString()).trimmed();
    const QDate date(FieldValue(text, 1, 4), FieldValue(text, 6, 2), FieldValue(text, 9, 2));
    const int hour = FieldValue(text, 12, 2), minute = FieldValue(text, 15, 2), second = FieldValue(text, 18, 2);
    if (!date.isValid() || date.year() < 1 || !QTime::isValid(hour, minute, second, 0))
        return defaultValue;
    return QDateTime(date, QTime(hour, minute, second));
}
