#include "environment/my_setup.h"

#include "environment/application_end.h"
#include "platform/debug_trace.h"
#include "platform/detached_start.h"
#include "platform/exceptions.h"
#include "platform/file_version.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <chrono>
#include <thread>

namespace {

const QString kTempProgramFileName = QStringLiteral("Ruvenna_temp.exe");
constexpr qint64 kCopyBlock = 1 << 16;

// Windows refuses to replace a read-only file; here the owner's write bit
// stands for that attribute.
bool ClearReadOnly(const QString &name)
{
    const QFile::Permissions permissions = QFile::permissions(name);
    return (permissions & QFile::WriteOwner) || QFile::setPermissions(name, permissions | QFile::WriteOwner);
}

// "Quillon.exe" becomes "Quillon-OLD.EXE", replacing an older one.
bool SetAsideOldCopy()
{
    if (!QFile::exists(kProgramFileName))
        return true;
    if (!ClearReadOnly(kProgramFileName))
        return false;
    if (QFile::exists(kOldProgramFileName) && !QFile::remove(kOldProgramFileName))
        return false;
    return QFile::rename(kProgramFileName, kOldProgramFileName);
}

// Written beside the target and renamed over it; the copy keeps the run bit.
bool CopyProgram(QFile &source, QFile::Permissions permissions, const QString &target)
{
    QSaveFile copy(target);
    if (!copy.open(QIODevice::WriteOnly))
        return false;
    while (!source.atEnd()) {
        const QByteArray block = source.read(kCopyBlock);
        if (block.isEmpty() || copy.write(block) != block.size())
            return false;
    }
    return copy.commit() && QFile::setPermissions(target, permissions);
}

// Each non-empty argument after the program followed by a blank, and
// "/slow" unless it is there already: the text the restart is traced with.
// The copy itself gets the arguments one by one, so none loses its grouping.
QStringList RestartArguments(const QStringList &arguments, bool slow)
{
    QStringList restart;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (!arguments[i].isEmpty())
            restart.append(arguments[i]);
    }
    if (!slow)
        restart.append(QStringLiteral("/slow"));
    return restart;
}

QString RestartParameterText(const QStringList &restart, bool slow)
{
    QString text;
    for (const QString &argument : restart)
        text += argument + QLatin1Char(' ');
    if (!slow)
        text.chop(1);
    return text;
}

} // namespace

// The copy is started with "/slow", so it waits for this run to end before it
// sets aside an older copy of itself.
void TMySetup::CopySelfAndRestart(const QStringList &arguments) const
{
    const Exception failure(QStringLiteral("File '%1' is read-only !").arg(kProgramFileName));
    if (Slow)
        std::this_thread::sleep_for(std::chrono::milliseconds(kSlowStartMs));
    // Opened first: the running file may itself be the one set aside.
    QFile source(GetOwnModuleFileName());
    if (!source.open(QIODevice::ReadOnly))
        throw failure;
    const QFile::Permissions permissions = source.permissions();
    if (!SetAsideOldCopy() || !CopyProgram(source, permissions, kProgramFileName))
        throw failure;
    const QStringList restart = RestartArguments(arguments, Slow);
    DebugTrace("my_setup", __LINE__, QStringLiteral("New runparams: ") + RestartParameterText(restart, Slow));
    platform::StartDetached(QDir::current().absoluteFilePath(kProgramFileName), restart, QDir::currentPath());
    TerminateApplication();
}

// The names tried are those a self-update picks from for a downloaded
// program: Ruvenna.exe, Ruvenna-0.exe, Ruvenna-0-1.exe and so on, up to the
// first that is missing or cannot be deleted.
void TMySetup::RemoveOlderCopies()
{
    DebugTrace("my_setup", __LINE__, QStringLiteral("EXE is equal"));
    QString name = kNewProgramFileName;
    for (int n = 0; QFile::exists(name) && QFile::remove(name); ++n)
        name = NextProgramCopyName(name, n);
    QFile::remove(kTempProgramFileName);
}
