#pragma once

#include <QString>

// Folder texts that come from the registry or the command line are written
// with whichever separator their author used. A trailing delimiter is added
// in the text's own style: "\" when it holds backslashes and no slash, "/"
// otherwise; a text already ending in either is returned as it is.
QString WithTrailingDelimiter(const QString &folder);
