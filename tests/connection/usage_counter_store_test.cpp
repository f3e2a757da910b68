#include "connection/usage_counter_store.h"
#include "tests/support/test_environment.h"

#include <QFile>

#include <gtest/gtest.h>
#include <zlib.h>

using ZORVDBUseCounter::CounterManager;

namespace {

QByteArray Le(uint64_t value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

// One record as the design programs write it.
QByteArray Record(int16_t key, const QByteArray &payload, int64_t lengthDelta = 0, int32_t announcedDelta = 0)
{
    QByteArray packed(int(compressBound(uLong(payload.size()))), '\0');
    uLongf size = uLongf(packed.size());
    compress(reinterpret_cast<Bytef *>(packed.data()), &size, reinterpret_cast<const Bytef *>(payload.constData()),
             uLong(payload.size()));
    packed.resize(int(size));
    const QByteArray body = Le(uint32_t(payload.size() + announcedDelta), 4) + packed;
    return Le(uint16_t(key), 2) + Le(uint64_t(10 + body.size() + lengthDelta), 8) + body;
}

class UsageStore : public ::testing::Test {
protected:
    void Write(const QByteArray &bytes) { testsupport::WriteFile(path_, bytes); }
    CounterManager Load(int key)
    {
        CounterManager manager;
        manager.SetStorePath(path_);
        manager.LoadKey(key);
        return manager;
    }
    testsupport::TestEnvironment env_;
    QString path_ = env_.FilePath(QStringLiteral("Temp/cdb.ms"));
};

} // namespace

TEST_F(UsageStore, SplitsLinesIntoNamesDatesAndCounts)
{
    Write(Record(1, "a\r\nb\r\n2020-01-01\r\n2020-01-02\r\n3\r\n4\r\nextra\r\n") + Record(2, "x\ny\nz\n"));
    const CounterManager one = Load(1);
    EXPECT_EQ(one.Names, QStringList({"a", "b"}));
    EXPECT_EQ(one.Dates, QStringList({"2020-01-01", "2020-01-02"}));
    EXPECT_EQ(one.Counts, QStringList({"3", "4"}));
    EXPECT_EQ(Load(2).Names, QStringList({"x"}));
    EXPECT_TRUE(Load(9).Names.isEmpty());
}

TEST_F(UsageStore, LaterRecordOfAKeyWinsAndLoadsAccumulate)
{
    Write(Record(3, "old\nd\n1\n") + Record(3, "new\nd\n2\n"));
    CounterManager manager;
    manager.SetStorePath(path_);
    manager.LoadKey(3);
    manager.LoadKey(3);
    EXPECT_EQ(manager.Names, QStringList({"new", "new"}));
    manager.Clear();
    EXPECT_TRUE(manager.Names.isEmpty());
    EXPECT_TRUE(manager.Records.empty());
}

TEST_F(UsageStore, PayloadDecodedByByteOrderMarkElseAnsi)
{
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(u"Łódź\nd\n1\n"), 18);
    Write(Record(1, "\xEF\xBB\xBF" + QStringLiteral(u"Łódź\nd\n1\n").toUtf8()) + Record(2, utf16) + Record(4, "\xa3\xf3\x64\x9f\nd\n1\n"));
    for (int key : {1, 2, 4})
        EXPECT_EQ(Load(key).Names, QStringList({QStringLiteral(u"Łódź")})) << key;
}

TEST_F(UsageStore, DamagedStoresKeepWhatCameBefore)
{
    const QByteArray good = Record(1, "n\nd\n1\n");
    struct Case {
        const char *name;
        QByteArray bytes;
        bool key1Read;
    } cases[] = {
        {"nine bytes", QByteArray(9, 'x'), false},
        {"length past the end", good + Record(2, "n\nd\n1\n", 5), true},
        {"length below the header", good + Record(2, "n\nd\n1\n", -100), true},
        {"zero length", good + Le(2, 2) + Le(0, 8) + QByteArray(20, 'x'), true},
        {"record of exactly ten bytes", good + Le(2, 2) + Le(10, 8), true},
        {"bad zlib", good + Le(2, 2) + Le(24, 8) + Le(5, 4) + QByteArray(10, 'x'), true},
        {"payload length wrong", Record(1, "n\nd\n1\n", 0, 3), false},
        {"huge payload length", Record(1, "n\nd\n1\n", 0, 0x7fff0000), false},
    };
    for (const Case &c : cases) {
        Write(c.bytes);
        EXPECT_EQ(Load(1).Names.size(), c.key1Read ? 1 : 0) << c.name;
        EXPECT_TRUE(Load(2).Names.isEmpty()) << c.name;
    }
}

TEST_F(UsageStore, MissingStoreIsCreatedEmptyAndDeleteRemovesIt)
{
    CounterManager manager = Load(1);
    EXPECT_TRUE(manager.Names.isEmpty());
    EXPECT_TRUE(QFile::exists(path_));
    EXPECT_EQ(QFile(path_).size(), 0);
    manager.DeleteStore();
    EXPECT_FALSE(QFile::exists(path_));
}
