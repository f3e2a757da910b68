// Build tool: turns the per-language text files into the two forms the
// program reads, so that they can never drift apart:
//  - the built-in text table (UTF-8 with a byte-order mark, CR LF lines,
//    sections "[lang0]" to "[lang20]", numbers below 180), written as a C++
//    array that is compiled into the program;
//  - the text library's database, texts in the program's 8-bit code page.
//
// Usage: compile_texts <table.cpp> <database> <name space> <langN.txt>...

#include "environment/line_break_escapes.h"
#include "environment/textlib/text_database_format.h"
#include "platform/ansi_codepage.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace {

// Sections the table always carries, whether or not a language has texts.
constexpr int kTableLanguages = 21;
// The built-in table holds the numbers below this; the rest live only in
// the text library's database.
constexpr int kTableNumbers = 180;
constexpr int kMaxNumber = 999;

using Texts = std::map<int, QString>;

[[noreturn]] void Fail(const QString &message)
{
    std::fprintf(stderr, "compile_texts: %s\n", qPrintable(message));
    std::exit(1);
}

int LanguageOf(const QString &path)
{
    static const QRegularExpression name(QStringLiteral("^lang(\\d+)\\.txt$"));
    const auto match = name.match(QFileInfo(path).fileName());
    if (!match.hasMatch())
        Fail(path + QStringLiteral(": the file name must be langN.txt"));
    return match.captured(1).toInt();
}

Texts ReadLanguage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        Fail(path + QStringLiteral(": ") + file.errorString());
    QString content = QString::fromUtf8(file.readAll());
    if (content.startsWith(QChar(0xFEFF)))
        content.remove(0, 1);
    Texts texts;
    const QStringList lines = content.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString where = QStringLiteral("%1:%2: ").arg(path).arg(i + 1);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        bool ok = false;
        const int number = line.left(equals).toInt(&ok);
        if (equals < 0 || !ok || number < 0 || number > kMaxNumber)
            Fail(where + QStringLiteral("expected number=text"));
        if (!texts.emplace(number, line.mid(equals + 1)).second)
            Fail(where + QStringLiteral("text %1 given twice").arg(number));
    }
    return texts;
}

std::set<int> Numbers(const Texts &texts)
{
    std::set<int> numbers;
    for (const auto &entry : texts)
        numbers.insert(entry.first);
    return numbers;
}

// Polish and English are complete; no other language may carry a number
// they lack.
void Check(const std::map<int, Texts> &languages)
{
    if (!languages.count(0) || !languages.count(1))
        Fail(QStringLiteral("lang0.txt and lang1.txt are required"));
    const std::set<int> full = Numbers(languages.at(0));
    if (Numbers(languages.at(1)) != full)
        Fail(QStringLiteral("lang0.txt and lang1.txt must hold the same numbers"));
    for (const auto &[language, texts] : languages) {
        for (const int number : Numbers(texts)) {
            if (!full.count(number))
                Fail(QStringLiteral("lang%1.txt: text %2 is not in lang0.txt").arg(language).arg(number));
        }
    }
}

QByteArray Table(const std::map<int, Texts> &languages)
{
    QByteArray table("\xEF\xBB\xBF");
    for (int language = 0; language < kTableLanguages; ++language) {
        table += "[lang" + QByteArray::number(language) + "]\r\n";
        const auto found = languages.find(language);
        if (found == languages.end())
            continue;
        for (const auto &[number, text] : found->second) {
            if (number < kTableNumbers)
                table += QByteArray::number(number) + '=' + text.toUtf8() + "\r\n";
        }
    }
    return table;
}

bool FitsCodePage(const Texts &texts)
{
    for (const auto &entry : texts) {
        if (platform::FromAnsi(platform::ToAnsi(entry.second)) != entry.second)
            return false;
    }
    return true;
}

// A language whose letters the 8-bit code page cannot carry stays out of the
// database: the library then falls back to English instead of showing "?".
std::string Database(const std::map<int, Texts> &languages, const QString &nameSpace)
{
    std::vector<textdb::Record> records;
    for (const auto &[language, texts] : languages) {
        if (!FitsCodePage(texts)) {
            std::printf("compile_texts: lang%d does not fit the code page; built-in table only\n", language);
            continue;
        }
        for (const auto &[number, text] : texts) {
            records.push_back({nameSpace.toStdString(), language, number,
                               platform::ToAnsi(ExpandLineBreakEscapes(text)).toStdString()});
        }
    }
    return textdb::Encode(records);
}

QByteArray ArraySource(const QByteArray &table)
{
    QByteArray source = "// Generated by compile_texts from environment/texts/lang*.txt; do not edit.\n"
                        "#include \"environment/texts/txt_transl_data.h\"\n\n"
                        "namespace builtin_texts {\n\nconst unsigned char kTxtTransl[] = {";
    for (qsizetype i = 0; i < table.size(); ++i) {
        source += (i % 16 == 0) ? "\n   " : "";
        source += ' ' + QByteArray::number(static_cast<unsigned char>(table[i])) + ',';
    }
    source += "\n};\nconst std::size_t kTxtTranslSize = sizeof kTxtTransl;\n\n} // namespace builtin_texts\n";
    return source;
}

void Write(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        Fail(path + QStringLiteral(": ") + file.errorString());
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5)
        Fail(QStringLiteral("usage: compile_texts <table.cpp> <database> <name space> <langN.txt>..."));
    std::map<int, Texts> languages;
    for (int i = 4; i < argc; ++i) {
        const QString path = QFile::decodeName(argv[i]);
        if (!languages.emplace(LanguageOf(path), ReadLanguage(path)).second)
            Fail(path + QStringLiteral(": language given twice"));
    }
    Check(languages);
    Write(QFile::decodeName(argv[1]), ArraySource(Table(languages)));
    const std::string database = Database(languages, QString::fromLocal8Bit(argv[3]));
    Write(QFile::decodeName(argv[2]), QByteArray(database.data(), qsizetype(database.size())));
    return 0;
}
