/*
 * Keeps three logs for TRuvDM, all guarded by logMutex_: the program log in memory, the product
 * check log and the uninstall log. The program and check logs are saved in the cache folder
 * through SaveCacheLog, while the uninstall log lives in the program folder and is written with
 * SaveTextLines. Earlier runs' logs are read first through ReadKeptLog, and a log that cannot be
 * read whole is left untouched. LogProductCheck does nothing until OpenProductCheckLog has created
 * checkLog_, and SaveUninstallLog writes only what OpenUninstallLog managed to read.
 */
#include "connection/ruv_dm.h"
#include "platform/cache_folders.h"
#include "platform/clock.h"
#include "platform/debug_trace.h"
#include "platform/regular_file.h"
#include "platform/text_lines_file.h"

#include <QFile>
#include <QLocale>

#include <optional>

namespace {

const QString kProgramLog = QStringLiteral("/RuvLog.txt");
const QString kCheckLog = QStringLiteral("/RuvCheckLog.txt");
const QString kUninstallLog = QStringLiteral("uinst.log");
// The logs kept from run to run grow by a few lines a run; one past this is
// left as it is rather than read whole.
constexpr qint64 kMaxKeptLogBytes = 16 * 1024 * 1024;

// The lines of a log kept from run to run (none when it is missing);
// nothing, with `problem` saying why, when it is there but no regular file
// or too large to read whole.
std::optional<QStringList> ReadKeptLog(const QString &path, QString &problem)
{
    // Anything but a whole read, such as a log past the cap, ends below with std::nullopt and the
    // reader's own problem text.
    const platform::RegularFile file = platform::ReadKeptFile(path, kMaxKeptLogBytes);
    // A missing log counts as an empty one, so the first run simply starts the file.
    if (file.status == platform::FileRead::Missing)
        return QStringList();
    if (file.status == platform::FileRead::Read && file.whole)
        return TextLinesFromBytes(file.bytes);
    problem = file.problem;
    return std::nullopt;
}

QString LeftAsItIs(const QString &path, const QString &problem)
{
    return QStringLiteral("'%1' is left as it is and gets no lines of this run: %2").arg(path, problem);
}

// The logs in the cache folder: a new file renamed into place, never
// written through a link.
void SaveCacheLog(const QString &path, const QStringList &lines)
{
    QString error;
    if (!platform::WriteKeptFile(path, TextLinesToBytes(lines), &error))
        DebugTrace(QUILLON_TRACE_UNIT, __LINE__, QStringLiteral("cannot save '%1': %2").arg(path, error));
}

} // namespace

void TRuvDM::Log(const QString &text)
{
    std::lock_guard lock(logMutex_);
    programLog_.append(text);
}

QStringList TRuvDM::ProgramLogLines() const
{
    std::lock_guard lock(logMutex_);
    // Returns a copy taken under the lock, so the caller can save it while other threads keep
    // logging.
    return programLog_;
}

QString TRuvDM::ProgramLogPath() const
{
    return CacheFolder + kProgramLog;
}

void TRuvDM::SaveLog()
{
    const QStringList lines = ProgramLogLines();
    // An empty log writes nothing, which leaves any earlier file in place.
    if (!lines.isEmpty())
        SaveCacheLog(ProgramLogPath(), lines);
}

void TRuvDM::OpenProductCheckLog()
{
    {
        std::lock_guard lock(logMutex_);
        // The file is read outside the lock so that disk access does not block logging; the check
        // is repeated once the lock is taken again, in case another thread opened the log
        // meanwhile.
        if (checkLog_)
            return;
    }
    const QString path = CacheFolder + kCheckLog;
    // Taken before reading, so that only a log from an earlier run gets the separator below.
    const bool existed = QFile::exists(path);
    QString problem;
    const std::optional<QStringList> kept = ReadKeptLog(path, problem);
    if (!kept) {
        Log(LeftAsItIs(path, problem));
        return;
    }
    std::lock_guard lock(logMutex_);
    if (checkLog_)
        return;
    checkLog_ = std::make_unique<QStringList>(*kept);
    // A blank line and today's date in the locale's short format set this run's lines apart from
    // the earlier runs' lines.
    if (existed) {
        checkLog_->append(QString());
        checkLog_->append(QLocale().toString(platform::Now().date(), QLocale::ShortFormat));
    }
}

void TRuvDM::LogProductCheck(const QString &text)
{
    {
        std::lock_guard lock(logMutex_);
        if (!checkLog_)
            return;
        checkLog_->append(text);
    }
    // The whole log is saved after every line, so the file already holds each check even if the
    // run ends early.
    SaveProductCheckLog();
}

void TRuvDM::SaveProductCheckLog()
{
    QStringList lines;
    {
        std::lock_guard lock(logMutex_);
        if (!checkLog_ || checkLog_->isEmpty())
            return;
        // Copied under the lock and written outside it.
        lines = *checkLog_;
    }
    SaveCacheLog(CacheFolder + kCheckLog, lines);
}

void TRuvDM::OpenUninstallLog()
{
    const QString path = programFolder_ + kUninstallLog;
    // An empty file is created first, so that ReadKeptLog reads a real file instead of reporting
    // it missing.
    if (!QFile::exists(path))
        SaveTextLines(path, {});
    QString problem;
    const std::optional<QStringList> kept = ReadKeptLog(path, problem);
    if (!kept)
        Log(LeftAsItIs(path, problem));
    std::lock_guard lock(logMutex_);
    // When the log could not be read, entries are still collected from empty, but
    // uninstallLogKept_ stays false, so SaveUninstallLog never overwrites the file that was left
    // as it is.
    uninstallLog_ = kept.value_or(QStringList());
    uninstallLogKept_ = kept.has_value();
}

void TRuvDM::AddUninstallEntry(const QString &name)
{
    const QString entry = programFolder_ + name;
    std::lock_guard lock(logMutex_);
    // Paths are compared without regard to case, so the same file named in different case is
    // listed once.
    if (!uninstallLog_.contains(entry, Qt::CaseInsensitive))
        uninstallLog_.append(entry);
}

QStringList TRuvDM::UninstallLogLines() const
{
    std::lock_guard lock(logMutex_);
    return uninstallLog_;
}

void TRuvDM::SaveUninstallLog()
{
    bool kept = false;
    {
        std::lock_guard lock(logMutex_);
        kept = uninstallLogKept_;
    }
    const QStringList lines = UninstallLogLines();
    if (kept && !lines.isEmpty())
        SaveTextLines(programFolder_ + kUninstallLog, lines);
}
