// Large server replies through the ini parser, against reading their bytes.
// Usage: bench_ini_reply [sections=32000] [tiny-megabytes=64] [folder]
//
// Rows:
//   database list   a list of that many packages, a few keys each, loaded
//                   with the UTF-8 loader and read package by package as the
//                   connection module reads it (about twenty keys each)
//   tiny sections   a reply of that many megabytes of one-key sections,
//                   loaded and every section's key read by its name
// Both sides read the reply from a file in the page cache, each in a child of
// its own; "read" reads the file and looks at every byte once.
#include "bench/bench_support.h"
#include "connection/my_ini_file.h"
#include "connection/remote_base.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <algorithm>

namespace {

QByteArray DatabaseList(int sections)
{
    QByteArray reply = "[info]\r\nBaseCount=" + QByteArray::number(sections) + "\r\n[WebSource]\r\nURL=http://files.test/\r\n";
    for (int i = 0; i < sections; ++i) {
        const QByteArray n = QByteArray::number(i);
        reply += "[base" + n + "]\r\nID=" + n + "\r\nName=b" + n + ".7z\r\n";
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

bool WriteReply(const QString &path, const QByteArray &reply)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(reply) == reply.size();
}

QByteArray ReadReply(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reading the bytes and looking at each of them: the floor for any parser.
bool ReadOnly(const QString &path)
{
    const QByteArray reply = ReadReply(path);
    qsizetype lines = 0;
    for (char c : reply)
        lines += c == '\n';
    return lines > 0;
}

bool ReadDatabaseList(const QString &path)
{
    TMyIniFile list;
    list.LoadFromUtf8Bytes(ReadReply(path));
    const int count = std::min(list.ReadInteger(QStringLiteral("info"), QStringLiteral("BaseCount"), 0), list.SectionCount());
    int read = 0;
    for (int i = 0; i < count; ++i)
        read += TRemoteBase().ReadFromIni(i, list) ? 1 : 0;
    return count > 0 && read == count;
}

bool ReadTinySections(const QString &path)
{
    TMyIniFile reply;
    reply.LoadFromUtf8Bytes(ReadReply(path));
    // By name, as the program reads its replies.
    for (int i = 0; i < reply.SectionCount(); ++i) {
        if (reply.ReadString(QStringLiteral("s%1").arg(i), QStringLiteral("K"), {}) != QStringLiteral("v"))
            return false;
    }
    return reply.SectionCount() > 0;
}

bool Compare(const char *what, const QString &path, bool (*ours)(const QString &), int rounds)
{
    bench::MeasureInChild([&] { return ReadOnly(path); }); // into the page cache
    bench::Comparison comparison {what, "read", {}, {}};
    for (int round = 0; round < rounds; ++round) {
        const bench::Measured parsed = bench::MeasureInChild([&] { return ours(path); });
        const bench::Measured read = bench::MeasureInChild([&] { return ReadOnly(path); });
        if (!comparison.Add(parsed, read))
            return false;
    }
    comparison.PrintSummary(QFileInfo(path).size());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int sections = argc > 1 ? std::atoi(argv[1]) : 32000;
    const qint64 tinyMegabytes = argc > 2 ? std::atoll(argv[2]) : 64;
    if (sections <= 0 || tinyMegabytes <= 0 || tinyMegabytes > 64) {
        std::fprintf(stderr, "sections must be above 0, the tiny reply 1 to 64 MB (the reply cap)\n");
        return 2;
    }
    // A private folder, removed at the end, unless the caller names one.
    QTemporaryDir temporary;
    if (argc <= 3 && !temporary.isValid())
        return 1;
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : temporary.path();
    const QString list = folder + QStringLiteral("/quillon-bench-list.ini");
    const QString tiny = folder + QStringLiteral("/quillon-bench-tiny.ini");
    const QByteArray listReply = DatabaseList(sections);
    if (!WriteReply(list, listReply) || !WriteReply(tiny, TinySections(tinyMegabytes << 20)))
        return 1;
    std::printf("database list: %d sections, %lld bytes\n", sections, static_cast<long long>(listReply.size()));
    const int rounds = 5;
    const bool ok = Compare("database list", list, ReadDatabaseList, rounds)
        && Compare("tiny sections", tiny, ReadTinySections, rounds);
    if (argc > 3) {
        QFile::remove(list);
        QFile::remove(tiny);
    }
    return ok ? 0 : 1;
}
