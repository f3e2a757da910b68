/*
 * Drives ranged downloads of program files and databases against the fixture's scripted server.
 * Each case adds content to the server's store, then runs DownloadInChunks (resume at whole
 * ranges) or ResumeInChunks (exact resume). It then checks the ranges and script paths the server
 * recorded, the bytes on disk, and the status, log and dialog texts. Faults set with Fail and
 * callbacks set with Handle stand in for error statuses, resets, and short, empty or altered
 * replies. Loops clear requests, faults, stored files and targets between cases, so each case's
 * checks see only its own requests.
 */
#include "connection/download_md5.h"
#include "connection/md5_file.h"
#include "connection/remote_base.h"
#include "connection/remote_file.h"
#include "platform/clock.h"
#include "tests/connection/remote_fixture.h"
#include "tests/server/md5_hex.h"
#include "tests/server/range_scripts.h"
#include "tests/support/confined_changes.h"
#include "tests/support/environment/environment_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

using testserver::Fault;
using testserver::RecordedRequest;
using testserver::Reply;
using testserver::RequestMatch;

namespace conntest {

namespace {

using Strings = std::vector<std::string>;
// Script path of the download host, the first address every ranged download asks.
const std::string kHost(testserver::kHostScriptPath);
// Script path of the update server, which the switching cases expect a download to fall back to.
const std::string kServer(testserver::kServerScriptPath);

// Reads a whole file as std::string, so it compares directly with the content strings the store
// helpers fill.
std::string FileContent(const QString &path)
{
    return testsupport::ReadFile(path).toStdString();
}

} // namespace

using RangedDownloadTest = RemoteFixture;

// The ranges of both kinds of download, by size: a program file's last full
// range still names its end, a database's range that reaches the end is final.
TEST_F(RangedDownloadTest, RangeUrlsOfBothKinds)
{
    // One download kind at one size, with the range parameters the server must see in order.
    struct Case {
        bool database;
        std::size_t size;
        Strings ranges;
    };
    // Worked sizes: 60000000 bytes gives three ranges, the last with end 0. At 50000000 the
    // program file's second range still ends at 50000000, while the database's second range
    // reaches the end and is written 25000000-0.
    const Case cases[] = {
        {false, 60000000, {"0-25000000", "25000000-50000000", "50000000-0"}},
        {false, 50000000, {"0-25000000", "25000000-50000000"}},
        {true, 60000000, {"0-25000000", "25000000-50000000", "50000000-0"}},
        {true, 50000000, {"0-25000000", "25000000-0"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.database ? "database " : "program file ") << c.size);
        server_.ClearRequests();
        std::string content;
        QString target;
        bool ok = false;
        // Only the database branch builds its record through AddBase; the program branch packs
        // content of the given size first.
        if (c.database) {
            TRemoteBase base = AddBase(c.size, content);
            ok = base.DownloadInChunks(Base());
            target = Target(base.Name, QStringLiteral("Bazy"));
        } else {
            TRemoteFile file = ProgramRecord(AddPackedOfSize(c.size, 3, content));
            ok = file.DownloadInChunks(Base());
            target = Target(file.Name, QStringLiteral("Bin"));
            EXPECT_TRUE(file.IsDownloaded());
            // Once the program file is in place, no partial .gz named by its digest may remain
            // under Bin.
            EXPECT_FALSE(QFileInfo::exists(Base() + QStringLiteral("/Bin/") + file.MD5 + QStringLiteral(".gz")));
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(RangesAsked(kHost), c.ranges);
        EXPECT_EQ(FileContent(target), content);
        // Each request, ranged or not, is a form POST with an empty body, so every parameter
        // travels in the query string.
        for (const RecordedRequest &request : server_.Requests()) {
            EXPECT_EQ(request.method, "POST");
            EXPECT_EQ(request.Header("Content-Type").value_or(""), "application/x-www-form-urlencoded");
            EXPECT_TRUE(request.body.empty());
        }
        testsupport::Remove(target);
        server_.Store().Clear();
    }
}

TEST_F(RangedDownloadTest, RequestParametersOfBothKinds)
{
    TRemoteFile file = ProgramRecord(server_.Store().AddPlain("program bytes"));
    // On failure the message carries the program log and the request count, to show how far the
    // download got.
    ASSERT_TRUE(file.DownloadInChunks(Base())) << dm_->ProgramLogLines().join(QStringLiteral("\n")).toStdString() << server_.RequestCount();
    std::string bytes;
    TRemoteBase base = AddBase(1000, bytes, QStringLiteral("a b.fdb"));
    ASSERT_TRUE(base.DownloadInChunks(Base()));

    // Exactly two requests: the program file and the 1000-byte database each fit in one range.
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].QueryParam("md5").value_or(""), file.MD5.toStdString());
    // A program file is asked for as its packed cache file, named by its digest, with the digest
    // also sent on its own.
    EXPECT_EQ(requests[0].QueryParam("file").value_or(""), "./_cache/" + file.MD5.toStdString() + ".gz");
    EXPECT_EQ(requests[1].QueryParam("file").value_or(""), "./bazy/a b.fdb");
    // The space in the database name must reach the raw query percent-encoded, while the parsed
    // parameter shows it decoded.
    EXPECT_NE(requests[1].query.find("a%20b.fdb"), std::string::npos) << requests[1].query;
    // The database download that resumes at whole ranges logs its request and the status.
    const QStringList log = dm_->ProgramLogLines();
    ASSERT_GE(log.size(), 2);
    // A database that fits in one range asks 0-0; the log holds that request line and, as its last
    // line, the status.
    EXPECT_TRUE(log[log.size() - 2].contains(QStringLiteral("range=0-0")));
    EXPECT_EQ(log.last(), QStringLiteral("200"));
}

TEST_F(RangedDownloadTest, ResumeOffsetsOfAPartialFile)
{
    std::string plain;
    // The packed bytes are read from the server's disk so that a real prefix of them can be placed
    // as a partial file.
    const auto stored = AddPackedOfSize(60000000, 5, plain);
    const std::string packed = FileContent(DiskRoot() + QLatin1Char('/') + QString::fromStdString(stored.name));
    struct Case {
        bool exact;
        std::string firstRange;
    };
    // With 30000000 bytes on disk, whole-range resume rounds down to 25000000 and asks
    // 25000000-50000000. Exact resume starts at 30000000 and keeps the range length, asking
    // 30000000-55000000.
    for (const Case &c : {Case{false, "25000000-50000000"}, Case{true, "30000000-55000000"}}) {
        SCOPED_TRACE(c.exact ? "exact" : "whole ranges");
        server_.ClearRequests();
        TRemoteFile file = ProgramRecord(stored);
        const QString partial = Base() + QStringLiteral("/Bin/") + file.MD5 + QStringLiteral(".gz");
        // The partial file sits where the download looks for it: under Bin, named by the digest
        // with .gz.
        testsupport::WriteFile(partial, QByteArray::fromStdString(packed.substr(0, 30000000)));
        EXPECT_TRUE(c.exact ? file.ResumeInChunks(Base()) : file.DownloadInChunks(Base()));
        const Strings ranges = RangesAsked();
        ASSERT_FALSE(ranges.empty());
        EXPECT_EQ(ranges.front(), c.firstRange);
        EXPECT_EQ(FileContent(Target(file.Name, QStringLiteral("Bin"))), plain);
        testsupport::Remove(Target(file.Name, QStringLiteral("Bin")));
    }
}

TEST_F(RangedDownloadTest, ExactResumeAddsTheSameRandomNumberWithinOneSecond)
{
    // A fixed clock keeps both requests within one second, so both must carry the same number.
    platform::SetNowSourceForTests([] { return QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0)); });
    std::string plain;
    TRemoteFile file = ProgramRecord(AddPackedOfSize(30000000, 9, plain));
    EXPECT_TRUE(file.ResumeInChunks(Base()));
    // An empty source restores the real clock for later tests.
    platform::SetNowSourceForTests({});
    const auto requests = server_.Requests();
    // 30000000 bytes take two ranges, so two requests.
    ASSERT_EQ(requests.size(), 2u);
    std::vector<std::string> suffixes;
    for (const auto &request : requests) {
        // The number is the text after the last '&'; it must be all digits and at most 32767.
        const std::string last = request.query.substr(request.query.rfind('&') + 1);
        ASSERT_FALSE(last.empty());
        ASSERT_TRUE(std::all_of(last.begin(), last.end(), ::isdigit)) << request.query;
        EXPECT_LE(std::stoi(last), 32767);
        suffixes.push_back(last);
    }
    EXPECT_EQ(suffixes[0], suffixes[1]);
    // The whole-range variant adds nothing.
    server_.ClearRequests();
    testsupport::Remove(Target(file.Name, QStringLiteral("Bin")));
    EXPECT_TRUE(file.DownloadInChunks(Base()));
    // In the whole-range variant range= starts the last parameter, so nothing follows it.
    EXPECT_EQ(server_.Requests().front().query.rfind("range="), server_.Requests().front().query.rfind('&') + 1);
}

TEST_F(RangedDownloadTest, DatabasePartialLongerThanThePackageStartsAgain)
{
    std::string bytes;
    TRemoteBase base = AddBase(5000, bytes);
    const QString target = Target(base.Name, QStringLiteral("Bazy"));
    // A 6000-byte partial file is longer than the 5000-byte package, so it cannot be a prefix of
    // it.
    testsupport::WriteFile(target, QByteArray(6000, 'z'));
    EXPECT_TRUE(base.ResumeInChunks(Base()));
    // The resume discards it and asks the whole package in one range, 0-0.
    EXPECT_EQ(RangesAsked(), (Strings{"0-0"}));
    EXPECT_EQ(FileContent(target), bytes);
}

TEST_F(RangedDownloadTest, ExactDatabaseResumeKeepsWhatIsThere)
{
    std::string bytes;
    TRemoteBase base = AddBase(5000, bytes);
    const QString target = Target(base.Name, QStringLiteral("Bazy"));
    // A correct 1234-byte prefix: the exact resume asks only from 1234 to the end and keeps the
    // prefix.
    testsupport::WriteFile(target, QByteArray::fromStdString(bytes.substr(0, 1234)));
    EXPECT_TRUE(base.ResumeInChunks(Base()));
    EXPECT_EQ(RangesAsked(), (Strings{"1234-0"}));
    EXPECT_EQ(FileContent(target), bytes);
    EXPECT_TRUE(base.IsDownloaded());
}

// 503 moves a program file to the update server, another error status keeps
// it on the download host; a database moves on any error status.
TEST_F(RangedDownloadTest, HostSwitching)
{
    struct Case {
        bool database;
        int status;
        Strings paths;
    };
    // Per kind and status, the script paths of the failed request and of the one that then
    // succeeds.
    const Case cases[] = {
        {false, 503, {kHost, kServer}},
        {false, 404, {kHost, kHost}},
        {true, 404, {kHost, kServer}},
        {true, 503, {kHost, kServer}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.database ? "database " : "program file ") << c.status);
        server_.ClearRequests();
        server_.ClearFaults();
        // Every request to the download host fails with the case's status; the update server
        // answers normally.
        server_.Fail(kHost, Fault::Status(c.status));
        std::string bytes;
        bool ok = false;
        if (c.database) {
            TRemoteBase base = AddBase(3000, bytes);
            ok = base.DownloadInChunks(Base());
            testsupport::Remove(Target(base.Name, QStringLiteral("Bazy")));
        } else {
            TRemoteFile file = ProgramRecord(server_.Store().AddPlain(PseudoRandomBytes(3000, 1)));
            ok = file.DownloadInChunks(Base());
            testsupport::Remove(Target(file.Name, QStringLiteral("Bin")));
        }
        EXPECT_TRUE(ok);
        // PathsAsked lists the script each request reached, in order.
        EXPECT_EQ(PathsAsked(), c.paths);
    }
}

TEST_F(RangedDownloadTest, TheFallBackHostStaysForTheRestOfTheCall)
{
    std::string bytes;
    TRemoteBase base = AddBase(60000000, bytes);
    // Only the host's first range fails. Its retry and both later ranges go to the update server,
    // and the host is not asked again in this call.
    server_.Fail(RequestMatch(kHost).Param("range", "0-25000000"), Fault::Status(503));
    EXPECT_TRUE(base.ResumeInChunks(Base()));
    EXPECT_EQ(PathsAsked(), (Strings{kHost, kServer, kServer, kServer}));
    EXPECT_EQ(RangesAsked(), (Strings{"0-25000000", "0-25000000", "25000000-50000000", "50000000-0"}));
}

// A socket error on the update server after the download host stops every
// transfer of the run.
TEST_F(RangedDownloadTest, ResetOnTheFallBackHostStopsTheRun)
{
    for (const bool database : {false, true}) {
        SCOPED_TRACE(database ? "database" : "program file");
        // The previous case leaves the stop flag set, so it is cleared before each run.
        dm_->StopRequested = false;
        server_.ClearRequests();
        server_.ClearFaults();
        server_.Fail(kHost, Fault::ResetInBody(0), 1, 0);
        server_.Fail(kServer, Fault::ResetInBody(0), 1, 0);
        std::string bytes;
        TRemoteBase base = AddBase(3000, bytes);
        TRemoteFile file = ProgramRecord(server_.Store().AddPlain("x"));
        // A reset on the host and then on the update server fails the call and asks the whole run
        // to stop.
        EXPECT_FALSE(database ? base.ResumeInChunks(Base()) : file.DownloadInChunks(Base()));
        EXPECT_TRUE(dm_->StopRequested);
        EXPECT_EQ(PathsAsked(), (Strings{kHost, kServer}));
        // Every later transfer of the run stops before its first request.
        server_.ClearFaults();
        EXPECT_FALSE(file.ResumeInChunks(Base()));
        EXPECT_FALSE(base.DownloadInChunks(Base()));
        EXPECT_EQ(server_.RequestCount(), 2u);
    }
}

TEST_F(RangedDownloadTest, DatabaseOfNoBytesMakesNoRequest)
{
    // The record is built by hand and no content is added to the store; both variants must succeed
    // without a single request.
    TRemoteBase base;
    base.Name = QStringLiteral("empty.fdb");
    base.RemoteDir = QStringLiteral("bazy");
    base.MD5 = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_TRUE(base.ResumeInChunks(Base()));
    EXPECT_TRUE(base.DownloadInChunks(Base()));
    EXPECT_EQ(server_.RequestCount(), 0u);
}

// A range that keeps failing is asked for a limited number of times; the
// partial file stays for a later resume.
TEST_F(RangedDownloadTest, RepetitionsAreBounded)
{
    struct Case {
        const char *name;
        Fault fault;
    };
    // Each fault kind must be retried the same bounded number of times.
    const Case cases[] = {
        {"error status", Fault::Status(500)},
        {"redirection status", Fault::Status(302)},
        {"closed without reply", Fault::CloseWithoutReply()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server_.ClearRequests();
        server_.ClearFaults();
        server_.Fail(kHost, c.fault, 1, 0);
        TRemoteFile file = ProgramRecord(server_.Store().AddPlain("bounded"));
        EXPECT_FALSE(file.DownloadInChunks(Base()));
        // Each attempt is one request, so the count equals maxAttempts. A failing range, unlike a
        // reset on the fallback host, leaves the stop flag clear.
        EXPECT_EQ(server_.RequestCount(), std::size_t(RangeRetryPolicy().maxAttempts));
        EXPECT_FALSE(dm_->StopRequested);
    }
}

// A server that says it has no such file is asked again at once: no pause
// between the attempts, one of which would already take longer than all.
TEST_F(RangedDownloadTest, AFileTheServerDoesNotHaveIsAskedAgainWithoutPausing)
{
    // Four attempts, with the policy's other two values set to 10000. If a pause of that length
    // came between attempts, elapsed time would reach the 10000 ms bound checked below.
    RangeRetryPolicy() = TRangeRetryPolicy {4, 10000, 10000};
    for (const int status : {404, 410}) {
        SCOPED_TRACE(status);
        server_.ClearRequests();
        server_.ClearFaults();
        server_.Fail(kHost, Fault::Status(status), 1, 0);
        TRemoteFile file = ProgramRecord(server_.Store().AddPlain("not there"));
        QElapsedTimer took;
        took.start();
        EXPECT_FALSE(file.DownloadInChunks(Base()));
        // Four attempts within 10000 ms means no pause of the policy's length was taken.
        EXPECT_LT(took.elapsed(), 10000);
        EXPECT_EQ(server_.RequestCount(), 4u);
    }
}

// A name from the server is logged as it is, even one that looks like a
// placeholder of the log line.
TEST_F(RangedDownloadTest, GivingUpLogsTheNameAsGiven)
{
    std::string bytes;
    // The name holds %1, which must reach the log literally rather than being filled in as a
    // placeholder.
    TRemoteBase base = AddBase(1000, bytes, QStringLiteral("a%1b.fdb"));
    server_.Fail(kHost, Fault::Status(500), 1, 0);
    server_.Fail(kServer, Fault::Status(500), 1, 0);
    EXPECT_FALSE(base.DownloadInChunks(Base()));
    // Both hosts fail on every request, so the download gives up at byte 0 after maxAttempts
    // attempts.
    const QString expected = QStringLiteral("Download of './bazy/a%1b.fdb' given up at byte 0 after ")
                           + QString::number(RangeRetryPolicy().maxAttempts) + QStringLiteral(" failed attempts");
    EXPECT_TRUE(dm_->ProgramLogLines().contains(expected)) << dm_->ProgramLogLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(RangedDownloadTest, ShortRepliesAreRepeatedThenGivenUp)
{
    std::string bytes;
    TRemoteBase base = AddBase(60000000, bytes);
    // The second range comes back short twice, then whole.
    int shortReplies = 0;
    // The handler serves each range normally but cuts the second range to 1000 bytes on its first
    // two replies.
    server_.Handle(kHost, [&](const RecordedRequest &request) {
        Reply reply = *testserver::ServeRangeScript(server_.Store(), request);
        if (request.QueryParam("range") == "25000000-50000000" && shortReplies < 2) {
            ++shortReplies;
            reply.body.resize(1000);
        }
        return reply;
    });
    EXPECT_TRUE(base.DownloadInChunks(Base()));
    // The second range is asked three times, two short replies then a whole one, before the third
    // range follows.
    EXPECT_EQ(RangesAsked(), (Strings{"0-25000000", "25000000-50000000", "25000000-50000000", "25000000-50000000",
                                      "50000000-0"}));
    EXPECT_EQ(FileContent(Target(base.Name, QStringLiteral("Bazy"))), bytes);
}

TEST_F(RangedDownloadTest, EmptyRepliesEndTheExactDatabaseVariant)
{
    std::string bytes;
    TRemoteBase base = AddBase(4000, bytes);
    // Both hosts answer with empty bodies.
    server_.Handle(kHost, [](const RecordedRequest &) { return Reply::Binary({}); });
    server_.Handle(kServer, [](const RecordedRequest &) { return Reply::Binary({}); });
    EXPECT_FALSE(base.ResumeInChunks(Base()));
    // maxAttempts requests in all, across both hosts, before the exact database variant gives up.
    EXPECT_EQ(server_.RequestCount(), std::size_t(RangeRetryPolicy().maxAttempts));
}

TEST_F(RangedDownloadTest, StopRequestEndsAtOnce)
{
    std::string bytes;
    TRemoteBase base = AddBase(60000000, bytes);
    int ranges = 0;
    // The stop flag is set on the second progress call, before a second range is asked.
    dm_->OnProgress = [&](int) {
        if (++ranges == 2)
            dm_->StopRequested = true;
    };
    EXPECT_FALSE(base.ResumeInChunks(Base()));
    EXPECT_EQ(RangesAsked(), (Strings{"0-25000000"}));
    // The partial file keeps the first range for a resume.
    EXPECT_EQ(QFileInfo(Target(base.Name, QStringLiteral("Bazy"))).size(), 25000000);
}

TEST_F(RangedDownloadTest, ExactVariantKeepsBytesOfAResetRange)
{
    std::string bytes;
    TRemoteBase base = AddBase(200000, bytes);
    // The first reply resets after 100000 body bytes.
    server_.Fail(kHost, Fault::ResetInBody(100000));
    EXPECT_TRUE(base.ResumeInChunks(Base()));
    const Strings ranges = RangesAsked();
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(PathsAsked(), (Strings{kHost, kHost}));
    const auto second = testserver::ParseByteRange(ranges[1]);
    ASSERT_TRUE(second);
    // The exact variant keeps what arrived and asks again from no later than byte 100000 to the
    // end, on the same host.
    EXPECT_LE(second->from, 100000u);
    EXPECT_EQ(second->to, 0u);
    EXPECT_EQ(FileContent(Target(base.Name, QStringLiteral("Bazy"))), bytes);
}

TEST_F(RangedDownloadTest, DamagedRangeIsDetectedAndNotInstalled)
{
    const std::string plain = PseudoRandomBytes(50000, 4);
    const auto stored = server_.Store().AddPlain(plain);
    server_.Handle(kHost, [&](const RecordedRequest &request) {
        Reply reply = *testserver::ServeRangeScript(server_.Store(), request);
        // Flips one byte in the middle of every reply, so verification of the result must fail.
        reply.body[reply.body.size() / 2] ^= 0x55;
        return reply;
    });
    TRemoteFile file = ProgramRecord(stored);
    const QString installed = dm_->ProgramFolder() + QStringLiteral("Bin/a.dll");
    // An older installed copy, which the failed download must leave as it is.
    testsupport::WriteFile(installed, "old");
    EXPECT_FALSE(file.DownloadInChunks(Base()));
    EXPECT_FALSE(file.IsDownloaded());
    EXPECT_FALSE(QFileInfo::exists(Target(file.Name, QStringLiteral("Bin"))));
    EXPECT_FALSE(QFileInfo::exists(Base() + QStringLiteral("/Bin/") + file.MD5 + QStringLiteral(".gz")));
    // With nothing verified there is nothing to install, and the old copy stays.
    EXPECT_FALSE(file.Install(QString()));
    EXPECT_EQ(testsupport::ReadFile(installed), QByteArray("old"));

    std::string bytes;
    TRemoteBase base = AddBase(7000, bytes);
    // A database with an altered reply is likewise not kept.
    EXPECT_FALSE(base.DownloadInChunks(Base()));
    EXPECT_FALSE(base.IsDownloaded());
    EXPECT_FALSE(QFileInfo::exists(Target(base.Name, QStringLiteral("Bazy"))));
}

// A package is hashed as its ranges arrive in order; the digest is trusted
// only while the file is as the download left it, even when it is changed
// at once (within one tick of the clock that stamps changes).
TEST_F(RangedDownloadTest, PackageDigestIsTakenAsItsRangesArrive)
{
    struct Change {
        const char *what;
        std::function<void(const QString &)> apply;
    };
    // Two ways the file can differ from what the download wrote, both applied right after the
    // download ends.
    const Change changes[] = {
        {"one byte written in place",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite) && file.seek(1000));
             // peek reads without moving the position, so the flipped byte is written back at
             // offset 1000.
             const char byte = char(file.peek(1).at(0) ^ 0x55);
             ASSERT_EQ(file.write(&byte, 1), 1);
         }},
        {"replaced by a copy with other bytes",
         [](const QString &path) {
             QByteArray bytes = testsupport::ReadFile(path);
             bytes[0] = char(bytes[0] ^ 0x55);
             testsupport::WriteFile(path + QStringLiteral(".new"), bytes);
             // Removing the file and moving a changed copy into its place gives the name a new
             // file with other bytes.
             ASSERT_TRUE(testsupport::Remove(path) && testsupport::Move(path + QStringLiteral(".new"), path));
         }},
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        std::string bytes;
        // 25 MiB: two ranges, and the hash's last block is a full one.
        TRemoteBase base = AddBase(25 << 20, bytes);
        const QString target = Target(base.Name, QStringLiteral("Bazy"));
        testsupport::Remove(target);
        ASSERT_TRUE(base.DownloadInChunks(Base()));
        EXPECT_EQ(RangesAsked().size(), 2u);
        // Md5HexOfFile reads the file back, and its uppercase hex matches the record's digest.
        const QString readBack = Md5HexOfFile(target);
        EXPECT_EQ(readBack, base.MD5.toUpper());
        EXPECT_EQ(RecordedDownloadMd5(target), readBack);
        // Both the digest recorded during the download and Md5OfFile match the read-back value.
        EXPECT_EQ(dm_->Md5OfFile(target), readBack);

        change.apply(target);
        // After any change the recorded digest is dropped, and Md5OfFile gives the new content's
        // digest.
        EXPECT_TRUE(RecordedDownloadMd5(target).isEmpty());
        EXPECT_NE(Md5HexOfFile(target), readBack);
        EXPECT_EQ(dm_->Md5OfFile(target), Md5HexOfFile(target));
        server_.ClearRequests();
    }
}

// Bytes that did not arrive in file order from byte 0 leave no digest: the
// file is read back, and still verifies.
TEST_F(RangedDownloadTest, PackageWrittenOutOfOrderIsReadBack)
{
    struct Case {
        const char *what;
        bool exact;
        std::size_t prefix;     // bytes on disk before the download
        int shortReplies;       // of the second range, each asked again
    };
    // Worked: 30000000 bytes take two ranges, 0-25000000 and 25000000-0. The first case already
    // has 1234 bytes on disk; the second gets one short reply of the last range, so that range is
    // written twice.
    const Case cases[] = {
        {"resumed after bytes on disk", true, 1234, 0},
        {"a range written again", false, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes;
        TRemoteBase base = AddBase(30000000, bytes);
        const QString target = Target(base.Name, QStringLiteral("Bazy"));
        testsupport::Remove(target);
        if (c.prefix > 0)
            testsupport::WriteFile(target, QByteArray::fromStdString(bytes.substr(0, c.prefix)));
        int shortReplies = 0;
        server_.Handle(kHost, [&](const RecordedRequest &request) {
            Reply reply = *testserver::ServeRangeScript(server_.Store(), request);
            // Only the final range is cut short, and only as many times as the case asks.
            if (request.QueryParam("range") == "25000000-0" && shortReplies < c.shortReplies) {
                ++shortReplies;
                reply.body.resize(1000);
            }
            return reply;
        });
        ASSERT_TRUE(c.exact ? base.ResumeInChunks(Base()) : base.DownloadInChunks(Base()));
        EXPECT_TRUE(base.IsDownloaded());
        EXPECT_EQ(shortReplies, c.shortReplies);
        // Neither download wrote from byte 0 in file order, so no digest is recorded.
        EXPECT_TRUE(RecordedDownloadMd5(target).isEmpty());
        // Md5OfFile still matches the record's digest by reading the file back.
        EXPECT_EQ(dm_->Md5OfFile(target), base.MD5.toUpper());
        EXPECT_EQ(FileContent(target), bytes);
    }
}

TEST_F(RangedDownloadTest, CompleteProgramFileThatFailsVerificationStays)
{
    TRemoteFile file = ProgramRecord(server_.Store().AddPlain("the right content"));
    const QString target = Target(file.Name, QStringLiteral("Bin"));
    // The target already has the right size but wrong bytes.
    testsupport::WriteFile(target, QByteArray(int(file.Size), 'w'));
    EXPECT_FALSE(file.DownloadInChunks(Base()));
    EXPECT_FALSE(file.ResumeInChunks(Base()));
    EXPECT_EQ(testsupport::ReadFile(target), QByteArray(int(file.Size), 'w'));
    // Both variants fail without a request and leave the file as it was.
    EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(RangedDownloadTest, RangedProgramDownloadNeedsTheDigest)
{
    TRemoteFile file = ProgramRecord(server_.Store().AddPlain("abc"));
    // Without a digest the ranged program download refuses before asking anything.
    file.MD5.clear();
    EXPECT_FALSE(file.DownloadInChunks(Base()));
    EXPECT_EQ(server_.RequestCount(), 0u);
}

// The ranges of a download follow each other on one connection; a request
// of another kind still opens its own.
TEST_F(RangedDownloadTest, TheRangesOfADownloadShareOneConnection)
{
    std::string bytes;
    TRemoteBase base = AddBase(60000000, bytes);
    // Counting starts here, so only the download's own connections are counted.
    server_.ClearConnectionCount();
    EXPECT_TRUE(base.ResumeInChunks(Base()));
    EXPECT_EQ(RangesAsked().size(), 3u);
    // Three ranges over one connection.
    EXPECT_EQ(server_.ConnectionCount(), 1u);
    EXPECT_EQ(FileContent(Target(base.Name, QStringLiteral("Bazy"))), bytes);

    server_.Serve("/list.php", Reply::Text("[info]\r\n"));
    // A plain request of another kind opens a second connection.
    EXPECT_TRUE(Fetch(Url("list.php")));
    EXPECT_EQ(server_.ConnectionCount(), 2u);
}

// The server goes away after the first range: each later range fails, is
// tried again as before, and the status says in place of the last speed that
// the server cannot be reached, where, why, and that it tries again.
TEST_F(RangedDownloadTest, AServerGoneMidDownloadIsSaidInPlaceOfTheSpeed)
{
    std::string bytes;
    TRemoteBase base = AddBase(60000000, bytes);
    // The host's address, which the status must name.
    const QString address = QString::fromStdString(server_.Url(kHost));
    int ranges = 0;
    // The second progress call comes after the first range is answered; stopping the server there
    // makes each later attempt fail.
    dm_->SetProgressCallback([&](int) {
        // Before the second range, with the first one answered.
        if (++ranges == 2)
            server_.Stop();
    });
    // A preset speed, to see that the status replaces it.
    dm_->SetStatusText(QStringLiteral("Current transfer 305.66 KB/s"));

    EXPECT_FALSE(base.DownloadInChunks(Base()));

    // One call for the first range, then one for each of the second range's maxAttempts failed
    // attempts.
    EXPECT_EQ(ranges, 1 + RangeRetryPolicy().maxAttempts);
    const QString status = dm_->StatusText();
    EXPECT_TRUE(status.startsWith(QStringLiteral("The server cannot be reached (") + address + QStringLiteral(": ")))
        << status.toStdString();
    EXPECT_TRUE(status.endsWith(QStringLiteral("). Trying again..."))) << status.toStdString();
    EXPECT_FALSE(status.contains(QStringLiteral("KB/s")));
    // The partial file keeps the first range for a resume.
    EXPECT_EQ(QFileInfo(Target(base.Name, QStringLiteral("Bazy"))).size(), 25000000);
}

// A file the server does not have: its ranges are repeated as before, the
// status says what the server answered, and the dialog of the plain request
// that follows names every address asked and what each answered.
TEST_F(RangedDownloadTest, TheDialogAfterFailedRangesNamesEachAddressAndItsAnswer)
{
    // Every request to the download host answers 404.
    server_.Fail(kHost, Fault::Status(404), 1, 0);
    // Another file's ranges failed before, with no plain request after them.
    TRemoteFile before = ProgramRecord(server_.Store().AddPlain("before"), QStringLiteral("before.dll"));
    EXPECT_FALSE(before.DownloadInChunks(Base()));
    TRemoteFile file = ProgramRecord(server_.Store().AddPlain("gone"));
    // The plain request needs a URL, and the dialog names it.
    file.URL = Url("files/gone.dll");

    EXPECT_FALSE(file.DownloadInChunks(Base()));
    const QString host = QString::fromStdString(server_.Url(kHost));
    EXPECT_EQ(dm_->StatusText(), QStringLiteral("The server did not send the file (%1: HTTP/1.1 404 Not Found). "
                                                "Trying again...").arg(host));
    // The plain request that follows the failed ranges raises the dialog, listing the host, the
    // cache path, its answer and the count.
    EXPECT_FALSE(file.DownloadDirect(Base(), false));

    ASSERT_EQ(dialogTexts_.size(), 1);
    const QString ranges = QStringLiteral("\n'%1' (./_cache/%2.gz): 'HTTP/1.1 404 Not Found', %3 times")
                               .arg(host, file.MD5)
                               .arg(RangeRetryPolicy().maxAttempts);
    EXPECT_EQ(dialogTexts_[0], QStringLiteral("File download failed.\r\n\r\nURL: '%1'\r\n").arg(file.URL) + ranges
                                   + QStringLiteral("\nException #1: 'HTTP/1.1 404 Not Found', HTTP->ResponseCode: '404'"));
    // Said once: the next request's dialog names only its own address.
    EXPECT_FALSE(file.DownloadDirect(Base(), false));
    ASSERT_EQ(dialogTexts_.size(), 2);
    EXPECT_FALSE(dialogTexts_[1].contains(host));
}

// A German user reads how often each address gave its answer in German; the
// program log keeps the English words scripts read.
TEST_F(RangedDownloadTest, TheFailedRangesAreCountedInTheUsersLanguage)
{
    // The fixture is rebuilt so that the written language setting is read, and the global pointer
    // is moved to the new instance.
    envtest::WriteJezykIni(envtest::ProgramFolder(env_), QStringLiteral("lang3"));
    Recreate(FixtureSetup());
    RuvDM = dm_.get();
    server_.Fail(kHost, Fault::Status(404), 1, 0);
    TRemoteFile file = ProgramRecord(server_.Store().AddPlain("gone"));
    file.URL = Url("files/gone.dll");
    EXPECT_FALSE(file.DownloadInChunks(Base()));
    EXPECT_FALSE(file.DownloadDirect(Base(), false));

    ASSERT_EQ(dialogTexts_.size(), 1);
    const QString answer = QStringLiteral("'HTTP/1.1 404 Not Found', ");
    const int times = RangeRetryPolicy().maxAttempts;
    // The dialog gives the count in the user's language and not in English.
    EXPECT_TRUE(dialogTexts_[0].contains(answer + QStringLiteral("%1-mal\n").arg(times))) << dialogTexts_[0].toStdString();
    EXPECT_FALSE(dialogTexts_[0].contains(QStringLiteral(" times"))) << dialogTexts_[0].toStdString();
    const QString log = dm_->ProgramLogLines().join(QLatin1Char('\n'));
    // The program log keeps the English count.
    EXPECT_TRUE(log.contains(answer + QStringLiteral("%1 times").arg(times))) << log.toStdString();
}

// A file whose ranges failed on the way but that came whole leaves nothing
// for a later request's dialog on the same thread.
TEST_F(RangedDownloadTest, RangesOfAFileThatCameWholeAreNotNamedLater)
{
    // The fault on the host still lets this download finish, as the check below requires.
    server_.Fail(kHost, Fault::Status(404), 1, 1);
    TRemoteFile whole = ProgramRecord(server_.Store().AddPlain("whole"));
    EXPECT_TRUE(whole.DownloadInChunks(Base()));
    TRemoteFile file = ProgramRecord(server_.Store().AddPlain("gone"));
    file.URL = Url("files/gone.dll");

    EXPECT_FALSE(file.DownloadDirect(Base(), false));

    ASSERT_EQ(dialogTexts_.size(), 1);
    // The later plain request's dialog must not name the completed file's failed range.
    EXPECT_FALSE(dialogTexts_[0].contains(QStringLiteral("404 Not Found', 1 times"))) << dialogTexts_[0].toStdString();
}

} // namespace conntest
