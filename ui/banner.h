#pragma once

#include "platform/file_version.h"

#include <QString>

#include <cstdint>

class TMyIniFile;

// One banner of the server's banner list.
struct TBanner {
    int32_t Id = -1;
    QString PicName;
    QString PicDir;
    QString PicUrl;     // written as the picture's alt text
    int32_t PicFreq = 1; // weight of the random choice; kAlwaysShown: always shown
    int32_t PicTime = 0; // seconds the page stays
    QString MD5;
    int32_t width = 0;
    int32_t height = 0;
    TFileVersion version; // highest program version that shows it; 0.0.0.0: every one
    bool shown = false;

    static constexpr int32_t kAlwaysShown = 100;
    // A page stays at most this long, whatever the list says.
    static constexpr int32_t kMaxPicTime = 600;

    // The values of section `section` of the list. Numbers that are missing
    // or no number read as the list's defaults; PicTime is kept within 0 ..
    // kMaxPicTime, and a negative weight, width or height reads as 0.
    static TBanner FromSection(const TMyIniFile &list, const QString &section);

    bool IsForProgram(const TFileVersion &program) const;
};
