#include "ui/webview/banner_page_view.h"

#include <QDesktopServices>
#include <QWebEngineSettings>

namespace {

// A page the strip opens as a new window: its first navigation is the
// address the banner points at, which goes outside, and then it goes away.
class TClickCatcher : public QWebEnginePage {
public:
    explicit TClickCatcher(TBannerPageView *view) : QWebEnginePage(view), view_(view) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        view_->OpenClicked(url);
        deleteLater();
        return false;
    }

private:
    TBannerPageView *view_;
};

} // namespace

TBannerPageView::TBannerPageView(QWidget *parent)
    : QWebEngineView(parent)
    , OpenExternal([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    setPage(new TBannerPage(this));
    QWebEngineSettings *settings = page()->settings();
    // The page comes from memory with a file base (the pictures); its style
    // sheet lies on the update server.
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    settings->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setFixedSize(kWidth, kHeight);
    connect(this, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (OnDocumentComplete)
            OnDocumentComplete(ok);
    });
}

void TBannerPageView::LoadPage(const QString &html, const QUrl &base)
{
    setHtml(html, base);
}

void TBannerPageView::ShowBlank()
{
    setUrl(QUrl(QStringLiteral("about:blank")));
}

bool TBannerPageView::IsOpenableUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QStringLiteral("http") || scheme == QStringLiteral("https"));
}

void TBannerPageView::OpenClicked(const QUrl &url)
{
    if (IsOpenableUrl(url) && OpenExternal)
        OpenExternal(url);
}

TBannerPage::TBannerPage(TBannerPageView *view) : QWebEnginePage(view), view_(view) {}

// The strip's own loads (pages from memory, the blank page) pass; a click
// leaves the strip as it is.
bool TBannerPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (type != NavigationTypeLinkClicked || !isMainFrame)
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    view_->OpenClicked(url);
    return false;
}

QWebEnginePage *TBannerPage::createWindow(WebWindowType)
{
    return new TClickCatcher(view_);
}
