#pragma once

#include "platform/file_version.h"

#include <QString>

// Which of the successive price-list file sets a general database folder
// holds, as a version: 4.8 (cennik and kolory with the archive library one
// level up), 4.5 (cennik and kolory), 4.0 (cennik with cennik_m), "LT"
// (-1.0.0.0: the dBase price list with cennik_m), "3.x" (3.-1.0.0: the dBase
// price list alone), else 0.0.0.0. `folder` ends with a separator. Only
// tests whether files exist.
TFileVersion GetPriceListVersion(const QString &folder);
