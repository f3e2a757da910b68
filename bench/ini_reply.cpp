// Large server replies through the ini parser, against reading their bytes.
// Usage: bench_ini_reply [sections=32000] [tiny-megabytes=64] [folder=/tmp]
//
// Rows:
//   database list   a list of that many packages, a few keys each, loaded
//                   with the UTF-8 loader and read package by package as the
//                   connection module reads it (about twenty keys each)
//   tiny sections   a reply of that many megabytes of one-key sections,
//                   loaded and every section's key read
// Both sides read the reply from a file in the page cache, each in a child of
// its own; "read" reads the file and looks at every byte once.
#include "bench/bench_support.h"
#include "connection/my_ini_file.h"
#include "connection/remote_base.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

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
    if (!file.open(QIODevice::ReadOnly))
        std::exit(1);
    return file.readAll();
}

// Reading the bytes and looking at each of them: the floor for any parser.
void ReadOnly(const QString &path)
{
    const QByteArray reply = ReadReply(path);
    qsizetype lines = 0;
    for (char c : reply)
        lines += c == '\n';
    if (lines == 0)
        std::exit(1);
}

void ReadDatabaseList(const QString &path)
{
    TMyIniFile list;
    list.LoadFromUtf8Bytes(ReadReply(path));
    const int count = std::min(list.ReadInteger(QStringLiteral("info"), QStringLiteral("BaseCount"), 0), list.SectionCount());
    int read = 0;
    for (int i = 0; i < count; ++i)
        read += TRemoteBase().ReadFromIni(i, list) ? 1 : 0;
    if (read != count)
        std::exit(1);
}

void ReadTinySections(const QString &path)
{
    TMyIniFile reply;
    reply.LoadFromUtf8Bytes(ReadReply(path));
    for (int i = 0; i < reply.SectionCount(); ++i) {
        if (reply.ReadString(reply.SectionName(i), QStringLiteral("K"), {}) != QStringLiteral("v"))
            std::exit(1);
    }
}

void Compare(const char *what, const QString &path, void (*ours)(const QString &))
{
    bench::MeasureInChild([&] { ReadOnly(path); }); // into the page cache
    const bench::Measured parsed = bench::MeasureInChild([&] { ours(path); });
    const bench::Measured read = bench::MeasureInChild([&] { ReadOnly(path); });
    bench::PrintRow(what, parsed, read, "read");
}

} // namespace

int main(int argc, char **argv)
{
    const int sections = argc > 1 ? std::atoi(argv[1]) : 32000;
    const qint64 tinyMegabytes = argc > 2 ? std::atoll(argv[2]) : 64;
    const QString folder = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("/tmp");
    const QString list = folder + QStringLiteral("/quillon-bench-list.ini");
    const QString tiny = folder + QStringLiteral("/quillon-bench-tiny.ini");
    const QByteArray listReply = DatabaseList(sections);
    if (!WriteReply(list, listReply) || !WriteReply(tiny, TinySections(tinyMegabytes << 20)))
        return 1;
    std::printf("database list: %d sections, %lld bytes\n", sections, qint64(listReply.size()));
    Compare("database list", list, ReadDatabaseList);
    Compare("tiny sections", tiny, ReadTinySections);
    return 0;
}
