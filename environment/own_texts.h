#pragma once

#include <QString>

// The program's own sentences, which the language files do not hold: why a
// run cannot go on, what an installation left out and why a download
// failed. The English form is also the one the program log, the trace and
// the summary line of a run nobody watches keep, word for word, as scripts
// read them; the window shows the user's language.
enum class EOwnText {
    NoNetwork,           // "no network connection"
    NoAnswer,            // "no answer"
    ServerAnsweredHttp,  // "the server answered HTTP %1"
    ServerClosed,        // "the server closed the connection without an answer"
    NoProduct,           // "No installed product was found in the program's folder %1"
    Nothing,             // "nothing"
    Installed,           // "Installed: %1."
    NotInstalled,        // "Not installed: %1."
    TriedAgain,          // "They are tried again in the next run. The program log says why: %1"
    DownloadFailure,     // "%1 (download: %2)"
    AnswerFrom,          // "%1 from %2"
    StoppedBeforeItCame, // "stopped before it came"
    LogSaysWhy,          // "the program log says why"
    StepFailed,          // "Step %1 failed: %2"
    UnknownError,        // "unknown error"
    // Why a request or a download failed, as the connection module says it.
    NotHttpAddress,      // "not an http or https address; nothing was asked"
    ReplyNotUnpacked,    // "gzip: the reply did not unpack"
    ReplyTooLong,        // "The reply is longer than the expected %1 bytes"
    RefusedAddress,      // "Refused address '%1': only http and https are used"
    CannotWriteReply,    // "Cannot write the reply: %1"
    ClosedWithoutReply,  // "The server closed the connection without a reply"
    Disconnected,        // "Disconnected."
    HttpStatus,          // "HTTP status %1"
    NoCurlHandle,        // "libcurl gave no handle"
    BytesOfBytes,        // "%1 of %2 bytes"
    FailedSizeOrMd5,     // "a copy that failed its size or MD5 check"
    CrcError,            // "CRC of file '%1' error.\n%2"
    CannotCreateFolder,  // "Could not create dir '%1'.\nRead-Only Filesystem ?"
    CannotRemoveFile,    // "Could not remove file '%1'.\nRead-Only Filesystem ?"
    CannotOpenFile,      // "Cannot open file \"%1\". %2"
    TimesAnswered,       // "%1 times": how often a server gave one answer
    Count
};

// The language numbers of the language files ("lang1" is English).
inline constexpr int kEnglishLanguage = 1;
inline constexpr int kOwnTextLanguages = 8;

// The sentence in the language of that number; English for a language the
// table does not have.
QString OwnText(EOwnText text, int language);

// The English form: the words of the log and the summary line.
inline QString EnglishText(EOwnText text)
{
    return OwnText(text, kEnglishLanguage);
}
