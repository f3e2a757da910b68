/*
 * Tests how the connection module gets its index and updates itself, against a local test server.
 * Index tests serve a reply at the index address and check three things: LoadIndex fetches it
 * once, keeps a scrambled copy in the cache, and a restarted module reads that copy. Self-update
 * tests put an index straight into IndexReply and call SelfUpdate. They then check the requests
 * the server saw, the files left in the work folder, the record the started program wrote, and the
 * counts gathered by the terminate and progress hooks that SetUp installs.
 */
#include "connection/md5_file.h"
#include "connection/verified_download.h"
#include "tests/connection/server_offer_fixture.h"
#include "tests/support/confined_changes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

using testserver::Fault;
using testserver::Reply;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace conntest {
namespace {

// An index with an [update] offer and a second section, with CRLF line ends; the second section's
// names are read back below in other letter cases.
const QByteArray kIndex = "[update]\r\nurl=http://example.test/Quillon.exe\r\ndate=2018-10-30 14:05:09\r\n"
                          "[zorvlumio]\r\nFileListURL=lumio.php\r\n";

// A program that records how it was started: its argument count, its
// arguments one per line, and its working folder.
const std::string kProgram = "#!/bin/sh\n"
                             "{ printf '%s\\n' \"$#\"; printf '%s\\n' \"$@\"; pwd; } > started.tmp\n"
                             "mv started.tmp started.txt\n";

// Upper-case hex MD5 of the bytes; callers lower it or cut it short to build offers the module
// must accept or refuse.
QByteArray Md5Hex(const std::string &bytes)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Md5).toHex().toUpper();
}

// Parses the seconds-precision format the index uses for its date values; DateText writes a date
// back in that format for building index lines.
QDateTime Date(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QString DateText(const QDateTime &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Builds the size and md5 lines of an offer section, each ended by CRLF.
QString Section(qint64 size, const QByteArray &md5)
{
    return QStringLiteral("size=%1\r\nmd5=%2\r\n").arg(size).arg(QString::fromLatin1(md5));
}

const qint64 kProgramSize = qint64(kProgram.size());
// The size and digest of the test's program, as an offer gives them.
const QString kProgramCheck = Section(kProgramSize, Md5Hex(kProgram).toLower());
// The same check as the server settings give it, with the digest in upper case; kProgramCheck
// holds it in lower case, so the passing tests cover both letter cases.
const ExpectedFile kProgramExpected {kProgramSize, QString::fromLatin1(Md5Hex(kProgram))};

class IndexTest : public ServerOfferFixture {};

// Runs SelfUpdate with its terminate hook and progress callback replaced by recorders, so a test
// can count terminations and see every progress value.
class SelfUpdateTest : public ServerOfferFixture {
protected:
    void SetUp() override
    {
        ServerOfferFixture::SetUp();
        // Counts calls instead of ending anything; a successful install expects exactly one.
        dm_->Hooks().terminate = [this] { ++terminations_; };
        dm_->SetProgressCallback([this](int value) { progress_.push_back(value); });
        // The program body every offer in this suite points at; the failure tests add faults on
        // this same path.
        server_.Serve("/new/Quillon.exe", Reply::Binary(kProgram));
    }

    // Puts an index in place directly, so SelfUpdate works from it without LoadIndex fetching
    // anything; each call replaces the previous index.
    void SetIndex(const QString &text)
    {
        dm_->IndexReply = std::make_unique<TMyIniFile>();
        dm_->IndexReply->LoadFromBytes(text.toLatin1());
    }

    // An index offering the test's program, newer than the running one.
    QString ProgramSection(const QString &extra = kProgramCheck) const
    {
        // The 2099 date keeps the offer newer than the running program's own file. By default
        // extra holds the correct size and md5 lines; callers pass other lines to test bad or
        // missing checks.
        return QStringLiteral("[update]\r\nurl=%1\r\ndate=2099-01-01 00:00:00\r\n%2")
            .arg(Url("new/Quillon.exe"), extra);
    }

    // The server settings offering the test's program.
    void OfferInSettings(const ExpectedFile &expected)
    {
        // Sets the three settings hooks together; the tests that use them give an index without an
        // [update] section, so the offer comes from here.
        dm_->Hooks().quillonUrl = [this] { return Url("new/Quillon.exe"); };
        dm_->Hooks().quillonDate = [] { return Date("2099-01-01 00:00:00"); };
        dm_->Hooks().quillonExpected = [expected] { return expected; };
    }

    QStringList WorkEntries() const
    {
        // Hidden files are listed too, so a leftover dot-named temporary file would make the
        // folder comparisons fail.
        return QDir(work_).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // The lines the started program wrote, once it has written them.
    QStringList StartRecord() const
    {
        const QString path = WorkFile(QStringLiteral("started.txt"));
        // Polls up to 200 times at 50 ms, ten seconds in all. The program writes started.tmp and
        // renames it, so once started.txt exists it is complete.
        for (int i = 0; i < 200 && !QFileInfo::exists(path); ++i)
            QThread::msleep(50);
        // Skipping empty parts drops the empty piece after the final newline; what is left is the
        // count, the arguments and the working folder.
        return QString::fromUtf8(ReadFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Neither is reset by the fixture; FailedOrMismatchedDownload clears progress_ per case but
    // expects terminations_ to stay 0 throughout.
    int terminations_ = 0;
    std::vector<int> progress_;
};

// A second LoadIndex call returns the same object without another request. The cache file must be
// the reply XOR-ed with one non-zero byte. A restarted module reads that file instead of the
// server and leaves it byte for byte as it was.
TEST_F(IndexTest, FetchedOnceCachedScrambledAndReadFromTheCacheNextRun)
{
    server_.Serve("/index-test.php", Reply::Text(kIndex.toStdString()));
    TMyIniFile *index = dm_->LoadIndex();
    ASSERT_NE(index, nullptr);
    // Section and key are asked for in other letter cases than the reply uses, so lookup ignores
    // case.
    EXPECT_EQ(index->ReadString(QStringLiteral("ZORVLUMIO"), QStringLiteral("filelisturl"), {}),
              QStringLiteral("lumio.php"));
    EXPECT_EQ(dm_->LoadIndex(), index);
    EXPECT_EQ(RequestsTo("/index-test.php"), 1u);

    const QByteArray stored = ReadFile(dm_->GetIndexCachePath());
    const auto key = XorKey(kIndex, stored);
    ASSERT_TRUE(key.has_value());
    // '[' ^ key is the first stored byte, the scrambled opening of the reply; it must not come out
    // as '<'.
    EXPECT_NE(char('[' ^ *key), '<');

    Restart();
    index = dm_->LoadIndex();
    EXPECT_EQ(RequestsTo("/index-test.php"), 1u);
    // The date comes from the cached copy, since the request count is still one.
    EXPECT_EQ(index->ReadDateTime(QStringLiteral("update"), QStringLiteral("date"), {}), Date("2018-10-30 14:05:09"));
    EXPECT_EQ(ReadFile(dm_->GetIndexCachePath()), stored);
}

// With noDecode the plain reply goes to the cache path with '_de' appended, and the scrambled file
// is not written at all.
TEST_F(IndexTest, NoDecodeKeepsOnlyThePlainCopy)
{
    server_.Serve("/index-test.php", Reply::Text(kIndex.toStdString()));
    dm_->Hooks().noDecode = [] { return true; };
    dm_->LoadIndex();
    EXPECT_FALSE(QFileInfo::exists(dm_->GetIndexCachePath()));
    EXPECT_EQ(ReadFile(dm_->GetIndexCachePath() + QStringLiteral("_de")), kIndex);
}

TEST_F(IndexTest, FailedFetchGivesAnEmptyReplyThatIsNotKept)
{
    server_.Serve("/index-test.php", Reply::Text(kIndex.toStdString()));
    // The connection drops 40 bytes into the body, so only part of the index arrives.
    server_.Fail("/index-test.php", Fault::ResetInBody(40));
    TMyIniFile *index = dm_->LoadIndex();
    ASSERT_NE(index, nullptr);
    // A cut reply still gives a non-null index, but an empty one: the second section is absent and
    // nothing is cached.
    EXPECT_EQ(index->GetSection(QStringLiteral("zorvlumio")), nullptr);
    EXPECT_FALSE(QFileInfo::exists(dm_->GetIndexCachePath()));

    // The next run asks again and keeps the whole reply.
    Restart();
    index = dm_->LoadIndex();
    // Two requests in total: the fault hit only the first, and the second run fetched again
    // because nothing was cached.
    EXPECT_EQ(RequestsTo("/index-test.php"), 2u);
    EXPECT_EQ(index->ReadString(QStringLiteral("zorvlumio"), QStringLiteral("FileListURL"), {}),
              QStringLiteral("lumio.php"));
    EXPECT_TRUE(QFileInfo::exists(dm_->GetIndexCachePath()));
}

// With the plain name and its '-0' form both taken, the download lands as '-0-1' and neither
// existing file is touched. It gets the offered date as its file time and is started in the work
// folder with the single argument /slow. Then terminate runs once, and progress shows only 0.
TEST_F(SelfUpdateTest, NewProgramTakesTheFirstFreeNameAndStartsWithSlow)
{
    WriteFile(WorkFile(QStringLiteral("Ruvenna.exe")), "old program");
    WriteFile(WorkFile(QStringLiteral("Ruvenna-0.exe")), "older program");
    SetIndex(ProgramSection());
    dm_->SelfUpdate();

    const QString stored = WorkFile(QStringLiteral("Ruvenna-0-1.exe"));
    EXPECT_EQ(ReadFile(stored), QByteArray::fromStdString(kProgram));
    EXPECT_EQ(FileDateOf(stored), Date("2099-01-01 00:00:00"));
    EXPECT_EQ(ReadFile(WorkFile(QStringLiteral("Ruvenna.exe"))), QByteArray("old program"));
    EXPECT_EQ(ReadFile(WorkFile(QStringLiteral("Ruvenna-0.exe"))), QByteArray("older program"));
    EXPECT_EQ(StartRecord(), (QStringList {QStringLiteral("1"), QStringLiteral("/slow"), work_}));
    EXPECT_EQ(terminations_, 1);
    EXPECT_EQ(progress_, std::vector<int> {0});
}

// Each case fails the program download in its own way: an HTTP error, a cut body, or whole bytes
// that disagree with the offered size or md5.
TEST_F(SelfUpdateTest, FailedOrMismatchedDownloadLeavesTheFolderAsItWas)
{
    struct Case {
        const char *name;
        QString extra;
        std::optional<Fault> fault;
    };
    const Case cases[] = {
        {"not found", kProgramCheck, Fault::Status(404)},
        {"cut off", kProgramCheck, Fault::ResetInBody(10)},
        {"wrong size", Section(kProgramSize + 1, Md5Hex(kProgram)), std::nullopt},
        {"wrong md5", Section(kProgramSize, QByteArray(32, '0')), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server_.ClearRequests();
        // Requests and faults are cleared per case, so each count starts at zero and no earlier
        // fault carries over.
        server_.ClearFaults();
        progress_.clear();
        if (c.fault)
            server_.Fail("/new/Quillon.exe", *c.fault, 1, 0);
        WriteFile(WorkFile(QStringLiteral("Ruvenna.exe")), "old program");
        SetIndex(ProgramSection(c.extra));
        dm_->SelfUpdate();
        // Three requests in every case, including the mismatches where the bytes arrived whole: a
        // failed check is retried like a failed transfer.
        EXPECT_EQ(RequestsTo("/new/Quillon.exe"), 3u);
        // Only the old program remains: no partial or rejected download is left, and nothing is
        // started.
        EXPECT_EQ(WorkEntries(), QStringList {QStringLiteral("Ruvenna.exe")});
        EXPECT_EQ(ReadFile(WorkFile(QStringLiteral("Ruvenna.exe"))), QByteArray("old program"));
        EXPECT_EQ(terminations_, 0);
        EXPECT_EQ(progress_, std::vector<int> {0});
    }
    // None of the failures opens a dialog.
    EXPECT_TRUE(dialogTexts_.isEmpty());
}

// Four offers are skipped before any request: one dated the same as the running program's file,
// one older, one with an empty url and one with no date. progress_ stays empty, so not even the 0
// seen in other tests is reported.
TEST_F(SelfUpdateTest, NoUpdateWithoutANewerDateOrAnAddress)
{
    // The running module's own file date in the index's format, so the first offer is exactly as
    // old as the program.
    const QString ownDate = DateText(FileDateOf(GetOwnModuleFileName()));
    const QString sections[] = {
        QStringLiteral("[update]\r\nurl=%1\r\ndate=%2\r\n").arg(Url("new/Quillon.exe"), ownDate),
        QStringLiteral("[update]\r\nurl=%1\r\ndate=2001-01-01 00:00:00\r\n").arg(Url("new/Quillon.exe")),
        QStringLiteral("[update]\r\nurl=\r\ndate=2099-01-01 00:00:00\r\n"),
        QStringLiteral("[update]\r\nurl=%1\r\n").arg(Url("new/Quillon.exe")),
    };
    for (const QString &section : sections) {
        SCOPED_TRACE(section.toStdString());
        SetIndex(section);
        dm_->SelfUpdate();
    }
    EXPECT_EQ(server_.RequestCount(), 0u);
    EXPECT_TRUE(WorkEntries().isEmpty());
    EXPECT_TRUE(progress_.empty());
}

// Size and md5 must both be present and valid before anything is requested, whether the offer
// comes from the index or from the server settings. The size must be a number and the md5 must
// have 32 characters; 31 is refused. The last program log line names the missing part.
TEST_F(SelfUpdateTest, AnOfferWithoutSizeAndMd5IsNotInstalled)
{
    struct Case {
        const char *name;
        QString index;                         // empty: the server settings offer
        ExpectedFile settings;
        const char *missing;
    };
    const QString md5 = QString::fromLatin1(Md5Hex(kProgram));
    const Case cases[] = {
        {"index, neither", ProgramSection(QString()), {}, "size and MD5"},
        {"index, size only", ProgramSection(QStringLiteral("size=%1\r\n").arg(kProgramSize)), {}, "MD5"},
        {"index, md5 only", ProgramSection(QStringLiteral("md5=%1\r\n").arg(md5)), {}, "size"},
        {"index, size no number", ProgramSection(QStringLiteral("size=big\r\nmd5=%1\r\n").arg(md5)), {}, "size"},
        {"index, md5 too short", ProgramSection(Section(kProgramSize, Md5Hex(kProgram).left(31))), {}, "MD5"},
        {"settings, neither", QString(), {}, "size and MD5"},
        {"settings, md5 only", QString(), {std::nullopt, md5}, "size"},
        {"settings, size only", QString(), {kProgramSize, QString()}, "MD5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An empty index text selects the settings offer; the index given then has no [update]
        // section.
        if (c.index.isEmpty()) {
            OfferInSettings(c.settings);
            SetIndex(QStringLiteral("[zorvlumio]\r\nFileListURL=lumio.php\r\n"));
        } else {
            SetIndex(c.index);
        }
        dm_->SelfUpdate();
        EXPECT_EQ(server_.RequestCount(), 0u);
        EXPECT_TRUE(WorkEntries().isEmpty());
        EXPECT_EQ(terminations_, 0);
        // value() on the last position gives an empty string instead of failing if the log is
        // empty.
        EXPECT_EQ(dm_->ProgramLogLines().value(dm_->ProgramLogLines().size() - 1),
                  QStringLiteral("Self-update: the offer of %1 lacks a valid %2; not installed")
                      .arg(Url("new/Quillon.exe"), QLatin1String(c.missing)));
    }
}

// With an empty work folder the program goes under the plain name, and its record shows /slow as
// the first argument.
TEST_F(SelfUpdateTest, ServerSettingsOfferTheProgramWhenTheIndexDoesNot)
{
    OfferInSettings(kProgramExpected);
    SetIndex(QStringLiteral("[zorvlumio]\r\nFileListURL=lumio.php\r\n"));
    dm_->SelfUpdate();
    EXPECT_EQ(ReadFile(WorkFile(QStringLiteral("Ruvenna.exe"))), QByteArray::fromStdString(kProgram));
    EXPECT_EQ(StartRecord().value(1), QStringLiteral("/slow"));
    EXPECT_EQ(terminations_, 1);
}

// The first call has no index set at all; the second has a valid offer, but the terminating hook
// returns true. Neither call requests anything.
TEST_F(SelfUpdateTest, NothingWhileTerminatingOrWithoutIndex)
{
    dm_->Hooks().quillonUrl = [this] { return Url("new/Quillon.exe"); };
    dm_->Hooks().quillonDate = [] { return Date("2099-01-01 00:00:00"); };
    dm_->SelfUpdate();
    SetIndex(ProgramSection());
    dm_->Hooks().terminating = [] { return true; };
    dm_->SelfUpdate();
    EXPECT_EQ(server_.RequestCount(), 0u);
    EXPECT_TRUE(WorkEntries().isEmpty());
}

// For a [7zip] section, a missing library is fetched with any date or with none. A present library
// is fetched only when its file time is older than the offer, and nothing is fetched without a
// url. A local time of 10:11:12 against an offered 10:11:13 counts as the same.
TEST_F(SelfUpdateTest, ArchiverLibraryRules)
{
    server_.Serve("/7z.dll", Reply::Binary("new library"));
    struct Case {
        const char *name;
        std::optional<QDateTime> localDate;  // nullopt: no 7z.dll
        QString section;
        bool downloaded;
    };
    const QString url = Url("7z.dll");
    const Case cases[] = {
        {"missing, any date", std::nullopt, QStringLiteral("url=%1\r\ndate=2001-01-01 00:00:00\r\n").arg(url), true},
        {"missing, no date", std::nullopt, QStringLiteral("url=%1\r\n").arg(url), true},
        {"older", Date("2010-01-01 00:00:00"), QStringLiteral("url=%1\r\ndate=2020-05-05 10:11:13\r\n").arg(url), true},
        {"same", Date("2020-05-05 10:11:12"), QStringLiteral("url=%1\r\ndate=2020-05-05 10:11:13\r\n").arg(url), false},
        {"newer", Date("2021-01-01 00:00:00"), QStringLiteral("url=%1\r\ndate=2020-05-05 10:11:13\r\n").arg(url), false},
        {"no address", std::nullopt, QStringLiteral("url=\r\ndate=2020-05-05 10:11:13\r\n"), false},
    };
    const QString library = WorkFile(QStringLiteral("7z.dll"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        server_.ClearRequests();
        // Each case starts without the library; when localDate is set, an old one is written with
        // that modification time.
        testsupport::Remove(library);
        if (c.localDate) {
            WriteFile(library, "old library");
            QFile file(library);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(*c.localDate, QFileDevice::FileModificationTime));
        }
        SetIndex(QStringLiteral("[7zip]\r\n") + c.section);
        dm_->SelfUpdate();
        EXPECT_EQ(RequestsTo("/7z.dll"), c.downloaded ? 1u : 0u);
        // With no download and no local file there is nothing to read back.
        if (c.downloaded || c.localDate) {
            EXPECT_EQ(ReadFile(library), QByteArray(c.downloaded ? "new library" : "old library"));
        }
    }
}

// The fetched library is stamped 10:11:12 for an offer of 10:11:13, and the second SelfUpdate
// treats that as up to date, so the server sees one request.
TEST_F(SelfUpdateTest, LibraryDatedWithAnOddSecondIsNotFetchedAgain)
{
    server_.Serve("/7z.dll", Reply::Binary("new library"));
    SetIndex(QStringLiteral("[7zip]\r\nurl=%1\r\ndate=2020-05-05 10:11:13\r\n").arg(Url("7z.dll")));
    dm_->SelfUpdate();
    EXPECT_EQ(FileDateOf(WorkFile(QStringLiteral("7z.dll"))), Date("2020-05-05 10:11:12"));
    dm_->SelfUpdate();
    EXPECT_EQ(RequestsTo("/7z.dll"), 1u);
}

// All three attempts are cut after 4 bytes; the working library keeps its content, and no
// temporary file is left beside it.
TEST_F(SelfUpdateTest, FailedLibraryDownloadKeepsTheWorkingCopy)
{
    const QString library = WorkFile(QStringLiteral("7z.dll"));
    WriteFile(library, "working library");
    server_.Serve("/7z.dll", Reply::Binary("new library"));
    server_.Fail("/7z.dll", Fault::ResetInBody(4), 1, 0);
    SetIndex(QStringLiteral("[7zip]\r\nurl=%1\r\ndate=2099-01-01 00:00:00\r\n").arg(Url("7z.dll")));
    dm_->SelfUpdate();
    EXPECT_EQ(RequestsTo("/7z.dll"), 3u);
    EXPECT_EQ(ReadFile(library), QByteArray("working library"));
    EXPECT_EQ(WorkEntries(), QStringList {QStringLiteral("7z.dll")});
}

} // namespace
} // namespace conntest
