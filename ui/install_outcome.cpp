/*
 * Builds the texts that report an installation's outcome: the summary line in fixed English words,
 * and the window's texts in the run's language, where each failure goes through ShownFailure. It
 * also keeps the run's failed list in step with downloads, matching a failure written as "<name>
 * (download: <why>)" to its file by the part before the mark.
 */
#include "ui/install_outcome.h"

#include "environment/shown_words.h"
#include "ui/user_caption.h"

namespace {

// In the summary's words.
QString Names(const QStringList &names)
{
    return names.isEmpty() ? EnglishText(EOwnText::Nothing) : names.join(QStringLiteral(", "));
}

// In the window's: what went in by name, what failed with why.
QString ShownNames(const QStringList &names, bool failures)
{
    if (names.isEmpty())
        return ShownText(EOwnText::Nothing);
    QStringList shown;
    for (const QString &name : names)
        shown.append(failures ? ShownFailure(name) : name);
    return shown.join(QStringLiteral(", "));
}

const QString kDownloadMark = QStringLiteral(" (download: ");

QString DownloadedName(const QString &failure)
{
    // The name is everything before the first mark: "a.dll (download: timeout)" gives "a.dll", and
    // a failure without the mark gives an empty name, which the functions below never match.
    const qsizetype mark = failure.indexOf(kDownloadMark);
    return mark < 0 ? QString() : failure.left(mark);
}

} // namespace

QString InstallEndText(const TInstallResult &result, const QString &logPath)
{
    // Only an empty failed list gives the success text; the installed list plays no part in that
    // choice.
    if (result.failed.isEmpty())
        return UserCaption(148, QStringLiteral("Pliki zostały zaktualizowane"));
    return UserCaption(105, QStringLiteral("BŁĄD. Pobieranie nieudane...")) + QLatin1Char('\n')
         + ShownText(EOwnText::Installed).arg(ShownNames(result.installed, false)) + QLatin1Char('\n')
         + ShownText(EOwnText::NotInstalled).arg(ShownNames(result.failed, true)) + QLatin1Char('\n')
         + ShownText(EOwnText::TriedAgain).arg(logPath);
}

QString FailedFilesText(const QStringList &failed)
{
    return QStringLiteral("Failed: ") + Names(failed);
}

QString FailedFilesNotice(const QString &heading, const QStringList &failed)
{
    return heading + QLatin1Char('\n') + ShownNames(failed, true);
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
    // Earlier failures of the same names are dropped first, so a file that fails again is listed
    // once; the new failures are then appended in their order, including any without a mark.
    ForgetDownloadFailures(run, names);
    run.failed += failures;
}

void ForgetDownloadFailures(TInstallResult &run, const QStringList &installed)
{
    // Failures without the download mark stay, whatever the installed list holds.
    run.failed.removeIf([&installed](const QString &failure) {
        const QString name = DownloadedName(failure);
        return !name.isEmpty() && installed.contains(name);
    });
}
