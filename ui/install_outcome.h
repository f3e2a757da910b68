#pragma once

#include "install/install_result.h"

#include <QString>

// The information after an installation: "The files have been updated"
// (text 148) only when nothing failed; otherwise what went in and what did
// not, so a failure never reads as success.
QString InstallEndText(const TInstallResult &result);

// The one line a run that nobody watches leaves on stderr: what was
// installed, what failed, why the run stopped early (empty when it did not)
// and where the program log is.
QString RunSummaryLine(const TInstallResult &result, const QString &stoppedBecause, const QString &logPath);

// What failed, in the summary line's words: "Failed: <name> (download:
// <why>), ...".
QString FailedFilesText(const QStringList &failed);
// The same for the window: the translated heading (text 105, "ERROR.
// Download failed...") on a line of its own, then the failures in the
// summary's words, for which the program has no translated texts.
QString FailedFilesNotice(const QString &heading, const QStringList &failed);

// Files whose download failed ("<name> (download: <why>)") join the run's
// failures, each in place of an earlier failed download of the same file.
void AddDownloadFailures(TInstallResult &run, const QStringList &failures);
// Files that went in are no longer failed downloads of the run.
void ForgetDownloadFailures(TInstallResult &run, const QStringList &installed);
