#include "connection/ruv_dm.h"
#include "platform/text_lines_file.h"

#include <QFile>
#include <QLocale>

#include "platform/clock.h"

namespace {

const QString kProgramLog = QStringLiteral("/RuvLog.txt");
const QString kCheckLog = QStringLiteral("/RuvCheckLog.txt");
const QString kUninstallLog = QStringLiteral("uinst.log");

} // namespace

void TRuvDM::Log(const QString &text)
{
    std::lock_guard lock(logMutex_);
    programLog_.append(text);
}

QStringList TRuvDM::ProgramLogLines() const
{
    std::lock_guard lock(logMutex_);
    return programLog_;
}

QString TRuvDM::ProgramLogPath() const
{
    return CacheFolder + kProgramLog;
}

void TRuvDM::SaveLog()
{
    const QStringList lines = ProgramLogLines();
    if (!lines.isEmpty())
        SaveTextLines(ProgramLogPath(), lines);
}

void TRuvDM::OpenProductCheckLog()
{
    std::lock_guard lock(logMutex_);
    if (checkLog_)
        return;
    checkLog_ = std::make_unique<QStringList>();
    const QString path = CacheFolder + kCheckLog;
    if (QFile::exists(path)) {
        *checkLog_ = LoadTextLines(path);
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
    SaveProductCheckLog();
}

void TRuvDM::SaveProductCheckLog()
{
    QStringList lines;
    {
        std::lock_guard lock(logMutex_);
        if (!checkLog_ || checkLog_->isEmpty())
            return;
        lines = *checkLog_;
    }
    SaveTextLines(CacheFolder + kCheckLog, lines);
}

void TRuvDM::OpenUninstallLog()
{
    const QString path = programFolder_ + kUninstallLog;
    if (!QFile::exists(path))
        SaveTextLines(path, {});
    const QStringList lines = LoadTextLines(path);
    std::lock_guard lock(logMutex_);
    uninstallLog_ = lines;
}

void TRuvDM::AddUninstallEntry(const QString &name)
{
    const QString entry = programFolder_ + name;
    std::lock_guard lock(logMutex_);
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
    const QStringList lines = UninstallLogLines();
    if (!lines.isEmpty())
        SaveTextLines(programFolder_ + kUninstallLog, lines);
}
