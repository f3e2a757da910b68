// Writes the seed corpus of the fuzz targets into <folder>/xdb_fuzz and
// <folder>/dwx_fuzz: small valid files of every layout the readers know.
#include "tests/dwx/dwx_fixture.h"
#include "tiledb/chunk_file_stream.h"

#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

bool WriteSeed(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(folder).filePath(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool WriteXdb(const QString &path, const QList<std::pair<QByteArray, QByteArray>> &chunks)
{
    TChunkFileStream stream(path, TChunkFileStream::Mode::Create);
    for (const auto &[name, content] : chunks) {
        stream.BeginChunk(name);
        stream.Write(content.constData(), content.size());
        stream.EndChunk();
    }
    stream.WriteSignature("xdb");
    return stream.Commit();
}

bool XdbSeeds(const QString &folder)
{
    return WriteSeed(folder, QStringLiteral("empty.xdb"), "xdb")
        && WriteXdb(QDir(folder).filePath(QStringLiteral("tables.xdb")),
                    {{"PLYTKI", QByteArray(60, 'p')}, {"INFO", "KLUCZ=WARTOSC"}})
        && WriteXdb(QDir(folder).filePath(QStringLiteral("names.xdb")), {{"A", {}}, {"LONGNAME9", "x"}, {"A", "yy"}});
}

bool DwxSeeds(const QString &folder)
{
    using dwxfixture::Model;
    Model model;
    model.origin = {1.5f, -2.0f, 0.25f};
    model.tenths = {15, -20, 2};
    model.scale = 10.0f;
    model.meshes = {{"siatka", 3, {{1, 2, 3}, {-4, 5, -6}, {7, 8, 9}}, {0, 1}, {{0, 1, 2, 2}, {2, 1, 0, 0}}}};
    Model withGroups = model;
    withGroups.groupSections = dwxfixture::SampleGroupSections().bytes;
    return WriteSeed(folder, QStringLiteral("v201.dwx"), dwxfixture::V201(model, 1))
        && WriteSeed(folder, QStringLiteral("v202.dwx"), dwxfixture::V202(withGroups))
        && WriteSeed(folder, QStringLiteral("v203.dwx"), dwxfixture::V203(withGroups))
        && WriteSeed(folder, QStringLiteral("v204.dwx"), dwxfixture::V204(withGroups))
        && WriteSeed(folder, QStringLiteral("v204-groups.dwx"), dwxfixture::V204(Model{{}, {}, 1.0f, withGroups.groupSections, {}}));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    const QString xdb = QDir(root).filePath(QStringLiteral("xdb_fuzz"));
    const QString dwx = QDir(root).filePath(QStringLiteral("dwx_fuzz"));
    if (!QDir().mkpath(xdb) || !QDir().mkpath(dwx) || !XdbSeeds(xdb) || !DwxSeeds(dwx)) {
        std::fprintf(stderr, "fuzz_seeds: cannot write the seeds into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
