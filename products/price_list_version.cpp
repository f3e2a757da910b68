/*
 * Works out a price-list version only from which fixed database files a folder holds. The first
 * matching set wins, in this order: cennik with kolory (4.8 or 4.5), then cennik with cennik_m
 * (4.0), then the dBase list. The chosen text is turned into a version, and ParentFolder lets the
 * 4.8 case look one level up.
 */
#include "products/price_list_version.h"

#include "products/product_file.h"

namespace {

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The folder one level up, ending with its separator: "/a/b/" gives "/a/",
// a folder right below the root gives the root.
QString ParentFolder(const QString &folder)
{
    QString path = folder;
    // Trailing separators are dropped first, so "/a/b/" and "/a/b" both give "/a/".
    while (!path.isEmpty() && IsSeparator(path.back()))
        path.chop(1);
    qsizetype at = path.size();
    while (at > 0 && !IsSeparator(path[at - 1]))
        --at;
    return path.left(at);
}

} // namespace

TFileVersion GetPriceListVersion(const QString &folder)
{
    using products::FileExists;
    const bool cennik = FileExists(folder, QStringLiteral("cennik.mdb"));
    const bool kolory = FileExists(folder, QStringLiteral("kolory.mdb"));
    const bool cennikM = FileExists(folder, QStringLiteral("cennik_m.mdb"));
    const bool cennikDbf = FileExists(folder, QStringLiteral("cennik.dbf"));
    QByteArray text;
    // Order matters: cennik with kolory wins even when cennik_m or cennik.dbf also exist, and
    // cennik_m counts only together with cennik or the dBase list.
    if (cennik && kolory)
        text = FileExists(ParentFolder(folder), QStringLiteral("pellux.dll")) ? "4.8" : "4.5";
    else if (cennik && cennikM)
        text = "4.0";
    else if (cennikDbf)
        text = cennikM ? "LT" : "3.x";
    return VersionFromText(text);
}
