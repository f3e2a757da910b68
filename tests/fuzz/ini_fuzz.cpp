// Feeds arbitrary bytes to both loaders of the reply parser and holds its
// indexed lookups to a plain model of the tokenizing rules: every section in
// sorted order with its lines, every name and key found as a scan from the
// front finds it.
#include "connection/my_ini_file.h"
#include "platform/ansi_codepage.h"
#include "tests/fuzz/fuzz_support.h"

#include <QCollator>

#include <algorithm>

namespace {

struct Section {
    QString name;
    QStringList lines;
};

// Splits on CRLF first, then on a lone CR, then on LF, and drops one trailing empty piece; for
// example "a\r\nb\rc\n" gives a, b, c, "" and then a, b, c.
QStringList ModelLines(const QString &text)
{
    QStringList lines = text.split(QStringLiteral("\r\n"));
    QStringList split;
    for (const QString &piece : lines) {
        for (const QString &cr : piece.split(u'\r'))
            split.append(cr.split(u'\n'));
    }
    if (!split.isEmpty() && split.back().isEmpty())
        split.removeLast();
    return split;
}

// '[' opens a name only at the start of a line and outside a name. ']' ends the name and the ++i
// also skips the byte after it, so "[s]\nk=v" gives name "s" and body "k=v". A section is kept
// only when both its name and its body are non-empty.
std::vector<Section> Model(const QByteArray &bytes, bool utf8)
{
    std::vector<Section> sections;
    bool atLineStart = true, inName = false;
    QByteArray name, body;
    const auto close = [&] {
        if (!name.isEmpty() && !body.isEmpty())
            sections.push_back({platform::FromAnsi(name), ModelLines(utf8 ? QString::fromUtf8(body) : platform::FromAnsi(body))});
    };
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char b = bytes[i];
        if (atLineStart && !inName && b == '[') {
            close();
            name.clear();
            body.clear();
            inName = true;
        } else if (inName && b == ']') {
            inName = false;
            ++i;
        } else {
            (inName ? name : body).append(b);
            // Leading spaces keep the line start open, so " [s]" still opens a section.
            atLineStart = b == '\n' || (atLineStart && b == ' ');
        }
    }
    close();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so names that collate equal keep their file order; CheckLookups depends on that to
    // find the first one.
    std::stable_sort(sections.begin(), sections.end(),
                     [&](const Section &a, const Section &b) { return collator.compare(a.name, b.name) < 0; });
    return sections;
}

bool Same(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The first line with '=' whose part before it matches the key, ignoring case, wins; with no such
// line the result is an empty string. An empty key matches a line that starts with '='.
QString ModelValue(const QStringList &lines, const QString &key)
{
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0 && Same(line.first(equals), key))
            return line.sliced(equals + 1);
    }
    return QString();
}

void CheckLookups(const TMyIniFile &ini, const std::vector<Section> &model)
{
    fuzz::Check(ini.SectionCount() == int(model.size()));
    for (size_t i = 0; i < model.size(); ++i) {
        const Section &section = model[i];
        const TMyIniFile::SectionBody *body = ini.SectionAt(int(i));
        fuzz::Check(ini.SectionName(int(i)) == section.name && body->Lines() == section.lines);
        // For a repeated name, GetSection must answer with the earliest such section in sorted
        // order.
        size_t first = 0;
        while (!Same(model[first].name, section.name))
            ++first;
        // Looks up the name in upper case only when it still matches ignoring case, which checks
        // that the index folds case.
        const QString upper = section.name.toUpper();
        fuzz::Check(ini.GetSection(Same(upper, section.name) ? upper : section.name) == ini.SectionAt(int(first)));
        QStringList keys = {QStringLiteral("x"), QString(), QStringLiteral("a=")};
        for (const QString &line : section.lines)
            keys.append(line.first(std::max<qsizetype>(line.indexOf(u'='), 0)).toLower());
        for (const QString &key : keys)
            fuzz::Check(TMyIniFile::ReadValueFromSection(body, key) == ModelValue(section.lines, key));
    }
    fuzz::Check(!ini.ReadValue(QStringLiteral("no such section \n"), QStringLiteral("x")).has_value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::Bytes(data, size);
    // Names are always decoded with FromAnsi; only the body decoding follows the loader.
    for (const bool utf8 : {false, true}) {
        TMyIniFile ini;
        if (utf8)
            ini.LoadFromUtf8Bytes(bytes);
        else
            ini.LoadFromBytes(bytes);
        CheckLookups(ini, Model(bytes, utf8));
    }
    return 0;
}
