/*
 * Tests GunzipInPlace, which replaces the content of an open read-write QIODevice with its
 * gunzipped bytes and returns a GunzipResult holding ok, the byte count and an error text. Gzip
 * builds input with zlib. UnpackBuffer runs the function on a QBuffer over a QByteArray, so the
 * result can be compared in memory. The cases cover concatenated members, damaged input that must
 * leave the device as it was, an output cap, a stop callback, and files whose unpacked content is
 * longer or shorter than the packed data.
 */
#include "connection/gzip_stream.h"
#include "tests/support/test_environment.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

QByteArray Gzip(const QByteArray &plain)
{
    z_stream z {};
    // Window bits of 15 + 16 make deflate write a gzip header and trailer rather than a zlib one.
    deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for all the output, so the single Z_FINISH call completes the
    // stream.
    QByteArray out(int(deflateBound(&z, uLong(plain.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.constData()));
    z.avail_in = uInt(plain.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // total_out is the packed length; the unused rest of the bound is cut off.
    out.resize(int(z.total_out));
    deflateEnd(&z);
    return out;
}

GunzipResult UnpackBuffer(QByteArray &data, const std::function<bool()> &stop = {})
{
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadWrite);
    return GunzipInPlace(buffer, stop);
}

} // namespace

TEST(Gunzip, ReplacesABufferByItsContent)
{
    QByteArray data = Gzip("[info]\nFileCount=2\n");
    const GunzipResult result = UnpackBuffer(data);
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    // The unpacked text is 19 bytes: 7 for the first line and 12 for the second.
    EXPECT_EQ(result.bytes, 19);
    EXPECT_EQ(data, QByteArray("[info]\nFileCount=2\n"));
}

TEST(Gunzip, ConcatenatedMembersAndLargeFiles)
{
    testsupport::TestEnvironment env;
    QByteArray big(3 * 1024 * 1024 + 17, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((qint64(i) * 7919) >> 5);
    const QString path = env.FilePath(QStringLiteral("f.gz"));
    // Two gzip members back to back: the result must be the first member's content followed by
    // "tail".
    testsupport::WriteFile(path, Gzip(big) + Gzip("tail"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const GunzipResult result = GunzipInPlace(file);
    file.close();
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(testsupport::ReadFile(path), big + "tail");
}

TEST(Gunzip, DamagedDataLeavesTheStreamAsItWas)
{
    const QByteArray good = Gzip(QByteArray(5000, 'a'));
    const QByteArray cases[] = {
        QByteArray(),                 // nothing at all
        QByteArray("plain text"),     // not gzip
        good.left(good.size() / 2),   // cut short
        good + "garbage after the member",
    };
    for (const QByteArray &input : cases) {
        QByteArray data = input;
        EXPECT_FALSE(UnpackBuffer(data).ok) << input.size();
        // A failure writes nothing, so the buffer still holds the input byte for byte.
        EXPECT_EQ(data, input);
    }
}

TEST(Gunzip, OutputIsCapped)
{
    // 300 MB of zeros pack into a few hundred kilobytes: a classic bomb.
    QByteArray packed;
    {
        z_stream z {};
        deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        QByteArray zeros(1 << 20, '\0');
        QByteArray out(1 << 20, '\0');
        // Feeds 300 chunks of 1 MB of zeros and finishes on the last one; the inner loop drains
        // output until deflate leaves room in the buffer, which means nothing more is pending.
        for (int i = 0; i < 300; ++i) {
            z.next_in = reinterpret_cast<Bytef *>(zeros.data());
            z.avail_in = uInt(zeros.size());
            do {
                z.next_out = reinterpret_cast<Bytef *>(out.data());
                z.avail_out = uInt(out.size());
                deflate(&z, i == 299 ? Z_FINISH : Z_NO_FLUSH);
                packed.append(out.constData(), out.size() - int(z.avail_out));
            } while (z.avail_out == 0);
        }
        deflateEnd(&z);
    }
    QByteArray data = packed;
    const GunzipResult result = UnpackBuffer(data);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.error.contains(QStringLiteral("larger than"))) << result.error.toStdString();
    // Hitting the cap also leaves the packed data unchanged.
    EXPECT_EQ(data, packed);
}

TEST(Gunzip, StopEndsTheUnpacking)
{
    QByteArray data = Gzip("x");
    const QByteArray before = data;
    // A stop callback that is true from the start fails even this tiny input and leaves it
    // unchanged.
    EXPECT_FALSE(UnpackBuffer(data, [] { return true; }).ok);
    EXPECT_EQ(data, before);
}

// The file keeps its handle and is written over, so it must end exactly at
// the unpacked content, also when that is shorter than the packed data.
TEST(Gunzip, AFileEndsWithItsUnpackedContent)
{
    testsupport::TestEnvironment env;
    QByteArray grows(200000, '\0');
    for (int i = 0; i < grows.size(); ++i)
        grows[i] = char(i % 7);
    // 200000 bytes cycling through 0..6 pack far smaller than they unpack, while "x" unpacks
    // smaller than its gzip header and trailer, so the file must be cut to length.
    for (const QByteArray &plain : {grows, QByteArray("x")}) {
        const QString path = env.FilePath(QStringLiteral("f.gz"));
        testsupport::WriteFile(path, Gzip(plain));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const GunzipResult result = GunzipInPlace(file);
        file.close();
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        EXPECT_EQ(testsupport::ReadFile(path), plain);
    }
}

TEST(Gunzip, TheCallerMayLowerTheCap)
{
    const QByteArray plain(1000, 'a');
    for (const qint64 cap : {qint64(999), qint64(1000)}) {
        QByteArray data = Gzip(plain);
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadWrite);
        const GunzipResult result = GunzipInPlace(buffer, {}, cap);
        // The cap is the most unpacked bytes allowed: at 1000 the 1000 bytes pass, and at 999 the
        // call fails and the data stays packed.
        EXPECT_EQ(result.ok, cap >= 1000) << cap;
        EXPECT_EQ(data == plain, cap >= 1000) << cap;
    }
}
