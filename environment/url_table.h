#pragma once

#include <QString>

// The program's fixed server addresses. Filled once by InitUrls() before
// anything else runs and read-only afterwards; query strings and request
// bodies are added by the callers, never stored here.
extern QString UrlIndex;
extern QString UrlFileList;
extern QString UrlBases;
extern QString UrlGeneral;
extern QString UrlServerDownload;
extern QString UrlBanners;
extern QString UrlBannersStyle;
extern QString UrlBannerSave;
extern QString UrlContact;
extern QString UrlHostDownload;
extern QString UrlSaveLog;
extern QString UrlSaveUsage;
extern QString UrlSaveBases;
extern QString UrlShowGroups;

// Base addresses are build-time settings (CMake cache) that the deployment
// may override through the environment variables QUILLON_UPDATE_SERVER,
// QUILLON_STATS_SERVER and QUILLON_DOWNLOAD_HOST. Each ends in "/".
QString UpdateServerBase();
QString StatsServerBase();
QString DownloadHostBase();

void InitUrls();

// Why a base address cannot be used (not an http or https address with a
// host), naming the environment variable or build setting it came from;
// empty when all three can.
QString ServerAddressProblem();
