#include "connection/ruv_dm.h"
#include "connection/remote_file_paths.h"
#include "connection/server_reply.h"
#include "connection/verified_download.h"
#include "environment/my_setup.h"
#include "environment/url_table.h"
#include "platform/detached_start.h"
#include "platform/safe_path.h"
#include "platform/tdatetime.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

// The names grow by a few characters per step; a folder that fills this
// many of them is not one to start a program from.
constexpr int kMaxProgramNames = 1000;

// Ruvenna.exe, Ruvenna-0.exe, Ruvenna-0-1.exe, ...: the first that does not
// exist in `folder`; the settings object clears the same sequence at start.
// Empty when none is free within the bound.
QString FreeProgramName(const QString &folder)
{
    QString name = kNewProgramFileName;
    for (int counter = 0; QFileInfo::exists(folder + name); ++counter) {
        if (counter == kMaxProgramNames)
            return {};
        name = NextProgramCopyName(name, counter);
    }
    return name;
}

// Nothing here runs the library, so its offer is checked as far as it goes
// and no further.
void UpdateArchiverLibrary(TRuvDM &dm, const TMyIniFile &index, const QString &folder)
{
    const QString archiver = QStringLiteral("7zip");
    const TMyIniFile::SectionBody *library = index.GetSection(archiver);
    if (!library || library->isEmpty())
        return;
    const QString path = folder + kArchiverLibraryFileName;
    const bool present = QFileInfo::exists(path);
    const QDateTime localDate = present ? FileDateOf(path) : platform::FromTDateTime(0);
    VerifiedDownload download {index.ReadString(archiver, QStringLiteral("url"), {}), path,
                               ExpectedFile::FromSection(index, archiver),
                               index.ReadDateTime(archiver, QStringLiteral("date"), localDate)};
    if ((!present || IsEarlierFileDate(localDate, download.date)) && !download.url.isEmpty())
        DownloadVerified(dm, download);
}

// A program is started only once it is known to be the one offered, which
// takes both its size and its digest.
bool IsCompleteOffer(TRuvDM &dm, const VerifiedDownload &program)
{
    const ExpectedFile &expected = program.expected;
    QString missing;
    if (!expected.size || *expected.size < 0)
        missing = QStringLiteral("size");
    if (!remotepaths::IsMd5Text(expected.md5))
        missing += (missing.isEmpty() ? QString() : QStringLiteral(" and ")) + QStringLiteral("MD5");
    if (missing.isEmpty())
        return true;
    dm.Log(QStringLiteral("Self-update: the offer of %1 lacks a valid %2; not installed")
               .arg(QUrl(program.url).toDisplayString(QUrl::RemoveUserInfo), missing));
    return false;
}

} // namespace

TMyIniFile *TRuvDM::LoadIndex()
{
    if (IndexReply)
        return IndexReply.get();
    const QString cache = GetIndexCachePath();
    QByteArray reply = LoadCachedReply(cache);
    // A failed fetch is still read for this run (it may hold nothing), but it
    // is not kept: the next run asks again.
    bool keep = !reply.isEmpty();
    if (!keep) {
        FetchedReply fetched = FetchReply(*this, UrlIndex);
        reply = std::move(fetched.bytes);
        keep = fetched.ok;
    }
    IndexReply = std::make_unique<TMyIniFile>();
    IndexReply->LoadFromBytes(reply);
    if (keep)
        SaveCachedReply(*this, cache, reply);
    return IndexReply.get();
}

void TRuvDM::SelfUpdate()
{
    if (Terminating() || !IndexReply)
        return;
    const QString folder = platform::WithTrailingSlash(QDir::currentPath());
    const TMyIniFile &index = *IndexReply;
    UpdateArchiverLibrary(*this, index, folder);

    const QString update = QStringLiteral("update");
    const QString target = FreeProgramName(folder);
    const QDateTime programDate = FileDateOf(GetOwnModuleFileName());
    VerifiedDownload program {index.ReadString(update, QStringLiteral("url"), {}), folder + target,
                              ExpectedFile::FromSection(index, update),
                              index.ReadDateTime(update, QStringLiteral("date"), programDate)};
    program.executable = true;
    bool wanted = IsEarlierFileDate(programDate, program.date) && !program.url.isEmpty();
    if (!wanted) {
        program.url = setup_.hooks.quillonUrl ? setup_.hooks.quillonUrl() : QString();
        program.date = setup_.hooks.quillonDate ? setup_.hooks.quillonDate() : QDateTime();
        program.expected = setup_.hooks.quillonExpected ? setup_.hooks.quillonExpected() : ExpectedFile {};
        wanted = program.date.isValid() && IsEarlierFileDate(programDate, program.date) && !program.url.isEmpty();
    }
    if (!wanted || target.isEmpty() || !IsCompleteOffer(*this, program))
        return;

    // The new program starts only complete and as the server described it;
    // otherwise this run goes on with the program it has.
    const bool fetched = DownloadVerified(*this, program);
    if (fetched && !platform::StartDetached(program.path, {QStringLiteral("/slow")}, folder))
        return;
    if (OnProgress)
        OnProgress(0);
    if (fetched)
        Terminate();
}
