#include "environment/url_table.h"

QString UrlIndex;
QString UrlFileList;
QString UrlBases;
QString UrlGeneral;
QString UrlServerDownload;
QString UrlBanners;
QString UrlBannersStyle;
QString UrlBannerSave;
QString UrlContact;
QString UrlHostDownload;
QString UrlSaveLog;
QString UrlSaveUsage;
QString UrlSaveBases;
QString UrlShowGroups;

namespace {

QString Base(const char *variable, const char *builtIn)
{
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty())
        base = QString::fromUtf8(builtIn);
    // Exactly one "/" between the host part and each relative path.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1Char('/');
}

} // namespace

QString UpdateServerBase()
{
    return Base("QUILLON_UPDATE_SERVER", QUILLON_UPDATE_SERVER_DEFAULT);
}

QString StatsServerBase()
{
    return Base("QUILLON_STATS_SERVER", QUILLON_STATS_SERVER_DEFAULT);
}

QString DownloadHostBase()
{
    return Base("QUILLON_DOWNLOAD_HOST", QUILLON_DOWNLOAD_HOST_DEFAULT);
}

void InitUrls()
{
    const QString update = UpdateServerBase();
    const QString stats = StatsServerBase();
    const QString host = DownloadHostBase();

    UrlIndex = update + QStringLiteral("index-test.php");
    UrlFileList = update + QStringLiteral("update7-test.php");
    UrlBases = update + QStringLiteral("update6-bazy.php");
    UrlGeneral = update + QStringLiteral("update7-general.php");
    UrlServerDownload = update + QStringLiteral("download.php");
    UrlBanners = update + QStringLiteral("baneryNew-test.php");
    UrlBannersStyle = update + QStringLiteral("banery-test/BannersStyle.css");
    UrlBannerSave = update + QStringLiteral("update7-save.php");
    UrlContact = update + QStringLiteral("contact.php");
    UrlHostDownload = host + QStringLiteral("update7/download.php");
    UrlSaveLog = stats + QStringLiteral("update6/saveLog.php");
    UrlSaveUsage = stats + QStringLiteral("update6/saveUsage.php");
    UrlSaveBases = stats + QStringLiteral("update6/saveBases.php");
    UrlShowGroups = stats + QStringLiteral("update6/showGroups.php");
}
