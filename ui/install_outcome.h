#pragma once

#include "install/install_result.h"

#include <QString>

// The information after an installation: "The files have been updated"
// (text 148) only when nothing failed; otherwise, in the run's language,
// under the program's heading for a failure (text 105), what went in and
// what did not, that those are tried again and where the program log
// (`logPath`) says why, so a failure never reads as success.
QString InstallEndText(const TInstallResult &result, const QString &logPath);

// The one line a run that nobody watches leaves on stderr: what was
// installed, what failed, why the run stopped early (empty when it did not)
// and where the program log is.
QString RunSummaryLine(const TInstallResult &result, const QString &stoppedBecause, const QString &logPath);

// What failed, in the summary line's words: "Failed: <name> (download:
// <why>), ...".
QString FailedFilesText(const QStringList &failed);
// The same for the window: the translated heading (text 105, "ERROR.
// Download failed...") on a line of its own, then the failures in the run's
// language.
QString FailedFilesNotice(const QString &heading, const QStringList &failed);

// Files whose download failed ("<name> (download: <why>)") join the run's
// failures, each in place of an earlier failed download of the same file.
void AddDownloadFailures(TInstallResult &run, const QStringList &failures);
// Files that went in are no longer failed downloads of the run.
void ForgetDownloadFailures(TInstallResult &run, const QStringList &installed);
