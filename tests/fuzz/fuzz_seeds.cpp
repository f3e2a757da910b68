// Writes the seed corpus of the fuzz targets into <folder>/<target>: small
// valid inputs of every layout the readers know.
#include "connection/reply_cache.h"
#include "environment/textlib/text_database_format.h"
#include "platform/registry_file.h"
#include "tests/dwx/dwx_fixture.h"
#include "tests/server/gzip.h"
#include "tests/support/jet4_builder.h"
#include "tests/support/pe_builder.h"
#include "tiledb/chunk_file_stream.h"
#include "tiledb/client_data_set_codec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <zlib.h>

#include <cstdio>
#include <functional>

namespace {

// Truncates any existing file. Returns false if the file cannot be opened or fewer bytes are
// written than given.
bool WriteSeed(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QFile file(QDir(folder).filePath(name));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Stops at the first seed that fails, leaving the seeds written before it in place.
bool WriteSeeds(const QString &folder, const QList<std::pair<const char *, QByteArray>> &seeds)
{
    for (const auto &[name, bytes] : seeds) {
        if (!WriteSeed(folder, QString::fromLatin1(name), bytes))
            return false;
    }
    return true;
}

// Each chunk is opened, filled and closed in turn. The signature is written after all chunks, and
// Commit's result decides success.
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
    // empty.xdb holds only the three signature letters. names.xdb repeats chunk name "A", uses a
    // nine-letter name, and has a chunk with empty content.
    return WriteSeed(folder, QStringLiteral("empty.xdb"), "xdb")
        && WriteXdb(QDir(folder).filePath(QStringLiteral("tables.xdb")),
                    {{"PLYTKI", QByteArray(60, 'p')}, {"INFO", "KLUCZ=WARTOSC"}})
        && WriteXdb(QDir(folder).filePath(QStringLiteral("names.xdb")), {{"A", {}}, {"LONGNAME9", "x"}, {"A", "yy"}});
}

bool MdbSeeds(const QString &folder)
{
    using testsupport::JetType;
    // Covers long, text, boolean, double, date-time and memo columns. Null values are given as
    // empty QVariants, and the memos are 1500 and 5000 characters long.
    const testsupport::JetTable tiles{
        QStringLiteral("plytki"),
        {{QStringLiteral("ID"), JetType::Long}, {QStringLiteral("Nazwa"), JetType::Text}, {QStringLiteral("ok"), JetType::Boolean},
         {QStringLiteral("cena"), JetType::Double}, {QStringLiteral("datamod"), JetType::DateTime}, {QStringLiteral("opis"), JetType::Memo}},
        {{1, QStringLiteral("Żółta"), true, 2.5, 41000.5, QStringLiteral("krótki")},
         {2, QVariant(), false, QVariant(), QVariant(), QString(1500, QLatin1Char('m'))},
         {3, QStringLiteral("x"), true, 0.0, 1.0, QString(5000, QLatin1Char('c'))}}};
    const testsupport::JetTable info{QStringLiteral("info"), {{QStringLiteral("KLUCZ")}, {QStringLiteral("WARTOSC")}},
                                     {{QStringLiteral("IDBAZY"), QStringLiteral("7")}}};
    // The second file writes the same info table with text compression off.
    return WriteSeeds(folder, {{"tiles.mdb", testsupport::BuildJet4Database({tiles, info})},
                               {"wide.mdb", testsupport::BuildJet4Database({info}, {.compressText = false})}});
}

bool CdsSeeds(const QString &folder)
{
    using namespace cds;
    DataSet tiles;
    // Fields of integer, Unicode, float, timestamp, bytes and zero-terminated string kinds, some
    // with properties such as SUBTYPE and WIDTH.
    tiles.fields = {{"ID", 4, kInt, kReadOnly, {Property::Text("SUBTYPE", "Autoinc")}},
                    {"Nazwa_Plytki", 2, uint16_t(kUnicode | kVarying), 0, {Property::UInt16("WIDTH", 510)}},
                    {"Jakosc", 2, kInt, 0, {}},
                    {"cena", 8, kFloat, 0, {}},
                    {"datamod", 8, kTimestamp, 0, {}},
                    {"obrazek_ole", 4, uint16_t(kBytes | kVarying), 0, {Property::Text("SUBTYPE", "Binary")}},
                    {"kod", 1, uint16_t(kZString | kVarying), 0, {}}};
    tiles.properties = {Property::Integer("AUTOINCVALUE", 4)};
    // Of the modified row's seven fields only bit 1 is set, to exercise that flag array beside
    // all-clear ones.
    QBitArray unchanged(7);
    unchanged.setBit(1);
    const QDateTime date(QDate(2014, 5, 3), QTime(14, 0), Qt::UTC);
    // Rows in the four states: unmodified, original, modified and deleted. Row 2 appears as an
    // original followed by its modification.
    tiles.rows = {{kUnmodified, {qint64(1), QStringLiteral("Biała"), qint64(70), 12.5, date, QByteArray("\x89PNG"), QStringLiteral("K-1")}, QBitArray(7)},
                  {kOriginal, {qint64(2), QStringLiteral("x"), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}, QBitArray(7)},
                  {kModified, {qint64(2), QVariant(), qint64(1), QVariant(), QVariant(), QVariant(), QVariant()}, unchanged},
                  {kDeleted, {qint64(3), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}, QBitArray(7)}};
    DataSet info;
    info.fields = {{"Klucz", 1, uint16_t(kUnicode | kVarying), kRequired, {}}, {"Wartosc", 1, uint16_t(kUnicode | kVarying), 0, {}}};
    info.rows = {{kUnmodified, {QStringLiteral("IDBAZY"), QStringLiteral("12")}, QBitArray(2)}};
    // An empty DataSet is written too, so the fuzzer starts from the smallest packet as well.
    return WriteSeeds(folder, {{"tiles.cds", ClientDataSetCodec::Encode(tiles)}, {"info.cds", ClientDataSetCodec::Encode(info)},
                               {"empty.cds", ClientDataSetCodec::Encode(DataSet())}});
}

bool DwxSeeds(const QString &folder)
{
    using dwxfixture::Model;
    Model model;
    model.origin = {1.5f, -2.0f, 0.25f};
    model.tenths = {15, -20, 2};
    model.scale = 10.0f;
    // A single mesh with three points, two faces and a group list, so every version carries real
    // geometry.
    model.meshes = {{"siatka", 3, {{1, 2, 3}, {-4, 5, -6}, {7, 8, 9}}, {0, 1}, {{0, 1, 2, 2}, {2, 1, 0, 0}}}};
    Model withGroups = model;
    withGroups.groupSections = dwxfixture::SampleGroupSections().bytes;
    // The same model in versions 201 to 204. The last seed is a model built from little but the
    // group sections.
    return WriteSeed(folder, QStringLiteral("v201.dwx"), dwxfixture::V201(model, 1))
        && WriteSeed(folder, QStringLiteral("v202.dwx"), dwxfixture::V202(withGroups))
        && WriteSeed(folder, QStringLiteral("v203.dwx"), dwxfixture::V203(withGroups))
        && WriteSeed(folder, QStringLiteral("v204.dwx"), dwxfixture::V204(withGroups))
        && WriteSeed(folder, QStringLiteral("v204-groups.dwx"), dwxfixture::V204(Model{{}, {}, 1.0f, withGroups.groupSections, {}}));
}

// Section names in different case, a value holding '=', two time formats and non-ASCII names
// encoded as UTF-8.
const QByteArray kBaseList = QStringLiteral("[info]\r\nBaseCount=2\r\n[WebSource]\r\nURL=http://files.test/\r\n"
                                            "[base0]\r\nDisplayName=Płytki\r\nName=lazienka.7z\r\nTime=2020-03-01\r\nID=4\r\n"
                                            "[Base1]\r\ndisplayname=Żółte\r\nName=a=b\r\nTime=2019-03-01 10:11:12\r\n")
                                 .toUtf8();
// Mixes LF and CRLF line ends. Includes an indented section, a line without '=', keys differing
// only in case, and section names that differ only in case and contain a non-ASCII byte.
const QByteArray kIndex = "[update]\nurl=http://files.test/q.exe\ndate=2021-01-02 03:04:05\nsize=12\n"
                          "  [7zip]\nmd5=0123456789abcdef0123456789abcdef\n[b\xb9]\nx\r\n[a]\r\n[B\xb9]\r\nk=1\r\nK=2";

bool IniSeeds(const QString &folder)
{
    return WriteSeeds(folder, {{"bases.ini", kBaseList}, {"index.ini", kIndex}});
}

bool ReplyCacheSeeds(const QString &folder)
{
    // The same base list after ReplyCache::Scramble, beside a plain reply and an HTML page.
    QByteArray scrambled = kBaseList;
    ReplyCache::Scramble(scrambled);
    return WriteSeeds(folder, {{"plain", kIndex}, {"scrambled", scrambled}, {"html", "<html>busy</html>"}});
}

bool ProfileIniSeeds(const QString &folder)
{
    // One file has a quoted path, a comment, a blank line and a hex-looking value. The other
    // starts with a UTF-8 byte order mark and repeats a section.
    return WriteSeeds(folder, {{"jezyk.ini", "[Setup]\r\nLanguage=3\r\nPath=\"C:\\Program Files\"\r\n; note\r\n\r\n[Other]\r\nx = 0x1F\r\n"},
                               {"utf8.ini", "\xEF\xBB\xBF[Setup]\nLanguage = $A\n[Setup]\nLanguage=1\n" + QStringLiteral(u"Name='Łódź'\n").toUtf8()}});
}

QByteArray GzipSeed(const QByteArray &plain)
{
    return QByteArray::fromStdString(testserver::Gzip(plain.toStdString()));
}

bool GzipSeeds(const QString &folder)
{
    // members.gz joins two complete gzip streams back to back. empty.gz compresses nothing.
    return WriteSeeds(folder, {{"reply.gz", GzipSeed(kBaseList)},
                               {"members.gz", GzipSeed("first\n") + GzipSeed(QByteArray(3000, 'z'))},
                               {"empty.gz", GzipSeed({})}});
}

bool TextDbSeeds(const QString &folder)
{
    // Besides normal texts there is a record with a negative number, whose two-byte text starts
    // with a zero byte, and a record under another program name.
    const std::string db = textdb::Encode({{"Quillon", 1, 10, "Aktualizacja"}, {"Quillon", 2, 10, "Update"},
                                           {"Other", 1, 11, "x"}, {"Quillon", 1, -3, std::string("\0\xb9", 2)}});
    return WriteSeeds(folder, {{"texts.db", QByteArray::fromStdString(db)}, {"empty.db", QByteArray::fromStdString(textdb::Encode({}))}});
}

// Writes the lowest `bytes` bytes of value, least significant first.
void PutLe(QByteArray &out, quint64 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// A record of the usage store: key, record length, payload length, zlib stream.
QByteArray UsageRecord(quint16 key, const QByteArray &payload)
{
    // compressBound sizes the buffer for the worst case, which is then cut to the size compress
    // reports.
    QByteArray packed(qsizetype(compressBound(uLong(payload.size()))), '\0');
    uLongf packedSize = uLongf(packed.size());
    compress(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(payload.constData()),
             uLong(payload.size()));
    packed.truncate(qsizetype(packedSize));
    QByteArray record;
    PutLe(record, key, 2);
    // The record length counts the 14 header bytes (2 + 8 + 4) plus the packed bytes. For example,
    // a payload that packs to 20 bytes gives 34.
    PutLe(record, quint64(14 + packed.size()), 8);
    PutLe(record, quint64(payload.size()), 4);
    return record + packed;
}

bool UsageStoreSeeds(const QString &folder)
{
    // Two records concatenated, plus an empty store.
    return WriteSeeds(folder, {{"cdb.ms", UsageRecord(1, "Lazienka\r\nKuchnia\r\n2020-01-01\r\n2020-02-01\r\n3\r\n4\r\n")
                                              + UsageRecord(2, "x\r\n2021-01-01\r\n1\r\n")},
                               {"empty.ms", {}}});
}

bool PeVersionSeeds(const QString &folder)
{
    testsupport::PeVersionOptions options;
    options.strings = {{"FileVersion", "2.0.6.0"}, {"ProductName", "Quillon"}};
    // The 64-bit image drops the translation entry, so both a PE with one and a PE without one are
    // seeded. block.bin holds the version block alone.
    testsupport::PeVersionOptions pe64 = options;
    pe64.pe64 = true;
    pe64.translation.reset();
    return WriteSeeds(folder, {{"pe32.exe", testsupport::BuildPeWithVersion(options)},
                               {"pe64.exe", testsupport::BuildPeWithVersion(pe64)},
                               {"block.bin", testsupport::BuildVersionInfo(options)}});
}

bool RegistrySeeds(const QString &folder)
{
    platform::RegistryKey root;
    platform::RegistryKey &key = root.Create({QStringLiteral("Software"), QStringLiteral("Quillon")});
    // A string value, a four-byte DWORD, a binary default value under the empty name, and an
    // expandable string. A second, empty key is added beside them.
    key.values.FindOrAdd(QStringLiteral("Path")) = {platform::kRegSz, platform::ToRegistryString(QStringLiteral(u"C:\\Łódź"))};
    key.values.FindOrAdd(QStringLiteral("Count")) = {platform::kRegDword, QByteArray("\x07\0\0\0", 4)};
    key.values.FindOrAdd(QString()) = {platform::kRegBinary, QByteArray(40, '\x5a')};
    key.values.FindOrAdd(QStringLiteral("Env")) = {platform::kRegExpandSz, platform::ToRegistryString(QStringLiteral("%TEMP%"))};
    root.Create({QStringLiteral("Empty")});
    const QString rootName = QStringLiteral("HKEY_CURRENT_USER");
    // Also an empty tree under the same root name.
    return WriteSeeds(folder, {{"store.reg", platform::SerializeRegistry(root, rootName)},
                               {"empty.reg", platform::SerializeRegistry(platform::RegistryKey(), rootName)}});
}

bool RtfSeeds(const QString &folder)
{
    return WriteSeeds(folder, {{"agreement.rtf", "{\\rtf1\\ansi\\ansicpg1250{\\fonttbl{\\f0 Tahoma;}}{\\colortbl ;\\red1\\green2\\blue3;}"
                                                  "{\\*\\generator x;}\\uc1\\pard\\b Umowa\\b0\\par Za\\'bf\\'f3\\'b3\\'e6 \\u321?"
                                                  "{\\i kursywa}\\tab\\line{\\pict\\bin4 \\'00}\\par}"},
                               {"nested.rtf", QByteArray(300, '{') + "\\u-3913?" + QByteArray(300, '}')}});
}

} // namespace

int main(int argc, char **argv)
{
    // Exits with 2 when no folder or extra arguments are given, and with 1 at the first target
    // whose folder or seeds cannot be written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <folder>\n");
        return 2;
    }
    // Each name is the target's subfolder under the given folder. Its function writes that
    // target's seeds.
    const QList<std::pair<const char *, std::function<bool(const QString &)>>> targets = {
        {"xdb_fuzz", XdbSeeds},       {"dwx_fuzz", DwxSeeds},
        {"mdb_fuzz", MdbSeeds},       {"cds_fuzz", CdsSeeds},
        {"ini_fuzz", IniSeeds},       {"reply_cache_fuzz", ReplyCacheSeeds},
        {"profile_ini_fuzz", ProfileIniSeeds}, {"gzip_fuzz", GzipSeeds},
        {"textdb_fuzz", TextDbSeeds}, {"usage_store_fuzz", UsageStoreSeeds},
        {"pe_version_fuzz", PeVersionSeeds}, {"registry_fuzz", RegistrySeeds},
        {"rtf_fuzz", RtfSeeds},
    };
    const QDir root(QString::fromLocal8Bit(argv[1]));
    for (const auto &[target, write] : targets) {
        const QString folder = root.filePath(QString::fromLatin1(target));
        // mkpath succeeds when the folder already exists, so running the tool again overwrites the
        // seeds in place.
        if (!QDir().mkpath(folder) || !write(folder)) {
            std::fprintf(stderr, "fuzz_seeds: cannot write the seeds of %s into %s\n", target, argv[1]);
            return 1;
        }
    }
    return 0;
}
