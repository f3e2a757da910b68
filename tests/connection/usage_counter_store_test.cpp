/*
 * Tests the usage-counter store, a file of records. Each record has a 2-byte key and an 8-byte
 * little-endian length that counts the whole record, followed by a compressed payload of lines
 * split into names, dates and counts. Each case writes the store bytes, loads one key through a
 * fresh CounterManager and checks what was read. Damaged or refused stores must stop the reading
 * without losing earlier records, and refused files must stay in place.
 */
#include "connection/usage_counter_store.h"
#include "platform/exceptions.h"
#include "tests/connection/usage_store_fixture.h"
#include "tests/support/confined_changes.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using ZORVDBUseCounter::CounterManager;

namespace {

using conntest::UsageRecord;

class UsageStore : public ::testing::Test {
protected:
    void Write(const QByteArray &bytes) { testsupport::WriteFile(path_, bytes); }
    // Each load uses a new manager, so results never mix across calls;
    // LaterRecordOfAKeyWinsAndLoadsAccumulate builds its own manager to see them mix.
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

// Seven lines make three groups of two, names then dates then counts, and the seventh line is
// dropped. Key 2's three lines give one of each, and an absent key gives nothing.
TEST_F(UsageStore, SplitsLinesIntoNamesDatesAndCounts)
{
    Write(UsageRecord(1, "a\r\nb\r\n2020-01-01\r\n2020-01-02\r\n3\r\n4\r\nextra\r\n") + UsageRecord(2, "x\ny\nz\n"));
    const CounterManager one = Load(1);
    EXPECT_EQ(one.Names, QStringList({"a", "b"}));
    EXPECT_EQ(one.Dates, QStringList({"2020-01-01", "2020-01-02"}));
    EXPECT_EQ(one.Counts, QStringList({"3", "4"}));
    EXPECT_EQ(Load(2).Names, QStringList({"x"}));
    EXPECT_TRUE(Load(9).Names.isEmpty());
}

// A second record of the same key replaces the first, but a second LoadKey appends, giving two
// names; Clear empties both names and records.
TEST_F(UsageStore, LaterRecordOfAKeyWinsAndLoadsAccumulate)
{
    Write(UsageRecord(3, "old\nd\n1\n") + UsageRecord(3, "new\nd\n2\n"));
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
    // A UTF-16 little-endian mark, then the 9 code units of the text, 18 bytes, without the
    // terminator.
    const QByteArray utf16 = QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char *>(u"Łódź\nd\n1\n"), 18);
    // The same name with a UTF-8 mark, in UTF-16, and as single-byte ANSI with no mark; all three
    // decode alike.
    Write(UsageRecord(1, "\xEF\xBB\xBF" + QStringLiteral(u"Łódź\nd\n1\n").toUtf8()) + UsageRecord(2, utf16) + UsageRecord(4, "\xa3\xf3\x64\x9f\nd\n1\n"));
    for (int key : {1, 2, 4})
        EXPECT_EQ(Load(key).Names, QStringList({QStringLiteral(u"Łódź")})) << key;
}

// A length running past the end, below the header, zero, leaving no payload, or leading to bad
// zlib ends the reading, while the good key 1 record before it stays. A wrong or huge payload
// length in key 1's own record loses it.
TEST_F(UsageStore, DamagedStoresKeepWhatCameBefore)
{
    const QByteArray good = UsageRecord(1, "n\nd\n1\n");
    struct Case {
        const char *name;
        QByteArray bytes;
        bool key1Read;
    } cases[] = {
        {"nine bytes", QByteArray(9, 'x'), false},
        {"length past the end", good + UsageRecord(2, "n\nd\n1\n", 5), true},
        {"length below the header", good + UsageRecord(2, "n\nd\n1\n", -100), true},
        {"zero length", good + conntest::LittleEndian(2, 2) + conntest::LittleEndian(0, 8) + QByteArray(20, 'x'), true},
        {"record of exactly ten bytes", good + conntest::LittleEndian(2, 2) + conntest::LittleEndian(10, 8), true},
        {"bad zlib", good + conntest::LittleEndian(2, 2) + conntest::LittleEndian(24, 8) + conntest::LittleEndian(5, 4) + QByteArray(10, 'x'), true},
        {"payload length wrong", UsageRecord(1, "n\nd\n1\n", 0, 3), false},
        {"huge payload length", UsageRecord(1, "n\nd\n1\n", 0, 0x7fff0000), false},
    };
    for (const Case &c : cases) {
        Write(c.bytes);
        EXPECT_EQ(Load(1).Names.size(), c.key1Read ? 1 : 0) << c.name;
        EXPECT_TRUE(Load(2).Names.isEmpty()) << c.name;
    }
}

// Loading a missing store creates it as an empty file.
TEST_F(UsageStore, MissingStoreIsCreatedEmptyAndDeleteRemovesIt)
{
    CounterManager manager = Load(1);
    EXPECT_TRUE(manager.Names.isEmpty());
    EXPECT_TRUE(QFile::exists(path_));
    EXPECT_EQ(QFile(path_).size(), 0);
    manager.DeleteStore();
    EXPECT_FALSE(QFile::exists(path_));
}

// A FIFO would block the read, a link to /dev/zero never end it. Refused, the
// store is not read, not replaced and (as the report then stops) not deleted.
TEST_F(UsageStore, StoresThatAreNoRegularFilesAreRefusedAndLeftInPlace)
{
    for (const testsupport::StandIn kind : testsupport::kNonRegularStandIns) {
        SCOPED_TRACE(testsupport::StandInName(kind));
        testsupport::Remove(path_);
        testsupport::MakeStandIn(path_, kind);
        EXPECT_THROW(Load(1), Exception);
        EXPECT_TRUE(testsupport::HoldsStandIn(path_, kind));
    }
}

// A 3 GiB sparse file with a valid record at its start is refused whole, with the cap in the
// message, and keeps its size. Cut to exactly kMaxStoreBytes it is read, so a store at the cap is
// allowed.
TEST_F(UsageStore, AStoreAboveTheCapIsRefusedWholeAndKept)
{
    const QByteArray records = UsageRecord(1, "n\nd\n1\n");
    testsupport::MakeSparseFile(path_, qint64(3) << 30);
    {
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_EQ(file.write(records), records.size());
    }
    try {
        Load(1);
        ADD_FAILURE() << "a 3 GiB store was read";
    } catch (const Exception &e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("larger than %1 bytes").arg(ZORVDBUseCounter::kMaxStoreBytes)))
            << e.Message().toStdString();
    }
    EXPECT_EQ(QFileInfo(path_).size(), qint64(3) << 30);

    // At the cap it is still read.
    ASSERT_TRUE(QFile::resize(path_, ZORVDBUseCounter::kMaxStoreBytes));
    EXPECT_EQ(Load(1).Names, QStringList({"n"}));
}
