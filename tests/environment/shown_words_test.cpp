// Why a request, a download or a file failed, as the window shows it to a
// German and a Russian user: every reason in the log's English words that
// can reach the run's problem line, the status line, the download error
// dialog, the file error box or the closing box comes in the user's words;
// the address, the path, the size and the system's or the server's words in
// it stay as they came.
#include "environment/general_mod.h"
#include "environment/shown_words.h"
#include "environment/translation.h"
#include "tests/support/environment/environment_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The program's texts in one language, the window's language while it lives.
class RunLanguage {
public:
    explicit RunLanguage(const char *key)
    {
        const QString folder = envtest::ProgramFolder(env_);
        envtest::InstallTextLibrary(folder);
        envtest::InstallDeliveredDatabase(folder);
        envtest::WriteJezykIni(folder, QString::fromLatin1(key));
        general_ = envtest::MakeGeneralMod(env_);
        texts_ = std::make_unique<TXMLTlumaczenie>(folder, QStringLiteral("Quillon"), QStringLiteral("translation.xgz"),
                                                   general_.get());
        loaded_ = texts_->LoadLanguages();
        TLUM = texts_.get();
    }
    ~RunLanguage() { TLUM = nullptr; }
    RunLanguage(const RunLanguage &) = delete;
    RunLanguage &operator=(const RunLanguage &) = delete;

    bool Loaded() const { return loaded_; }

private:
    testsupport::TestEnvironment env_;
    std::unique_ptr<TGeneralMod> general_;
    std::unique_ptr<TXMLTlumaczenie> texts_;
    bool loaded_ = false;
};

// Each reason with the arguments the program fills in: a size, an address,
// a path, the system's words.
const struct {
    EOwnText text;
    const char *args[2];
} kReasons[] = {
    {EOwnText::NotHttpAddress, {}},
    {EOwnText::ReplyNotUnpacked, {}},
    {EOwnText::ReplyTooLong, {"4096"}},
    {EOwnText::RefusedAddress, {"ftp://h/x"}},
    {EOwnText::CannotWriteReply, {"No space left on device"}},
    {EOwnText::ClosedWithoutReply, {}},
    {EOwnText::Disconnected, {}},
    {EOwnText::HttpStatus, {"500"}},
    {EOwnText::NoCurlHandle, {}},
    {EOwnText::BytesOfBytes, {"100", "25000000"}},
    {EOwnText::FailedSizeOrMd5, {}},
    {EOwnText::CrcError, {"/p/a.dll", "Server MD5:ab"}},
    {EOwnText::CannotCreateFolder, {"/p/sub"}},
    {EOwnText::CannotRemoveFile, {"/p/a.dll"}},
    {EOwnText::CannotOpenFile, {"/p/baza.ini", "Permission denied"}},
};

// The sentence in one language with these arguments.
QString Filled(EOwnText text, int language, const char *const (&args)[2])
{
    const QString sentence = OwnText(text, language);
    if (!args[0])
        return sentence;
    const QString first = QString::fromUtf8(args[0]);
    return args[1] ? sentence.arg(first, QString::fromUtf8(args[1])) : sentence.arg(first);
}

} // namespace

TEST(ShownWords, EveryReasonTheWindowCanShowIsInGermanAndRussianWords)
{
    for (const auto &[key, language] : {std::pair {"lang3", 3}, std::pair {"lang5", 5}}) {
        RunLanguage run(key);
        ASSERT_TRUE(run.Loaded());
        ASSERT_EQ(TLUM->Language(), language);
        for (const auto &reason : kReasons) {
            const QString said = Filled(reason.text, kEnglishLanguage, reason.args);
            const QString shown = Filled(reason.text, language, reason.args);
            SCOPED_TRACE(said.toStdString());
            ASSERT_NE(shown, said);
            EXPECT_EQ(ShownReason(said), shown);
            // Where the program says it: after the address on the problem and
            // status lines; as what an address answered, in a download's
            // failure in the closing box, put on one line there.
            const QString address = QStringLiteral("http://h:8080/update7-general.php: ");
            EXPECT_EQ(ShownServerProblem(address + said), address + shown);
            const QString from = QStringLiteral("http://h/a.gz");
            const QString answered = EnglishText(EOwnText::AnswerFrom).arg(said, from);
            EXPECT_EQ(ShownReason(answered), ShownText(EOwnText::AnswerFrom).arg(shown, from));
            const QString failure = EnglishText(EOwnText::DownloadFailure).arg(QStringLiteral("a.dll"), answered.simplified());
            const QString oneLine = ShownText(EOwnText::AnswerFrom).arg(shown, from).replace(QLatin1Char('\n'), QLatin1Char(' '));
            EXPECT_EQ(ShownFailure(failure), ShownText(EOwnText::DownloadFailure).arg(QStringLiteral("a.dll"), oneLine));
        }
    }
}

// What is not the program's own stays as it came: the server's status line,
// the system's words, a text of no sentence of ours.
TEST(ShownWords, TheServersAndTheSystemsWordsStayAsTheyCame)
{
    RunLanguage run("lang3");
    ASSERT_TRUE(run.Loaded());
    for (const char *said : {"HTTP/1.1 404 Not Found", "Couldn't connect to server", "HTTP 503", "Invalid date: 0"})
        EXPECT_EQ(ShownReason(QString::fromUtf8(said)), QString::fromUtf8(said));
    EXPECT_EQ(ShownReason(QStringLiteral("the server answered HTTP 404 from http://h/a.php")),
              QStringLiteral("der Server antwortete mit HTTP 404 von http://h/a.php"));
    EXPECT_EQ(ShownReason(QStringLiteral("gzip: the reply did not unpack from http://h/a.gz")),
              QStringLiteral("gzip: die Antwort ließ sich nicht entpacken von http://h/a.gz"));
}
