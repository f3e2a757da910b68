/*
 * Shared ground for the connection tests. RemoteFixture::SetUp makes dm_ the global RuvDM, points
 * the download script URLs at the test server, installs a fixed range retry policy and gives the
 * server's store a disk root; TearDown restores each of these globals. Further helpers build test
 * data: repeatable pseudo-random bytes, gzip files of an exact packed size made of stored blocks,
 * and TRemoteFile and TRemoteBase records that match a StoredFile. RangesAsked and PathsAsked read
 * back what the server was asked.
 */
#include "tests/connection/remote_fixture.h"

#include "environment/url_table.h"
#include "tests/server/md5_hex.h"
#include "tests/server/range_scripts.h"

#include <QDir>
#include <QFile>

#include <zlib.h>

#include <algorithm>

namespace conntest {

namespace {

constexpr std::size_t kHeader = 10;
constexpr std::size_t kTrailer = 8;
constexpr std::size_t kStoredBlock = 65535;
constexpr std::size_t kBlockHeader = 5;

std::size_t StoredSize(std::size_t plain)
{
    // Empty content still takes one block, so StoredSize(0) is 10 + 8 + 0 + 5 = 23; 100 bytes give
    // 123, and 65536 bytes need two blocks, giving 65564.
    const std::size_t blocks = std::max<std::size_t>(1, (plain + kStoredBlock - 1) / kStoredBlock);
    return kHeader + kTrailer + plain + blocks * kBlockHeader;
}

void PutLe(std::string &out, std::uint32_t value, int bytes)
{
    // Little-endian: the low byte comes first.
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xFF));
}

} // namespace

std::string PseudoRandomBytes(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    // The seed changes the start state, so equal seeds give equal bytes.
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ seed;
    // Each state step yields eight bytes and the last group is cut to what remains, so 3000 bytes
    // take 375 steps.
    for (std::size_t i = 0; i < size; i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        for (std::size_t b = 0; b < 8 && i + b < size; ++b)
            bytes[i + b] = char((state >> (8 * b)) & 0xFF);
    }
    return bytes;
}

// plain receives the uncompressed content, and the returned string is exactly packedSize bytes
// long.
std::string StoredGzipOfSize(std::size_t packedSize, std::uint32_t seed, std::string &plain)
{
    // The largest content that leaves room for an extra field of 0 or more bytes.
    std::size_t length = packedSize > kHeader + kTrailer + kBlockHeader + 2 ? packedSize - kHeader - kTrailer - 2 : 0;
    // Example: a packedSize of 200 starts at 180; StoredSize(180) + 2 is 205, so length falls to
    // 175, where 198 + 2 fits and extra is 0.
    while (length > 0 && StoredSize(length) + 2 > packedSize)
        --length;
    plain = PseudoRandomBytes(length, seed);
    // The two bytes of the extra-field length lie outside StoredSize, hence the 2 here and above.
    const std::size_t extra = packedSize - StoredSize(length) - 2;

    std::string out;
    out.reserve(packedSize);
    // These four bytes, the four zero bytes and the two that follow make the ten counted by
    // kHeader.
    out.append("\x1f\x8b\x08\x04", 4);
    PutLe(out, 0, 4);
    out.append("\x00\xff", 2);
    PutLe(out, std::uint32_t(extra), 2);
    // The filler makes up the difference, so the total lands exactly on packedSize.
    out.append(extra, 'x');
    std::size_t done = 0;
    do {
        const std::size_t n = std::min(kStoredBlock, length - done);
        // Only the last block is marked final; empty content still writes one empty final block,
        // as StoredSize counts.
        out.push_back(done + n == length ? '\x01' : '\x00');
        PutLe(out, std::uint32_t(n), 2);
        // Each stored block carries its length and then that length's ones' complement.
        PutLe(out, std::uint32_t(~n & 0xFFFF), 2);
        out.append(plain, done, n);
        done += n;
    } while (done < length);
    // The trailer holds the CRC-32 of the plain bytes, then their length.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(plain.data()), uInt(plain.size()));
    PutLe(out, std::uint32_t(crc), 4);
    PutLe(out, std::uint32_t(length), 4);
    return out;
}

void RemoteFixture::SetUp()
{
    RuvDMFixture::SetUp();
    // Code under test reaches dm_ through the global RuvDM; the base SetUp runs first so dm_
    // exists.
    RuvDM = dm_.get();
    savedHost_ = UrlHostDownload;
    // The saved URLs and policy are put back in TearDown.
    savedServer_ = UrlServerDownload;
    UrlHostDownload = QString::fromStdString(server_.Url(testserver::kHostScriptPath));
    UrlServerDownload = QString::fromStdString(server_.Url(testserver::kServerScriptPath));
    savedPolicy_ = RangeRetryPolicy();
    RangeRetryPolicy() = TRangeRetryPolicy{4, 1, 4};
    QDir().mkpath(DiskRoot());
    server_.Store().SetDiskRoot(DiskRoot().toStdString());
}

void RemoteFixture::TearDown()
{
    // The globals are restored in reverse order of SetUp, and the base TearDown runs last.
    RangeRetryPolicy() = savedPolicy_;
    UrlHostDownload = savedHost_;
    UrlServerDownload = savedServer_;
    RuvDM = nullptr;
    RuvDMFixture::TearDown();
}

testserver::StoredFile RemoteFixture::AddPackedOfSize(std::size_t packedSize, std::uint32_t seed, std::string &plain)
{
    const std::string packed = StoredGzipOfSize(packedSize, seed, plain);
    const std::string md5 = testserver::Md5Hex(plain);
    // The packed file is named by the digest of its plain content, under _cache.
    const std::string name = "_cache/" + md5 + ".gz";
    QDir().mkpath(DiskRoot() + QStringLiteral("/_cache"));
    QFile file(DiskRoot() + QLatin1Char('/') + QString::fromStdString(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_EQ(file.write(packed.data(), qint64(packed.size())), qint64(packed.size()));
    // The StoredFile carries the plain size and the packed size, which ProgramRecord turns into
    // Size and RemoteSize.
    return {name, "./" + name, md5, plain.size(), packed.size()};
}

TRemoteFile RemoteFixture::ProgramRecord(const testserver::StoredFile &stored, const QString &name,
                                         const QString &dir) const
{
    TRemoteFile record;
    record.Name = name;
    record.Dir = dir;
    record.Size = int64_t(stored.size);
    record.RemoteSize = int32_t(stored.remote_size);
    record.MD5 = QString::fromStdString(stored.md5);
    record.Time = int32_t(0x5A216000); // 2025-01-01 12:00:00
    return record;
}

TRemoteBase RemoteFixture::BaseRecord(const testserver::StoredFile &stored, const QString &remoteDir,
                                      const QString &name) const
{
    TRemoteBase record;
    record.Name = name;
    record.Dir = QStringLiteral("Bazy");
    record.RemoteDir = remoteDir;
    // OriginalSize and Size both take the stored size.
    record.OriginalSize = int32_t(stored.size);
    record.Size = int64_t(stored.size);
    record.MD5 = QString::fromStdString(stored.md5);
    return record;
}

TRemoteBase RemoteFixture::AddBase(std::size_t size, std::string &bytes, const QString &name)
{
    // Every base uses seed 7, so the same size always gives the same bytes.
    bytes = PseudoRandomBytes(size, 7);
    const auto stored = server_.Store().AddFile("bazy/" + name.toStdString(), bytes);
    return BaseRecord(stored, QStringLiteral("bazy"), name);
}

std::vector<std::string> RemoteFixture::RangesAsked(std::string_view path) const
{
    std::vector<std::string> ranges;
    for (const auto &request : server_.Requests()) {
        // An empty path takes the requests to every path; only requests with a range parameter add
        // an entry.
        if (!path.empty() && request.path != path)
            continue;
        if (auto range = request.QueryParam("range"))
            ranges.push_back(*range);
    }
    return ranges;
}

std::vector<std::string> RemoteFixture::PathsAsked() const
{
    std::vector<std::string> paths;
    for (const auto &request : server_.Requests())
        paths.push_back(request.path);
    return paths;
}

} // namespace conntest
