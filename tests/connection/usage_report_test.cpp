/*
 * Tests the usage-report builder, which turns the records of a compressed counter store into form
 * bodies of a limited length, and the thread that sends those bodies. The builder tests write a
 * store with the fixture's record helpers, run BuildUsageReport with a collecting callback, and
 * read fields back with a form parser. The thread tests run TSendUsageThread against a recording
 * server named through QUILLON_STATS_SERVER. Each sets that variable before InitUrls, then checks
 * what requests arrived and whether the store and its .sending copy remain.
 */
#include "connection/usage_counter_store.h"
#include "connection/usage_report.h"
#include "environment/url_table.h"
#include "tests/connection/ruv_dm_fixture.h"
#include "tests/connection/usage_store_fixture.h"
#include "tests/server/recorded_request.h"
#include "tests/support/non_regular_files.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace conntest {

namespace {

// Collects each body handed to the send callback, in the order the builder sends them.
struct Sent {
    QStringList bodies;
    void operator()(const QString &body) { bodies.append(body); }
};

QString Param(const QString &body, const char *name)
{
    for (const auto &[key, value] : testserver::ParseForm(body.toStdString())) {
        if (key == name)
            return QString::fromStdString(value);
    }
    return QStringLiteral("<none>");
}

// Yields n<from> up to n<from+count-1>; Names(10, 2) gives n10 and n11.
QStringList Names(int from, int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.append(QStringLiteral("n%1").arg(from + i));
    return names;
}

QStringList Repeat(const QString &text, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(text);
    return list;
}

class UsageReportTest : public ::testing::Test {
protected:
    void WriteStore(const QByteArray &bytes) { testsupport::WriteFile(store_, bytes); }
    // Runs the builder with client id CLIENT; std::ref makes the builder call this very Sent, so
    // the bodies it gathered are the ones returned.
    QStringList Build(int urlLength = 40)
    {
        Sent sent;
        BuildUsageReport(store_, QStringLiteral("CLIENT"), urlLength, std::ref(sent));
        return sent.bodies;
    }
    testsupport::TestEnvironment env_;
    QString store_ = env_.FilePath(QStringLiteral("Temp/cdb.ms"));
};

} // namespace

// The three key-1 entries and the key-2 entry share one request, the index going on from 3 for key
// 2, and each item's type is the key of its record. The body is the ucid prefix ending in &, then
// items that each begin with &.
TEST_F(UsageReportTest, ItemsShareARequestAndTheIndexRunsAcrossKeys)
{
    WriteStore(UsageRecord(1, UsagePayload(Names(0, 3), Repeat(QStringLiteral("2024-01-01"), 3), {"1", "2", "3"}))
               + UsageRecord(2, UsagePayload({QStringLiteral("k2")}, {QStringLiteral("d")}, {QStringLiteral("9")})));
    const QStringList bodies = Build();
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_TRUE(bodies[0].startsWith(QStringLiteral("ucid=CLIENT&&names[0]=n0&dates[0]=2024-01-01&counts[0]=1&types[0]=1")));
    EXPECT_EQ(Param(bodies[0], "names[2]"), QStringLiteral("n2"));
    EXPECT_EQ(Param(bodies[0], "names[3]"), QStringLiteral("k2"));
    EXPECT_EQ(Param(bodies[0], "types[3]"), QStringLiteral("2"));
}

TEST_F(UsageReportTest, AnItemThatDoesNotFitStartsTheNextRequestAtIndexZero)
{
    // Each item is 58 characters: with a budget of 512 - 40, eight fit (8 x 59 = 472).
    const int count = 10;
    WriteStore(UsageRecord(3, UsagePayload(Names(10, count), Repeat(QStringLiteral("2024-01-01"), count),
                                           Repeat(QStringLiteral("5"), count))));
    const QStringList bodies = Build(40);
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(Param(bodies[0], "names[7]"), QStringLiteral("n17"));
    EXPECT_EQ(Param(bodies[0], "names[8]"), QStringLiteral("<none>"));
    // n18 is the ninth item, the first that did not fit, so it opens the second request.
    EXPECT_EQ(Param(bodies[1], "names[0]"), QStringLiteral("n18"));
    EXPECT_EQ(Param(bodies[1], "names[1]"), QStringLiteral("n19"));
}

// A 500-character name cannot fit in 512 - 40 even alone; the prefix still goes out as its own
// request and the item follows in a request of its own beyond the budget.
TEST_F(UsageReportTest, AFirstItemOverTheBudgetSendsThePrefixAlone)
{
    WriteStore(UsageRecord(1, UsagePayload({QString(500, QLatin1Char('x'))}, {QStringLiteral("d")}, {QStringLiteral("1")})));
    const QStringList bodies = Build(40);
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_EQ(bodies[0], QStringLiteral("ucid=CLIENT&"));
    EXPECT_EQ(Param(bodies[1], "names[0]").size(), 500);
}

// Key-7 Manager entries are renamed and sent alone: Start with count 3 becomes Manager-Open with
// the date zeroed, NewProject becomes Manager-NewProj, and the key-8 entry after them opens a
// third request at index 0. Only the first name of each request is checked.
TEST_F(UsageReportTest, ManagerEntriesOfKeySevenGoOnTheirOwn)
{
    WriteStore(UsageRecord(7, UsagePayload({"Manager", "Manager", "Manager", "Manager", "Other"},
                                           {"Start", "End", "NewProject", "Start", "Start"}, {"3", "0", "2", "x", "4"}))
               + UsageRecord(8, UsagePayload({QStringLiteral("after")}, {QStringLiteral("d")}, {QStringLiteral("1")})));
    const QStringList bodies = Build();
    ASSERT_EQ(bodies.size(), 3);
    EXPECT_EQ(bodies[0], QStringLiteral("ucid=CLIENT&&names[0]=Manager-Open&dates[0]=0000-00-00&counts[0]=3&types[0]=7"));
    EXPECT_EQ(Param(bodies[1], "names[0]"), QStringLiteral("Manager-NewProj"));
    EXPECT_EQ(Param(bodies[2], "names[0]"), QStringLiteral("after"));
}

// The apostrophe is doubled, & and = come back whole through the form parser, so they are encoded
// in the body, and the misread text is folded to plain ASCII.
TEST_F(UsageReportTest, ValuesAreFoldedQuotedAndEncoded)
{
    const QString misread = QStringLiteral(u"\u0139\u0081\u00C4\u2026d");  // "Łąd" as UTF-8 read in cp1250
    WriteStore(UsageRecord(1, UsagePayload({QStringLiteral("O'Neil & co=1"), misread}, {"d", "d"}, {"1", "2"})));
    const QStringList bodies = Build();
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(Param(bodies[0], "names[0]"), QStringLiteral("O''Neil & co=1"));
    EXPECT_EQ(Param(bodies[0], "names[1]"), QStringLiteral("Lad"));
    EXPECT_EQ(Param(bodies[0], "counts[1]"), QStringLiteral("2"));
}

TEST_F(UsageReportTest, EmptyOrDamagedStoresSendWhatTheyCan)
{
    // With no store written nothing is sent, and the store file exists afterwards.
    EXPECT_TRUE(Build().isEmpty());
    EXPECT_TRUE(QFile::exists(store_));
    // Nine bytes are fewer than a record's 10-byte header, so nothing is sent.
    WriteStore(QByteArray(9, 'x'));
    EXPECT_TRUE(Build().isEmpty());
    // A good record followed by a key-2 header announcing 2^40 bytes with nothing after it: the
    // good record is still sent.
    WriteStore(UsageRecord(1, UsagePayload({"a"}, {"d"}, {"1"})) + conntest::LittleEndian(2, 2)
               + conntest::LittleEndian(1ull << 40, 8));
    const QStringList bodies = Build();
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(Param(bodies[0], "names[0]"), QStringLiteral("a"));
}

using UsageThreadTest = RuvDMFixture;

// FormParam gives back ID&1 whole, so the ucid is form-encoded on the wire; after the server
// answers OK, neither the store nor its .sending copy is left.
TEST_F(UsageThreadTest, ReportReachesTheServerAndTheStoreIsDeleted)
{
    testsupport::ScopedEnv stats("QUILLON_STATS_SERVER", QByteArray::fromStdString(server_.BaseUrl()));
    InitUrls();
    server_.Serve("/update6/saveUsage.php", testserver::Reply::Text("OK"));
    const QString store = env_.FilePath(QStringLiteral("program/Temp/cdb.ms"));
    testsupport::WriteFile(store, UsageRecord(1, UsagePayload({"a"}, {"2024-01-01"}, {"7"})));
    SendThread = new TSendUsageThread(*dm_, QStringLiteral("ID&1"), store);
    SendThread->Resume();
    WaitForUsageReport();
    const auto requests = server_.RequestsTo("/update6/saveUsage.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].FormParam("ucid"), "ID&1");
    EXPECT_EQ(requests[0].FormParam("counts[0]"), "7");
    EXPECT_FALSE(QFile::exists(store));
    EXPECT_FALSE(QFile::exists(store + QStringLiteral(".sending")));
}

// A .sending file from an earlier run is posted instead of the store, which stays for a later run;
// no reply is set up on the server here.
TEST_F(UsageThreadTest, ALeftOverReportIsSentFirstAndTheNewStoreKept)
{
    testsupport::ScopedEnv stats("QUILLON_STATS_SERVER", QByteArray::fromStdString(server_.BaseUrl()));
    InitUrls();
    const QString store = env_.FilePath(QStringLiteral("program/Temp/cdb.ms"));
    testsupport::WriteFile(store + QStringLiteral(".sending"), UsageRecord(1, UsagePayload({"old"}, {"d"}, {"1"})));
    testsupport::WriteFile(store, UsageRecord(1, UsagePayload({"new"}, {"d"}, {"1"})));
    TSendUsageThread thread(*dm_, QStringLiteral("ID"), store);
    thread.Resume();
    thread.WaitFor();
    const auto requests = server_.RequestsTo("/update6/saveUsage.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].FormParam("names[0]"), "old");
    EXPECT_TRUE(QFile::exists(store));
}

TEST_F(UsageThreadTest, TheThreadPostsThroughTheProxyItWasCreatedWith)
{
    testsupport::ScopedEnv stats("QUILLON_STATS_SERVER", QByteArray::fromStdString(server_.BaseUrl()));
    InitUrls();
    server_.Serve("/update6/saveUsage.php", testserver::Reply::Text("OK"));
    const QString store = env_.FilePath(QStringLiteral("program/Temp/cdb.ms"));
    testsupport::WriteFile(store, UsageRecord(1, UsagePayload({"a"}, {"d"}, {"1"})));
    TSendUsageThread thread(*dm_, QStringLiteral("ID"), store);
    // Edited afterwards (as the proxy dialog would) to a proxy nobody runs.
    dm_->Proxy() = {QStringLiteral("127.0.0.1"), 1, false, {}, {}};
    // The proxy was changed after the thread was built; the request still reaches the server, so
    // the thread posts with the settings it had at construction.
    thread.Resume();
    thread.WaitFor();
    EXPECT_EQ(server_.RequestsTo("/update6/saveUsage.php").size(), 1u);
    // Restores the empty proxy for the rest of the fixture.
    dm_->Proxy() = {};
}

TEST_F(UsageThreadTest, AReportTheServerDidNotTakeIsKeptForTheNextRun)
{
    testsupport::ScopedEnv stats("QUILLON_STATS_SERVER", QByteArray::fromStdString(server_.BaseUrl()));
    InitUrls();
    server_.Serve("/update6/saveUsage.php", testserver::Reply::Text("OK"));
    const QString store = env_.FilePath(QStringLiteral("program/Temp/cdb.ms"));
    const QString aside = store + QStringLiteral(".sending");
    testsupport::WriteFile(store, UsageRecord(1, UsagePayload({"a"}, {"d"}, {"1"})));
    // Offline: the store is moved aside to .sending and nothing is posted.
    online_->online = false;
    dm_->CheckOnlineState();
    {
        TSendUsageThread offline(*dm_, QStringLiteral("ID"), store);
        offline.Resume();
        offline.WaitFor();
    }
    EXPECT_TRUE(QFile::exists(aside));
    online_->online = true;
    dm_->CheckOnlineState();
    // Online, but refused with status 500: the aside copy is kept.
    server_.Fail("/update6/saveUsage.php", testserver::Fault::Status(500));
    {
        TSendUsageThread refused(*dm_, QStringLiteral("ID"), store);
        refused.Resume();
        refused.WaitFor();
    }
    EXPECT_TRUE(QFile::exists(aside));
    // This run succeeds and removes the aside copy; the two requests counted are the refused one
    // and this one.
    TSendUsageThread taken(*dm_, QStringLiteral("ID"), store);
    taken.Resume();
    taken.WaitFor();
    EXPECT_FALSE(QFile::exists(aside));
    EXPECT_EQ(server_.RequestsTo("/update6/saveUsage.php").size(), 2u);
}

TEST_F(UsageThreadTest, AStoreAboveTheCapIsNeitherSentNorDeleted)
{
    testsupport::ScopedEnv stats("QUILLON_STATS_SERVER", QByteArray::fromStdString(server_.BaseUrl()));
    InitUrls();
    server_.Serve("/update6/saveUsage.php", testserver::Reply::Text("OK"));
    const QString store = env_.FilePath(QStringLiteral("program/Temp/cdb.ms"));
    // One byte over kMaxStoreBytes: the store is moved aside with its size intact but never
    // posted.
    testsupport::MakeSparseFile(store, ZORVDBUseCounter::kMaxStoreBytes + 1);
    TSendUsageThread thread(*dm_, QStringLiteral("ID"), store);
    thread.Resume();
    thread.WaitFor();
    EXPECT_TRUE(server_.RequestsTo("/update6/saveUsage.php").empty());
    EXPECT_EQ(QFileInfo(store + QStringLiteral(".sending")).size(), ZORVDBUseCounter::kMaxStoreBytes + 1);
}

} // namespace conntest
