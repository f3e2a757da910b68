#include "ui/install_outcome.h"

#include "ui/user_caption.h"

namespace {

QString Names(const QStringList &names)
{
    return names.isEmpty() ? QStringLiteral("nothing") : names.join(QStringLiteral(", "));
}

const QString kDownloadMark = QStringLiteral(" (download: ");

QString DownloadedName(const QString &failure)
{
    const qsizetype mark = failure.indexOf(kDownloadMark);
    return mark < 0 ? QString() : failure.left(mark);
}

} // namespace

QString InstallEndText(const TInstallResult &result)
{
    if (result.failed.isEmpty())
        return UserCaption(148, QStringLiteral("Pliki zostały zaktualizowane"));
    return QStringLiteral("Installed: ") + Names(result.installed) + QStringLiteral(".\nNot installed: ")
         + Names(result.failed) + QStringLiteral(". The program log says why; they are tried again in the next run.");
}

QString FailedFilesText(const QStringList &failed)
{
    return QStringLiteral("Failed: ") + Names(failed);
}

QString FailedFilesNotice(const QString &heading, const QStringList &failed)
{
    return heading + QLatin1Char('\n') + Names(failed);
}

QString RunSummaryLine(const TInstallResult &result, const QString &stoppedBecause, const QString &logPath)
{
    QString line = QStringLiteral("Quillon: installed: ") + Names(result.installed) + QStringLiteral("; failed: ")
                 + Names(result.failed);
    if (!stoppedBecause.isEmpty())
        line += QStringLiteral("; stopped: ") + stoppedBecause;
    return line + QStringLiteral("; log: ") + logPath;
}

void AddDownloadFailures(TInstallResult &run, const QStringList &failures)
{
    QStringList names;
    for (const QString &failure : failures)
        names.append(DownloadedName(failure));
    ForgetDownloadFailures(run, names);
    run.failed += failures;
}

void ForgetDownloadFailures(TInstallResult &run, const QStringList &installed)
{
    run.failed.removeIf([&installed](const QString &failure) {
        const QString name = DownloadedName(failure);
        return !name.isEmpty() && installed.contains(name);
    });
}
