#pragma once

#include <QString>

#include <cstdint>

// Sizes for the update tree: "B" up to 1024, then KB, MB, GB with two
// decimals and the user's decimal separator (QLocale's default locale).
QString FormatFileSize(int64_t size);

// Tile data is typed by hand in either notation: "12,5" and "12.5" both read
// as 12.5 whatever the locale. Anything else, or a value outside the
// single-precision range, gives the default.
float TextToFloatDef(const QString &text, float defaultValue);
