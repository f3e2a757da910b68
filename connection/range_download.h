#pragma once

#include "connection/download_md5.h"

#include <QString>

#include <cstdint>
#include <memory>

class TRuvDM;

// The range loop shared by the ranged downloads of program files and
// database packages: one POST per range of kDownloadRangeSize bytes to the
// download host, and after trouble there to the update server's script, each
// range written into the partial file at its offset as it arrives.
class TRangeDownload {
public:
    enum class Kind {
        ProgramFile, // the server's gzip copy of a file
        Database,    // a package file as it lies on the server
    };
    enum class Resume {
        WholeRange,  // an interrupted range is fetched again from its start
        Exact,       // bytes of an interrupted range that arrived are kept
    };

    struct Request {
        Kind kind = Kind::ProgramFile;
        Resume resume = Resume::WholeRange;
        QString md5;          // sent to the download host
        QString fileParam;    // the script's "file" value
        QString partialPath;  // where the ranges go
        int64_t total = 0;    // bytes to fetch
    };

    TRangeDownload(TRuvDM &dm, Request request);

    // Fetches every range from `offset` on. True when all are in; false after
    // a stop request, when the hosts are used up (StopRequested is then set)
    // or when one range failed too often (the partial file stays for a resume).
    bool Run(int64_t offset);

    // Tells `follower` of every write of the ranges into the partial file
    // (a database package's own digest is taken here anyway).
    void Follow(TRangeFollower *follower) { follower_ = follower; }

    // The URL of the range [from, from + range size), or of the final range.
    QString RangeUrl(int64_t from, bool finalRange) const;
    bool onFallbackHost() const { return fallback_; }

private:
    enum class Outcome { Accepted, Failed, SwitchedHost, GiveUp };
    // Why the last range brought nothing, and whether a server answered at all.
    struct Trouble {
        QString address;   // the script asked, without its query
        QString why;       // empty when the fault was ours (the partial file)
        bool unreachable = false;
        // The server answered that it has no such file (404, 410): it is
        // asked again at once, as a pause would not bring the file.
        bool notThere = false;
    };

    bool IsFinalRange(int64_t offset) const;
    Outcome FetchRange(int64_t &offset);
    Outcome OnSocketError(int64_t &offset, int64_t received);
    Outcome OnFailedRequest(int status);
    void Advance(int64_t &offset, int64_t received, bool finalRange);
    void Say(const Trouble &trouble) const;

    TRuvDM &dm_;
    Request request_;
    bool fallback_ = false;
    Trouble trouble_;
    // A package's digest, taken as its bytes arrive so that checking it need
    // not read the file back.
    std::unique_ptr<TDownloadMd5> md5_;
    TRangeFollower *follower_ = nullptr;
};

// What the ranges of this thread's current file met since the last call (a
// ranged download of another file forgets them): one line per address, file
// and answer, each "\n'<address>' (<file>): '<answer>', <n>
// times"; empty when every range came. The plain request that follows
// failed ranges puts them in its dialog, so the dialog names every address
// that was asked and what it answered: in the log's words, and with each
// answer as the window says it.
struct TFailedRangeLines {
    QString logged;
    QString shown;
};
TFailedRangeLines TakeFailedRanges();

// The last request of this thread that brought nothing, as "<answer> from
// <address>", and nothing after the call; empty when none failed since the
// last call. A file's download says with it why the file did not come.
QString TakeLastTransferFailure();
// "<name> (download: <why>)" on one line: how a run's report names a file
// or database that did not come. Without `why` it says that the stop came
// first (`stopped`) or that the program log says why.
QString DownloadFailureText(const QString &name, const QString &why, bool stopped);
// A range or a plain request of this thread failed: `address` without any
// user information, `answer` the server's status line or the socket's error.
void NoteTransferFailure(const QString &address, const QString &answer);
