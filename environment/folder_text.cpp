/*
 * Adds a delimiter in the folder text's own style: "C:\data" becomes "C:\data\", and "/tmp"
 * becomes "/tmp/".
 */
#include "environment/folder_text.h"

QString WithTrailingDelimiter(const QString &folder)
{
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    const bool windows = folder.contains(QLatin1Char('\\')) && !folder.contains(QLatin1Char('/'));
    return folder + (windows ? QLatin1Char('\\') : QLatin1Char('/'));
}
