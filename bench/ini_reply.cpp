// Large server replies through the ini parser, side by side with libinih.
// Usage: bench_ini_reply [sections=32000] [tiny-megabytes=64] [rounds=5] [folder]
//
// Rows:
//   database list   a list of that many packages, loaded with the UTF-8
//                   loader and read package by package as the connection
//                   module reads it (twenty look-ups each)
//   tiny sections   a reply of that many megabytes of one-key sections,
//                   loaded and every section's key read by its name
// Two peers parse the same bytes with libinih: one whose handler keeps only
// the values the look-ups ask for (by section number and key) and answers
// the same look-ups from them, and libinih's bare parse, whose handler only
// counts the pairs it is handed (the least any user of libinih pays). Every
// side reads the reply from a file in the page cache, in a child of its own;
// ours and the keeping peer write a digest of their answers, which must
// agree, the bare parse its count of pairs, which must be the reply's. The
// three take turns going first. Each side also runs on a reply of one
// package or section, so that its peak can be told apart from the library
// code its child maps.
#include "bench/bench_support.h"
#include "connection/my_ini_file.h"
#include "connection/remote_base.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <ini.h>

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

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

QByteArray TinySection(long number)
{
    return "[s" + QByteArray::number(qlonglong(number)) + "]\r\nk=v\r\n";
}

// One-key sections up to `bytes`.
QByteArray TinySections(qint64 bytes)
{
    QByteArray reply;
    reply.reserve(bytes);
    for (long number = 0; reply.size() < bytes; ++number)
        reply += TinySection(number);
    return reply;
}

// How many sections TinySections writes, without making them.
long TinySectionCount(qint64 bytes)
{
    long sections = 0;
    for (qint64 size = 0; size < bytes; ++sections)
        size += TinySection(sections).size();
    return sections;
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
    // As the connection module reads the list: the source once, then the
    // packages.
    const QString source = TRemoteBase::SourceOf(list);
    for (int i = 0; i < count; ++i) {
        TRemoteBase base;
        if (!base.ReadFromIni(i, list, source))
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
    // By name, "s" and the number, each written into the room of the last
    // (no allocation), so that what is measured is the look-up: the peer
    // finds a section by its number and makes no name at all.
    QString name = QStringLiteral("s");
    name.reserve(16);
    const QString key = QStringLiteral("K");
    for (int i = 0; i < ini.SectionCount(); ++i) {
        char16_t digits[12];
        qsizetype at = qsizetype(std::size(digits));
        for (unsigned n = unsigned(i);; n /= 10) {
            digits[--at] = char16_t(u'0' + n % 10);
            if (n < 10)
                break;
        }
        name.resize(1);
        name.append(QStringView(digits + at, qsizetype(std::size(digits)) - at));
        if (ini.ReadString(name, key, {}) != u"v")
            return false;
        ++digest.count;
    }
    return digest.count > 0 && digest.WriteTo(answers);
}

// Theirs: libinih's own parse, with a handler that keeps only the values
// the look-ups ask for, as a user of libinih would: a section "<prefix><n>"
// is found by its number, and of its keys only those in the list are kept,
// in one buffer, by number and key. Names match without regard to ASCII
// case, as ours does; the first of equal sections and of equal keys in a
// section counts, as in ours.

struct Recorder {
    Recorder(const char *prefix, const char *const *keys, size_t keyCount)
        : prefix(prefix), prefixLength(std::strlen(prefix)), keys(keys), keyCount(keyCount)
    {
    }

    // One section outside the numbered ones, and the one key read of it.
    struct Single {
        Single(const char *section, const char *key) : section(section), key(key) {}
        const char *section;
        const char *key;
        int state = 0; // 0 not seen, 1 inside, 2 passed
        bool found = false;
        std::string value;
    };

    const char *prefix;
    size_t prefixLength;
    const char *const *keys;
    size_t keyCount;
    std::vector<Single> singles;

    std::string values;
    // Per number and key: where the value begins in `values` and its length;
    // a length of kMissing marks a key not seen.
    static constexpr uint32_t kMissing = UINT32_MAX;
    std::vector<std::pair<uint32_t, uint32_t>> slots;
    std::vector<bool> seen; // numbers whose first section has begun
    long sections = 0;
    std::string lastSection;
    long number = -1; // of the current section; -1 when it is none of ours

    // A number without a sign or leading zero, as "base" + number is spelt.
    static long Number(const char *digits)
    {
        if (*digits < '0' || *digits > '9' || (digits[0] == '0' && digits[1] != '\0'))
            return -1;
        long n = 0;
        for (; *digits; ++digits) {
            if (*digits < '0' || *digits > '9' || n > (1L << 26))
                return -1;
            n = n * 10 + (*digits - '0');
        }
        return n;
    }

    void Enter(const char *section)
    {
        lastSection = section;
        ++sections;
        for (Single &single : singles) {
            if (single.state == 1)
                single.state = 2;
            else if (single.state == 0 && strcasecmp(section, single.section) == 0)
                single.state = 1;
        }
        number = strncasecmp(section, prefix, prefixLength) == 0 ? Number(section + prefixLength) : -1;
        if (number < 0)
            return;
        if (size_t(number) < seen.size() && seen[size_t(number)]) {
            number = -1; // a later section of the same name is not read
            return;
        }
        if (size_t(number) >= seen.size()) {
            seen.resize(std::max(size_t(number) + 1, seen.size() * 2));
            slots.resize(seen.size() * keyCount, {0, kMissing});
        }
        seen[size_t(number)] = true;
    }

    void Take(const char *name, const char *value)
    {
        for (Single &single : singles) {
            if (single.state == 1 && !single.found && strcasecmp(name, single.key) == 0) {
                single.found = true;
                single.value = value;
            }
        }
        if (number < 0)
            return;
        for (size_t key = 0; key < keyCount; ++key) {
            if (strcasecmp(name, keys[key]) != 0)
                continue;
            std::pair<uint32_t, uint32_t> &slot = slots[size_t(number) * keyCount + key];
            if (slot.second == kMissing) {
                const size_t length = std::strlen(value);
                slot = {uint32_t(values.size()), uint32_t(length)};
                values.append(value, length);
            }
            return;
        }
    }

    // Null when the section or the key is not there.
    const char *Find(long n, size_t key, size_t &length) const
    {
        if (n < 0 || size_t(n) >= seen.size() || !seen[size_t(n)])
            return nullptr;
        const std::pair<uint32_t, uint32_t> &slot = slots[size_t(n) * keyCount + key];
        if (slot.second == kMissing)
            return nullptr;
        length = slot.second;
        return values.data() + slot.first;
    }
};

int Handler(void *user, const char *section, const char *name, const char *value)
{
    Recorder &recorder = *static_cast<Recorder *>(user);
    if (recorder.sections == 0 || recorder.lastSection != section)
        recorder.Enter(section);
    recorder.Take(name, value);
    return 1;
}

bool Parse(const QString &reply, Recorder &recorder)
{
    const QByteArray bytes = ReadFile(reply);
    return ini_parse_string(bytes.constData(), Handler, &recorder) == 0;
}

bool TheirsDatabaseList(const QString &reply, const QString &answers)
{
    constexpr size_t keyCount = sizeof kBaseKeys / sizeof *kBaseKeys;
    Recorder recorder("base", kBaseKeys, keyCount);
    recorder.singles = {{"info", "BaseCount"}, {"WebSource", "URL"}};
    if (!Parse(reply, recorder))
        return false;
    const Recorder::Single &countText = recorder.singles[0];
    const long count = std::min(countText.found ? std::atol(countText.value.c_str()) : 0, recorder.sections);
    const std::string &source = recorder.singles[1].value;
    Digest digest;
    for (long i = 0; i < count; ++i) {
        // Every key the connection module reads, as it reads them.
        std::string_view answer[keyCount];
        for (size_t key = 0; key < keyCount; ++key) {
            size_t length = 0;
            if (const char *value = recorder.Find(i, key, length))
                answer[key] = std::string_view(value, length);
        }
        const std::string id = std::to_string(std::atoi(std::string(answer[0]).c_str()));
        digest.Add(id + '|' + std::string(answer[4]) + '|' + source + std::string(answer[11]));
        ++digest.count;
    }
    return count > 0 && digest.WriteTo(answers);
}

bool TheirsTinySections(const QString &reply, const QString &answers)
{
    const char *const keys[] = {"K"};
    Recorder recorder("s", keys, 1);
    if (!Parse(reply, recorder))
        return false;
    Digest digest;
    for (long i = 0; i < recorder.sections; ++i) {
        size_t length = 0;
        const char *value = recorder.Find(i, 0, length);
        if (!value || std::string_view(value, length) != "v")
            return false;
        ++digest.count;
    }
    return digest.count > 0 && digest.WriteTo(answers);
}

// The bare parse: libinih's own work and nothing more. Its handler counts
// the name and value pairs, so that its output can be checked too.
int CountingHandler(void *user, const char *, const char *, const char *)
{
    ++*static_cast<long *>(user);
    return 1;
}

// Not inlined, so that a profile can tell it apart.
[[gnu::noinline]] bool BareParse(const QString &reply, const QString &answers)
{
    const QByteArray bytes = ReadFile(reply);
    long pairs = 0;
    return ini_parse_string(bytes.constData(), CountingHandler, &pairs) == 0
        && WriteFile(answers, QByteArray::number(pairs));
}

using Side = bool (*)(const QString &reply, const QString &answers);

// The least peak of a side over three runs on `reply`; 0 when a run failed.
long LeastPeakKb(Side side, const QString &reply, const QString &answers)
{
    long least = 0;
    for (int run = 0; run < 3; ++run) {
        QFile::remove(answers);
        const bench::Measured measured = bench::MeasureInChild([&] { return side(reply, answers); });
        if (!measured.ok)
            return 0;
        least = run == 0 ? measured.peakKb : std::min(least, measured.peakKb);
    }
    QFile::remove(answers);
    return least;
}

// The three sides take turns going first, round by round. `least` is a
// reply of the same kind with one package or section (`leastWhat`), on which
// each side runs the same code with the least data.
bool Compare(const char *what, const QString &reply, const QString &least, const char *leastWhat, long pairs, Side ours,
             Side theirs, int rounds, const QString &folder)
{
    const QString oursAnswers = folder + QStringLiteral("/ours.answers");
    const QString theirsAnswers = folder + QStringLiteral("/theirs.answers");
    const QString bareAnswers = folder + QStringLiteral("/bare.answers");
    bench::MeasureInChild([&] { return !ReadFile(reply).isEmpty(); }); // into the page cache
    bench::Comparison comparison {what, "libinih", {}, {}};
    bench::Comparison bare {what, "bare parse", {}, {}};
    long theirsPeakKb = 0, barePeakKb = 0;
    // Round -1 is a warm-up that every side runs and none counts, so that no
    // counted round is the first after the reply was made and read (or
    // after the previous row's children freed their memory).
    for (int round = -1; round < rounds; ++round) {
        for (const QString &answers : {oursAnswers, theirsAnswers, bareAnswers})
            QFile::remove(answers);
        bench::Measured a, b, c;
        for (int turn = 0; turn < 3; ++turn) {
            switch ((round + 3 + turn) % 3) {
            case 0:
                a = bench::MeasureInChild([&] { return ours(reply, oursAnswers); });
                break;
            case 1:
                b = bench::MeasureInChild([&] { return theirs(reply, theirsAnswers); });
                break;
            default:
                c = bench::MeasureInChild([&] { return BareParse(reply, bareAnswers); });
            }
        }
        if (round < 0) {
            if (!a.ok || !b.ok || !c.ok) {
                std::fprintf(stderr, "%s: a side failed in the warm-up round\n", what);
                return false;
            }
            continue;
        }
        if (!comparison.Add(a, b) || !bare.Add(a, c))
            return false;
        theirsPeakKb = std::max(theirsPeakKb, b.peakKb);
        barePeakKb = std::max(barePeakKb, c.peakKb);
        const QByteArray answers = ReadFile(oursAnswers);
        if (answers.isEmpty() || answers != ReadFile(theirsAnswers)) {
            std::fprintf(stderr, "%s: the answers differ: ours %s, libinih %s\n", what, answers.constData(),
                         ReadFile(theirsAnswers).constData());
            return false;
        }
        if (ReadFile(bareAnswers) != QByteArray::number(pairs)) {
            std::fprintf(stderr, "%s: the bare parse was handed %s pairs, not the reply's %ld\n", what,
                         ReadFile(bareAnswers).constData(), pairs);
            return false;
        }
    }
    const qint64 size = QFileInfo(reply).size();
    comparison.PrintSummary(size);
    bare.PrintSummary(size);
    // A child that does nothing holds the libraries and the application.
    const long idleKb = bench::MeasureInChild([] { return true; }).peakKb;
    std::printf("    peak memory: ours %.2f times the reply (%.2f above an idle child of %ld KB), libinih %.2f times, "
                "its bare parse %.2f times (answers: %s)\n",
                double(comparison.oursPeakKb) * 1024 / double(size),
                double(comparison.oursPeakKb - idleKb) * 1024 / double(size), idleKb,
                double(theirsPeakKb) * 1024 / double(size), double(barePeakKb) * 1024 / double(size),
                ReadFile(oursAnswers).constData());
    // A forked child maps anew every page of library code it runs, which
    // the idle child does not run: against each side's own run on the
    // least reply, what is left is what grows with the reply.
    const QString leastAnswers = folder + QStringLiteral("/least.answers");
    const long oursLeastKb = LeastPeakKb(ours, least, leastAnswers);
    const long theirsLeastKb = LeastPeakKb(theirs, least, leastAnswers);
    const long bareLeastKb = LeastPeakKb(BareParse, least, leastAnswers);
    if (oursLeastKb == 0 || theirsLeastKb == 0 || bareLeastKb == 0) {
        std::fprintf(stderr, "%s: a side failed on the %s reply\n", what, leastWhat);
        return false;
    }
    std::printf("    peak memory above each side's own run on a %s reply (%ld, %ld, %ld KB): ours %.2f times "
                "the reply, libinih %.2f times, its bare parse %.2f times\n",
                leastWhat, oursLeastKb, theirsLeastKb, bareLeastKb,
                double(comparison.oursPeakKb - oursLeastKb) * 1024 / double(size),
                double(theirsPeakKb - theirsLeastKb) * 1024 / double(size),
                double(barePeakKb - bareLeastKb) * 1024 / double(size));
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
    const QString leastList = folder + QStringLiteral("/quillon-bench-list-1.ini");
    const QString leastTiny = folder + QStringLiteral("/quillon-bench-tiny-1.ini");
    // Each reply is made and written in a child of its own: a page the
    // parent held would be in every side's child, in its peak.
    const auto written = [](const QString &path, const std::function<QByteArray()> &make) {
        return bench::MeasureInChild([&] { return WriteFile(path, make()); }).ok;
    };
    if (!written(list, [&] { return DatabaseList(sections); })
        || !written(tiny, [&] { return TinySections(tinyMegabytes << 20); })
        || !written(leastList, [] { return DatabaseList(1); }) || !written(leastTiny, [] { return TinySections(1); }))
        return 1;
    const long tinySections = TinySectionCount(tinyMegabytes << 20);
    // Three pairs a package, and the count and the address.
    const long listPairs = 3L * sections + 2;
    bench::PrintLoadAverage("start");
    std::printf("database list: %d sections, %lld bytes; tiny sections: %lld bytes; %d rounds\n", sections,
                static_cast<long long>(QFileInfo(list).size()), static_cast<long long>(tinyMegabytes << 20), rounds);
    const bool ok = Compare("database list", list, leastList, "one-package", listPairs, OursDatabaseList,
                            TheirsDatabaseList, rounds, folder)
        && Compare("tiny sections", tiny, leastTiny, "one-section", tinySections, OursTinySections, TheirsTinySections,
                   rounds, folder);
    bench::PrintLoadAverage("end");
    if (argc > 4) {
        for (const QString &name : {list, tiny, leastList, leastTiny, folder + QStringLiteral("/ours.answers"),
                                    folder + QStringLiteral("/theirs.answers"), folder + QStringLiteral("/bare.answers")})
            QFile::remove(name);
    }
    return ok ? 0 : 1;
}
