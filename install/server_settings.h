#pragma once

#include "connection/verified_download.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>

class TMyIniFile;

// What the update server's settings reply tells one run: download limits,
// update and banner identifiers, the banner interval, the licence date, the
// skip switches and the program release it offers. Each value lies under its
// own key in a section of its own.
struct TServerSettings {
    int32_t MaxDownload = -1;     // -1: not received
    int32_t CurrentDownload = -1;
    int32_t UpdateId = -1;
    int32_t InfoTime = -1;        // seconds
    int32_t BannersId = -1;
    QDateTime LicenseDate;        // invalid: not received
    bool SkipBases = false;
    bool SkipFiles = false;
    bool NoDelay = false;
    QDateTime QuillonDate;
    QString QuillonUrl;
    ExpectedFile QuillonExpected; // size and MD5 of the release at QuillonUrl
    bool ClearLogs = false;
    QString DirVer3I6 = QStringLiteral("V3_I6x86");

    // Takes every setting of `reply`. A date that is not written
    // yyyy-mm-dd[ hh:nn:ss] keeps its setting's value and is reported through
    // `log`; the settings after it are still read. The skip switches and
    // ClearLogs, once on, stay on for the run.
    void Read(const TMyIniFile &reply, const std::function<void(const QString &)> &log);
};

// "yyyy-mm-dd" or "yyyy-mm-dd hh:nn:ss", whatever the user's locale; invalid
// for anything else.
QDateTime ParseServerDate(const QString &text);
