/*
 * Builds the program's server addresses from three bases. Each base comes from its environment
 * variable when that is set and non-empty, otherwise from a build-time default. InitUrls joins the
 * update, stats and download-host bases with fixed relative paths into the global Url variables.
 * ServerAddressProblem checks the same three sources, so a caller can report an unusable address.
 */
#include "environment/url_table.h"

#include <QUrl>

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

struct BaseSetting {
    const char *variable;
    const char *builtIn;
};

// Same variable and default pairs as the three Base getters, so ServerAddressProblem checks the
// values they start from.
const BaseSetting kBaseSettings[] = {
    {"QUILLON_UPDATE_SERVER", QUILLON_UPDATE_SERVER_DEFAULT},
    {"QUILLON_STATS_SERVER", QUILLON_STATS_SERVER_DEFAULT},
    {"QUILLON_DOWNLOAD_HOST", QUILLON_DOWNLOAD_HOST_DEFAULT},
};

bool IsServerAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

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

// Reports only the first bad address, checked in the order update, stats, download host. An empty
// environment variable counts as unset, so the message then names the build setting.
QString ServerAddressProblem()
{
    for (const BaseSetting &setting : kBaseSettings) {
        const QString name = QString::fromLatin1(setting.variable);
        QString value = qEnvironmentVariable(setting.variable);
        QString source = QStringLiteral("The environment variable ") + name;
        if (value.isEmpty()) {
            value = QString::fromUtf8(setting.builtIn);
            source = QStringLiteral("The build setting -D") + name;
        }
        if (!IsServerAddress(value))
            return source + QStringLiteral(" holds \"") + value
                 + QStringLiteral("\", which is no server address: give an http or https address with a host, "
                                  "e.g. http://127.0.0.1:8765/");
    }
    return {};
}

// Bases are read once here; the Url variables reflect the environment only as it was when InitUrls
// ran.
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
    // The download host and the stats server use paths under "update7/" and "update6/"; the update
    // server's paths sit directly under its base.
    UrlHostDownload = host + QStringLiteral("update7/download.php");
    UrlSaveLog = stats + QStringLiteral("update6/saveLog.php");
    UrlSaveUsage = stats + QStringLiteral("update6/saveUsage.php");
    UrlSaveBases = stats + QStringLiteral("update6/saveBases.php");
    UrlShowGroups = stats + QStringLiteral("update6/showGroups.php");
}
