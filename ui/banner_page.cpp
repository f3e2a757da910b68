#include "ui/advert_manager.h"

#include "connection/ruv_dm.h"
#include "environment/url_table.h"
#include "platform/safe_path.h"

#include <QUrl>

namespace {

// The overlay over the strip fades out once the page has loaded.
const QString kFadeScript = QStringLiteral(
    "<script>var op = 100;function doMove(){op-=10;var o=document.getElementById('overlay');"
    "o.style.opacity=op/100;if(op <=0){o.style.display='none';}else setTimeout(doMove,20);}</script>");

QString Escaped(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

// Everything the list or the URL table puts into the page is escaped; the
// pictures are file URLs of the cache folder, each path component encoded.
// A click follows an ordinary link, which the view hands to the user's
// browser.
QString TAdvertManager::BuildPage(const std::vector<const TBanner *> &chosen) const
{
    QString page = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"UTF-8\">"
                                  "<link rel=\"stylesheet\" type=\"text/css\" href=\"");
    page += Escaped(UrlBannersStyle) + QStringLiteral("\"/>") + kFadeScript;
    page += QStringLiteral("</head><body onload=\"doMove()\" leftmargin=\"0\" topmargin=\"0\" marginwidth=\"0\" "
                           "marginheight=\"0\" scroll=\"no\" style=\" border:none; overflow:hidden;\">"
                           "<div id=\"container\" ><div id=\"base\">");
    for (const TBanner *banner : chosen) {
        const QString click = UrlBannerSave + QStringLiteral("?bannIndex=") + QString::number(banner->Id);
        const QString picture = platform::JoinUnder(RuvDM->CacheFolder, banner->PicName).value_or(QString());
        page += QStringLiteral("<a href=\"") + Escaped(click) + QStringLiteral("\">");
        page += QStringLiteral("<img src=\"") + Escaped(QUrl::fromLocalFile(picture).toString(QUrl::FullyEncoded));
        page += QStringLiteral("\" alt=\"") + Escaped(banner->PicUrl);
        if (banner->height != 0)
            page += QStringLiteral("\" height=\"") + QString::number(banner->height);
        if (banner->width != 0)
            page += QStringLiteral("\" width=\"") + QString::number(banner->width);
        page += QStringLiteral("\" /></a>");
    }
    page += QStringLiteral("</div><div id=\"overlay\" width=\"815px\" ></div></div></body></html>");
    return page;
}
