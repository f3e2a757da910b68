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

const struct {
    EOwnText text;
    const char *args[2];
    const char *said;   // as the log and the summary line have it
    const char *german;
    const char *russian;
} kReasons[] = {
    {EOwnText::NotHttpAddress, {}, "not an http or https address; nothing was asked",
     "keine http- oder https-Adresse; es wurde nichts angefragt", "это не адрес http или https; запрос не отправлялся"},
    {EOwnText::ReplyNotUnpacked, {}, "gzip: the reply did not unpack", "gzip: die Antwort ließ sich nicht entpacken",
     "gzip: не удалось распаковать ответ"},
    {EOwnText::ReplyTooLong, {"4096"}, "The reply is longer than the expected 4096 bytes",
     "Die Antwort ist länger als die erwarteten 4096 Bytes", "Ответ длиннее ожидаемых 4096 байт"},
    {EOwnText::RefusedAddress, {"ftp://h/x"}, "Refused address 'ftp://h/x': only http and https are used",
     "Abgelehnte Adresse 'ftp://h/x': nur http und https werden verwendet",
     "Адрес 'ftp://h/x' отклонён: используются только http и https"},
    {EOwnText::CannotWriteReply, {"No space left on device"}, "Cannot write the reply: No space left on device",
     "Die Antwort kann nicht geschrieben werden: No space left on device",
     "Не удаётся записать ответ: No space left on device"},
    {EOwnText::ClosedWithoutReply, {}, "The server closed the connection without a reply",
     "Der Server hat die Verbindung ohne Antwort geschlossen", "Сервер закрыл соединение, не ответив"},
    {EOwnText::Disconnected, {}, "Disconnected.", "Verbindung getrennt.", "Соединение разорвано."},
    {EOwnText::HttpStatus, {"500"}, "HTTP status 500", "HTTP-Status 500", "HTTP-статус 500"},
    {EOwnText::NoCurlHandle, {}, "libcurl gave no handle", "libcurl hat kein Handle geliefert",
     "библиотека libcurl не выдала дескриптор"},
    {EOwnText::BytesOfBytes, {"100", "25000000"}, "100 of 25000000 bytes", "100 von 25000000 Bytes",
     "100 из 25000000 байт"},
    {EOwnText::FailedSizeOrMd5, {}, "a copy that failed its size or MD5 check",
     "eine Kopie, deren Größe oder MD5-Prüfsumme nicht stimmte", "копия, не прошедшая проверку размера или MD5"},
    {EOwnText::CrcError, {"/p/a.dll", "Server MD5:ab"}, "CRC of file '/p/a.dll' error.\nServer MD5:ab",
     "CRC-Fehler der Datei '/p/a.dll'.\nServer MD5:ab", "Ошибка CRC файла '/p/a.dll'.\nServer MD5:ab"},
    {EOwnText::CannotCreateFolder, {"/p/sub"}, "Could not create dir '/p/sub'.\nRead-Only Filesystem ?",
     "Der Ordner '/p/sub' konnte nicht angelegt werden.\nIst das Dateisystem schreibgeschützt?",
     "Не удалось создать папку '/p/sub'.\nФайловая система доступна только для чтения?"},
    {EOwnText::CannotRemoveFile, {"/p/a.dll"}, "Could not remove file '/p/a.dll'.\nRead-Only Filesystem ?",
     "Die Datei '/p/a.dll' konnte nicht gelöscht werden.\nIst das Dateisystem schreibgeschützt?",
     "Не удалось удалить файл '/p/a.dll'.\nФайловая система доступна только для чтения?"},
    {EOwnText::CannotOpenFile, {"/p/baza.ini", "Permission denied"}, "Cannot open file \"/p/baza.ini\". Permission denied",
     "Die Datei \"/p/baza.ini\" kann nicht geöffnet werden. Permission denied",
     "Не удаётся открыть файл \"/p/baza.ini\". Permission denied"},
};

QString Said(const char *text)
{
    return QString::fromUtf8(text);
}

// The English form the program makes with these arguments.
QString English(EOwnText text, const char *const (&args)[2])
{
    const QString english = EnglishText(text);
    if (!args[0])
        return english;
    return args[1] ? english.arg(Said(args[0]), Said(args[1])) : english.arg(Said(args[0]));
}

} // namespace

TEST(ShownWords, EveryReasonTheWindowCanShowIsInGermanAndRussianWords)
{
    for (const auto &[key, language] : {std::pair {"lang3", 3}, std::pair {"lang5", 5}}) {
        RunLanguage run(key);
        ASSERT_TRUE(run.Loaded());
        ASSERT_EQ(TLUM->Language(), language);
        for (const auto &reason : kReasons) {
            SCOPED_TRACE(reason.said);
            // The table and the program say the same English words.
            ASSERT_EQ(English(reason.text, reason.args), Said(reason.said));
            const QString shown = Said(language == 3 ? reason.german : reason.russian);
            EXPECT_EQ(ShownReason(Said(reason.said)), shown);
            // Where the program says it: after the address on the problem and
            // status lines; as what an address answered, in a download's
            // failure in the closing box, put on one line there.
            EXPECT_EQ(ShownServerProblem(QStringLiteral("http://h:8080/update7-general.php: ") + Said(reason.said)),
                      QStringLiteral("http://h:8080/update7-general.php: ") + shown);
            const QString answered = EnglishText(EOwnText::AnswerFrom).arg(Said(reason.said), QStringLiteral("http://h/a.gz"));
            EXPECT_EQ(ShownReason(answered), ShownText(EOwnText::AnswerFrom).arg(shown, QStringLiteral("http://h/a.gz")));
            const QString failure = EnglishText(EOwnText::DownloadFailure)
                                        .arg(QStringLiteral("a.dll"), QString(answered).simplified());
            EXPECT_EQ(ShownFailure(failure), ShownText(EOwnText::DownloadFailure)
                                                 .arg(QStringLiteral("a.dll"), ShownReason(answered).replace(
                                                                                   QLatin1Char('\n'), QLatin1Char(' '))));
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
        EXPECT_EQ(ShownReason(Said(said)), Said(said));
    EXPECT_EQ(ShownReason(QStringLiteral("the server answered HTTP 404 from http://h/a.php")),
              QStringLiteral("der Server antwortete mit HTTP 404 von http://h/a.php"));
}
