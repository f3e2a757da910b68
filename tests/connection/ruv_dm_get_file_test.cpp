#include "environment/translation.h"
#include "tests/connection/ruv_dm_fixture.h"
#include "tests/support/environment/environment_fixture.h"
#include "tests/server/gzip.h"

#include <QBuffer>

#include <gtest/gtest.h>

using testserver::Fault;
using testserver::Reply;

namespace conntest {

using GetFileTest = RuvDMFixture;

TEST_F(GetFileTest, GzipByHeaderAndByName)
{
    Reply packed = Reply::Text("[info]\r\nFileCount=1\r\n");
    packed.gzip = true;
    server_.Serve("/list.php", packed);
    server_.Serve("/base.INI.GZ", Reply::Binary(testserver::Gzip("[base]\r\nx=1\r\n")));
    EXPECT_TRUE(Fetch(Url("list.php")));
    EXPECT_EQ(body_, QByteArray("[info]\r\nFileCount=1\r\n"));
    EXPECT_TRUE(Fetch(Url("base.INI.GZ")));
    EXPECT_EQ(body_, QByteArray("[base]\r\nx=1\r\n"));
    EXPECT_TRUE(dialogTexts_.isEmpty());
}

TEST_F(GetFileTest, EmptyGzNameFailsToUnpack)
{
    server_.Serve("/empty.gz", Reply::Binary(""));
    EXPECT_FALSE(Fetch(Url("empty.gz"), true));
    EXPECT_TRUE(dialogTexts_.isEmpty());
}

TEST_F(GetFileTest, TwoGracefulClosesAreRepeatedTheThirdFails)
{
    server_.Serve("/index.php", Reply::Text("[update]\r\n"));
    server_.Fail("/index.php", Fault::CloseWithoutReply(), 1, 2);
    EXPECT_TRUE(Fetch(Url("index.php")));
    EXPECT_EQ(server_.RequestsTo("/index.php").size(), 3u);
    EXPECT_TRUE(dialogTexts_.isEmpty());

    server_.ClearRequests();
    server_.Fail("/index.php", Fault::CloseWithoutReply(), 1, 3);
    EXPECT_FALSE(Fetch(Url("index.php")));
    EXPECT_EQ(server_.RequestsTo("/index.php").size(), 3u);
    EXPECT_EQ(dialogTexts_.size(), 1);
}

TEST_F(GetFileTest, SocketErrorFailsAtOnceWithoutDialog)
{
    const QString url = Url("index.php");
    server_.Stop();
    EXPECT_FALSE(Fetch(url));
    EXPECT_TRUE(dialogTexts_.isEmpty());
}

// What the window and the log say about a server that gave nothing.
TEST_F(GetFileTest, AFailedRequestLeavesItsReasonByAddress)
{
    const QString ok = Url("ok.php");
    const QString missing = Url("missing.php");
    const QString closing = Url("closing.php");
    const QString refused = Url("refused.php");
    server_.Serve("/ok.php", Reply::Text("x"));
    server_.Serve("/missing.php", Reply::Error(404));
    server_.Serve("/closing.php", Reply::Text("x"));
    server_.Fail("/closing.php", Fault::CloseWithoutReply(), 1, 3);
    EXPECT_TRUE(Fetch(ok, true));
    EXPECT_FALSE(Fetch(missing, true));
    EXPECT_FALSE(Fetch(closing, true));
    server_.Stop();
    EXPECT_FALSE(Fetch(refused, true));

    EXPECT_TRUE(dm_->RequestFailure(ok).isEmpty());
    EXPECT_TRUE(dm_->RequestFailure(missing).contains(QStringLiteral("404"))) << dm_->RequestFailure(missing).toStdString();
    EXPECT_EQ(dm_->RequestFailure(closing), QStringLiteral("the server closed the connection without an answer"));
    EXPECT_FALSE(dm_->RequestFailure(refused).isEmpty());
}

TEST_F(GetFileTest, RetryDialogListsEveryFailedAttempt)
{
    const QString url = Url("missing.php");
    dialogAnswers_ = {4, 2};
    EXPECT_FALSE(Fetch(url));
    ASSERT_EQ(dialogTexts_.size(), 2);
    const QString head = QStringLiteral("File download failed.\r\n\r\nURL: '%1'\r\n").arg(url);
    const QString first = QStringLiteral("\nException #1: 'HTTP/1.1 404 Not Found', HTTP->ResponseCode: '404'");
    const QString second = QStringLiteral("\nException #2: 'HTTP/1.1 404 Not Found', HTTP->ResponseCode: '404'");
    EXPECT_EQ(dialogTexts_[0], head + first);
    EXPECT_EQ(dialogTexts_[1], head + first + second);
    EXPECT_EQ(server_.RequestsTo("/missing.php").size(), 2u);
    // The dialog's text also went to the program log.
    EXPECT_EQ(dm_->ProgramLogLines().size(), 2);

    // The next call counts from 1 again.
    dialogTexts_.clear();
    EXPECT_FALSE(Fetch(url));
    EXPECT_EQ(dialogTexts_.value(0), head + first);
}

// A German user reads why a request failed in German, in the download
// error dialog, on the status line and in a file's error box; the program
// log and the request's recorded failure keep the English words scripts
// read.
TEST_F(GetFileTest, TheDialogAndTheStatusLineSayWhyInTheUsersLanguage)
{
    envtest::WriteJezykIni(envtest::ProgramFolder(env_), QStringLiteral("lang3"));
    TRuvDMSetup setup = FixtureSetup();
    QString fileError;
    setup.hooks.showFileError = [&fileError](const QString &text, const QString &) {
        fileError = text;
        return int(FileErrorAbort);
    };
    Recreate(setup);
    ASSERT_NE(TLUM, nullptr);
    ASSERT_EQ(TLUM->Language(), 3);
    server_.Serve("/empty.gz", Reply::Binary(""));
    const QString url = Url("empty.gz");
    EXPECT_FALSE(Fetch(url));
    ASSERT_EQ(dialogTexts_.size(), 1);
    EXPECT_TRUE(dialogTexts_[0].endsWith(
        QStringLiteral("\nException #1: 'gzip: die Antwort ließ sich nicht entpacken', HTTP->ResponseCode: '200'")))
        << dialogTexts_[0].toStdString();
    EXPECT_TRUE(dm_->ProgramLogLines().join(QLatin1Char('\n')).contains(QStringLiteral("'gzip: the reply did not unpack'")));
    EXPECT_EQ(dm_->RequestFailure(url), QStringLiteral("gzip: the reply did not unpack"));

    dm_->SayTransferTrouble(QStringLiteral("http://h/update7/download.php: 100 of 25000000 bytes"), false);
    EXPECT_TRUE(dm_->TransferTrouble().contains(QStringLiteral("http://h/update7/download.php: 100 von 25000000 Bytes")))
        << dm_->TransferTrouble().toStdString();
    EXPECT_EQ(dm_->StatusText(), dm_->TransferTrouble());

    EXPECT_EQ(dm_->AskFileError(QStringLiteral("Could not remove file '/p/a.dll'.\nRead-Only Filesystem ?"), {}),
              FileErrorAbort);
    EXPECT_EQ(fileError,
              QStringLiteral("Die Datei '/p/a.dll' konnte nicht gelöscht werden.\nIst das Dateisystem schreibgeschützt?"));
}

// A transfer that was being tried again and is then given up by the user
// no longer says it is tried again: the status drops that text at once.
TEST_F(GetFileTest, AGiveUpEndsTheStatusThatSaysTryingAgain)
{
    dm_->SayTransferTrouble(QStringLiteral("http://h/a.dll: HTTP/1.1 404 Not Found"), false);
    const QString trouble = dm_->TransferTrouble();
    ASSERT_FALSE(trouble.isEmpty());
    ASSERT_EQ(dm_->StatusText(), trouble);
    dialogAnswers_ = {4, 2};
    EXPECT_FALSE(Fetch(Url("missing.php")));
    EXPECT_EQ(dialogTexts_.size(), 2);
    EXPECT_EQ(dm_->TransferTrouble(), QString());
    EXPECT_EQ(dm_->StatusText(), QString());
}

TEST_F(GetFileTest, SilentCallsShowNoDialog)
{
    EXPECT_FALSE(Fetch(Url("missing.php"), true));
    EXPECT_TRUE(dialogTexts_.isEmpty());
}

TEST_F(GetFileTest, StopRequestEndsTheTransferWithoutDialog)
{
    server_.Serve("/big.bin", Reply::Binary(std::string(8 << 20, 'b')));
    dm_->StopRequested = true;
    EXPECT_FALSE(Fetch(Url("big.bin")));
    EXPECT_TRUE(dm_->Aborted);
    EXPECT_TRUE(dialogTexts_.isEmpty());
    EXPECT_LT(body_.size(), 8 << 20);
}

TEST_F(GetFileTest, RefusesEmptyUrlAndMissingTarget)
{
    EXPECT_FALSE(dm_->GetFile(QString(), nullptr));
    EXPECT_FALSE(dm_->GetFile(Url("x"), nullptr));
    EXPECT_EQ(server_.RequestCount(), 0u);
}

// An address that is none (a query left when the index named no list) or of
// another scheme is asked of nobody: no dialog names it, no retry is offered.
TEST_F(GetFileTest, AnAddressThatIsNoneIsNeitherAskedNorShown)
{
    for (const QString &url : {QStringLiteral("?lang=1"), QStringLiteral("ftp://127.0.0.1/list.php"),
                               QStringLiteral("http:///list.php")}) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_FALSE(Fetch(url));
        EXPECT_FALSE(dm_->RequestFailure(url).isEmpty());
        EXPECT_TRUE(dm_->ProgramLogLines().filter(QStringLiteral("Refused address '%1'").arg(url)).size() == 1);
    }
    EXPECT_TRUE(dialogTexts_.isEmpty());
    EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(GetFileTest, PostFormSendsOnlyWhileOnline)
{
    server_.Serve("/update6/saveUsage.php", Reply::Text("ok"));
    dm_->PostForm(Url("update6/saveUsage.php"), QStringLiteral(u"ucid=1&names[0]=Łódź"));
    online_->online = false;
    dm_->CheckOnlineState();
    dm_->PostForm(Url("update6/saveUsage.php"), QStringLiteral("ucid=2"));
    const auto requests = server_.RequestsTo("/update6/saveUsage.php");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].body, std::string("ucid=1&names[0]=\xa3\xf3\x64\x9f"));
    // None of the module client's headers, only those of the HTTP library.
    EXPECT_FALSE(requests[0].Header("User-Agent").has_value());
    EXPECT_EQ(requests[0].Header("Accept"), "*/*");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
}

// A download of known size takes no reply longer than that file, even when
// packed, and unpacks to no more than that.
TEST_F(GetFileTest, AnExpectedSizeBoundsTheReplyAndTheUnpacking)
{
    const std::string plain(1000, 'p');
    Reply packed = Reply::Binary(plain);
    packed.gzip = true;
    server_.Serve("/plain.bin", Reply::Binary(plain));
    server_.Serve("/packed.bin", packed);
    server_.Serve("/named.gz", Reply::Binary(testserver::Gzip(plain)));
    server_.Serve("/huge.bin", Reply::Binary(std::string(4 << 20, 'h')));
    server_.Serve("/bomb.gz", Reply::Binary(testserver::Gzip(std::string(1 << 20, '\0'))));
    struct Case {
        const char *path;
        int64_t expected;
        bool ok;
    };
    const Case cases[] = {
        {"plain.bin", 1000, true},
        {"plain.bin", 999, false},   // within the margin of a packed reply, still too long
        {"packed.bin", 1000, true},
        {"packed.bin", 999, false},
        {"named.gz", 1000, true},
        {"named.gz", 999, false},
        {"huge.bin", 1000, false},
        {"bomb.gz", 1000, false},
        {"huge.bin", 0, true},       // no size known: no bound but the general ones
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " " << c.expected);
        body_.clear();
        QBuffer buffer(&body_);
        buffer.open(QIODevice::ReadWrite);
        EXPECT_EQ(dm_->GetFile(Url(c.path), &buffer, nullptr, true, c.expected), c.ok);
        EXPECT_LE(body_.size(), c.ok ? 4 << 20 : 1000 + 1000 / 256 + 4096);
    }
    EXPECT_TRUE(dialogTexts_.isEmpty());
}

} // namespace conntest
