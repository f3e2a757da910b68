/*
 * Builds a banner from one section of the banner list and decides whether it suits the running
 * program.
 */
#include "ui/banner.h"

#include "connection/my_ini_file.h"

#include <algorithm>

TBanner TBanner::FromSection(const TMyIniFile &list, const QString &section)
{
    const auto number = [&](const char *key, int32_t fallback) {
        return list.ReadInteger(section, QString::fromLatin1(key), fallback);
    };
    TBanner banner;
    banner.Id = number("Id", 0);
    banner.PicName = list.ReadString(section, QStringLiteral("PicName"), {});
    banner.PicDir = list.ReadString(section, QStringLiteral("PicDir"), {});
    banner.PicUrl = list.ReadString(section, QStringLiteral("PicUrl"), {});
    banner.PicFreq = std::max(number("PicFreq", 0), 0);
    // A missing PicTime reads as 4 seconds; 900 is cut to 600 and -3 is raised to 0.
    banner.PicTime = std::clamp(number("PicTime", 4), 0, kMaxPicTime);
    banner.MD5 = list.ReadString(section, QStringLiteral("MD5"), {}).trimmed();
    banner.width = std::max(number("width", 0), 0);
    banner.height = std::max(number("height", 0), 0);
    ParseVersion(banner.version, list.ReadString(section, QStringLiteral("version"), {}));
    return banner;
}

bool TBanner::IsForProgram(const TFileVersion &program) const
{
    // An all-zero version suits every program; any other is passed to IsVersionHigher with the
    // program's version first, and the banner is kept when that says no.
    return version == TFileVersion() || !IsVersionHigher(program, version);
}
