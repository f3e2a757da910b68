#include "ui/install_outcome.h"

#include "ui/user_caption.h"

namespace {

QString Names(const QStringList &names)
{
    return names.isEmpty() ? QStringLiteral("nothing") : names.join(QStringLiteral(", "));
}

} // namespace

QString InstallEndText(const TInstallResult &result)
{
    if (result.failed.isEmpty())
        return UserCaption(148, QStringLiteral("Pliki zostały zaktualizowane"));
    return QStringLiteral("Installed: ") + Names(result.installed) + QStringLiteral(".\nNot installed: ")
         + Names(result.failed) + QStringLiteral(". The program log says why; they are tried again in the next run.");
}

QString RunSummaryLine(const TInstallResult &result, const QString &stoppedBecause, const QString &logPath)
{
    QString line = QStringLiteral("Quillon: installed: ") + Names(result.installed) + QStringLiteral("; failed: ")
                 + Names(result.failed);
    if (!stoppedBecause.isEmpty())
        line += QStringLiteral("; stopped: ") + stoppedBecause;
    return line + QStringLiteral("; log: ") + logPath;
}
