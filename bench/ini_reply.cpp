// Large server replies through the ini parser, side by side with libinih.
// Usage: bench_ini_reply [sections=32000] [tiny-megabytes=64] [rounds=5] [folder]
//
// Rows:
//   database list   a list of that many packages, loaded with the UTF-8
//                   loader and read package by package as the connection
//                   module reads it (twenty look-ups each)
//   tiny sections   a reply of that many megabytes of one-key sections,
//                   loaded and every section's key read by its name
// The other side parses the same bytes with libinih into a hash map of
// section and key, folded to lower case as our look-ups fold them, and
// answers the same look-ups. Both sides read the reply from a file in the
// page cache, each in a child of its own, and write a digest of their
// answers, which must agree. The sides take turns going first.
#include "bench/bench_support.h"
#include "connection/my_ini_file.h"
#include "connection/remote_base.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <ini.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include <algorithm>

namespace {

// The keys the connection module reads of a package, in its order.
const char *const kBaseKeys[] = {"ID", "DisplayName", "Program", "Dir", "Name", "IniName", "Time",
                                 "OriginalSize", "MD5", "IniMD5", "MustExist", "RemoteName", "RemoteIniName",
                                 "RemoteDir", "Opis", "Pakiet", "Force", "VersionFrom", "VersionTo"};

QByteArray DatabaseList(int sections)
{
    QByteArray reply = "[info]\r\nBaseCount=" + QByteArray::number(sections) + "\r\n[WebSource]\r\nURL=http://files.test/\r\n";
    for (int i = 0; i < sections; ++i) {
        const QByteArray n = QByteArray::number(i);
        reply += "[base" + n + "]\r\nID=" + n + "\r\nName=b" + n + ".7z\r\nRemoteName=r" + n + ".7z\r\n";
    }
    return reply;
}

QByteArray TinySections(qint64 bytes)
{
    QByteArray reply;
    reply.reserve(bytes);
    for (int i = 0; reply.size() < bytes; ++i)
        reply += "[s" + QByteArray::number(i) + "]\r\nk=v\r\n";
    return reply;
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// FNV-1a over the answers, as text.
struct Digest {
    quint64 hash = 14695981039346656037ull;
    long count = 0;
    void Add(const std::string &text)
    {
        for (const char c : text)
            hash = (hash ^ uint8_t(c)) * 1099511628211ull;
        hash = (hash ^ '\n') * 1099511628211ull;
    }
    bool WriteTo(const QString &path) const
    {
        return WriteFile(path, QByteArray::number(count) + ' ' + QByteArray::number(hash, 16));
    }
};

// Ours.

bool OursDatabaseList(const QString &reply, const QString &answers)
{
    TMyIniFile list;
    list.LoadFromUtf8Bytes(ReadFile(reply));
    const int count = std::min(list.ReadInteger(QStringLiteral("info"), QStringLiteral("BaseCount"), 0), list.SectionCount());
    Digest digest;
    for (int i = 0; i < count; ++i) {
        TRemoteBase base;
        if (!base.ReadFromIni(i, list))
            return false;
        digest.Add(std::to_string(base.ID) + '|' + base.Name.toStdString() + '|' + base.URL.toStdString());
        ++digest.count;
    }
    return count > 0 && digest.WriteTo(answers);
}

bool OursTinySections(const QString &reply, const QString &answers)
{
    TMyIniFile ini;
    ini.LoadFromUtf8Bytes(ReadFile(reply));
    Digest digest;
    // By name, as the program reads its replies.
    for (int i = 0; i < ini.SectionCount(); ++i) {
        if (ini.ReadString(QStringLiteral("s%1").arg(i), QStringLiteral("K"), {}) != QStringLiteral("v"))
            return false;
        ++digest.count;
    }
    return digest.count > 0 && digest.WriteTo(answers);
}

// Theirs: libinih into a hash map; the first of equal sections and keys
// counts, as in ours.

std::string Folded(const char *text)
{
    std::string folded(text);
    for (char &c : folded)
        c = c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
    return folded;
}

struct Parsed {
    std::unordered_map<std::string, std::string> values;
    std::string lastSection;
    long sections = 0;

    const std::string *Find(const std::string &section, const char *key) const
    {
        const auto found = values.find(Folded(section.c_str()) + '\0' + Folded(key));
        return found == values.end() ? nullptr : &found->second;
    }
};

int Handler(void *user, const char *section, const char *name, const char *value)
{
    Parsed &parsed = *static_cast<Parsed *>(user);
    if (parsed.lastSection != section) {
        parsed.lastSection = section;
        ++parsed.sections;
    }
    parsed.values.emplace(Folded(section) + '\0' + Folded(name), value);
    return 1;
}

bool Parse(const QString &reply, Parsed &parsed)
{
    const QByteArray bytes = ReadFile(reply);
    return ini_parse_string(bytes.constData(), Handler, &parsed) == 0;
}

bool TheirsDatabaseList(const QString &reply, const QString &answers)
{
    Parsed parsed;
    if (!Parse(reply, parsed))
        return false;
    const std::string *countText = parsed.Find("info", "BaseCount");
    const long count = std::min(countText ? std::atol(countText->c_str()) : 0, parsed.sections);
    Digest digest;
    for (long i = 0; i < count; ++i) {
        const std::string section = "base" + std::to_string(i);
        const std::string *source = parsed.Find("WebSource", "URL");
        std::string answer[3];
        for (const char *key : kBaseKeys) {
            const std::string *value = parsed.Find(section, key);
            if (value && std::string(key) == "ID")
                answer[0] = std::to_string(std::atoi(value->c_str()));
            else if (value && std::string(key) == "Name")
                answer[1] = *value;
            else if (std::string(key) == "RemoteName")
                answer[2] = (source ? *source : std::string()) + (value ? *value : std::string());
        }
        digest.Add(answer[0] + '|' + answer[1] + '|' + answer[2]);
        ++digest.count;
    }
    return count > 0 && digest.WriteTo(answers);
}

bool TheirsTinySections(const QString &reply, const QString &answers)
{
    Parsed parsed;
    if (!Parse(reply, parsed))
        return false;
    Digest digest;
    char section[32];
    for (long i = 0; i < parsed.sections; ++i) {
        std::snprintf(section, sizeof section, "s%ld", i);
        const std::string *value = parsed.Find(section, "K");
        if (!value || *value != "v")
            return false;
        ++digest.count;
    }
    return digest.count > 0 && digest.WriteTo(answers);
}

using Side = bool (*)(const QString &reply, const QString &answers);

bool Compare(const char *what, const QString &reply, Side ours, Side theirs, int rounds, const QString &folder)
{
    const QString oursAnswers = folder + QStringLiteral("/ours.answers");
    const QString theirsAnswers = folder + QStringLiteral("/theirs.answers");
    bench::MeasureInChild([&] { return !ReadFile(reply).isEmpty(); }); // into the page cache
    bench::Comparison comparison {what, "libinih", {}, {}};
    long theirsPeakKb = 0;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(oursAnswers);
        QFile::remove(theirsAnswers);
        const auto runOurs = [&] { return bench::MeasureInChild([&] { return ours(reply, oursAnswers); }); };
        const auto runTheirs = [&] { return bench::MeasureInChild([&] { return theirs(reply, theirsAnswers); }); };
        bench::Measured a, b;
        bench::InTurn(round, [&] { a = runOurs(); }, [&] { b = runTheirs(); });
        if (!comparison.Add(a, b))
            return false;
        theirsPeakKb = std::max(theirsPeakKb, b.peakKb);
        const QByteArray answers = ReadFile(oursAnswers);
        if (answers.isEmpty() || answers != ReadFile(theirsAnswers)) {
            std::fprintf(stderr, "%s: the answers differ: ours %s, libinih %s\n", what, answers.constData(),
                         ReadFile(theirsAnswers).constData());
            return false;
        }
    }
    const qint64 size = QFileInfo(reply).size();
    comparison.PrintSummary(size);
    // A child that does nothing holds the libraries and the application.
    const long idleKb = bench::MeasureInChild([] { return true; }).peakKb;
    std::printf("    peak memory: ours %.2f times the reply (%.2f above an idle child of %ld KB), libinih %.2f times "
                "(answers: %s)\n",
                double(comparison.oursPeakKb) * 1024 / double(size),
                double(comparison.oursPeakKb - idleKb) * 1024 / double(size), idleKb,
                double(theirsPeakKb) * 1024 / double(size), ReadFile(oursAnswers).constData());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int sections = argc > 1 ? std::atoi(argv[1]) : 32000;
    const qint64 tinyMegabytes = argc > 2 ? std::atoll(argv[2]) : 64;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    if (sections <= 0 || tinyMegabytes <= 0 || tinyMegabytes > 64 || rounds < 5 || rounds > 1000) {
        std::fprintf(stderr, "sections must be above 0, the tiny reply 1 to 64 MB (the reply cap), rounds 5 or more\n");
        return 2;
    }
    // A private folder, removed at the end, unless the caller names one.
    QTemporaryDir temporary;
    if (argc <= 4 && !temporary.isValid())
        return 1;
    const QString folder = argc > 4 ? QString::fromLocal8Bit(argv[4]) : temporary.path();
    const QString list = folder + QStringLiteral("/quillon-bench-list.ini");
    const QString tiny = folder + QStringLiteral("/quillon-bench-tiny.ini");
    const QByteArray listReply = DatabaseList(sections);
    if (!WriteFile(list, listReply) || !WriteFile(tiny, TinySections(tinyMegabytes << 20)))
        return 1;
    bench::PrintLoadAverage("start");
    std::printf("database list: %d sections, %lld bytes; tiny sections: %lld bytes; %d rounds\n", sections,
                static_cast<long long>(listReply.size()), static_cast<long long>(tinyMegabytes << 20), rounds);
    const bool ok = Compare("database list", list, OursDatabaseList, TheirsDatabaseList, rounds, folder)
        && Compare("tiny sections", tiny, OursTinySections, TheirsTinySections, rounds, folder);
    bench::PrintLoadAverage("end");
    if (argc > 4) {
        for (const QString &name : {list, tiny, folder + QStringLiteral("/ours.answers"), folder + QStringLiteral("/theirs.answers")})
            QFile::remove(name);
    }
    return ok ? 0 : 1;
}
