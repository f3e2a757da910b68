#pragma once

#include "ui/banner_view.h"

#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

// The main window's banner strip: the pages of the banner manager, shown
// from memory with their pictures from the cache folder. A click on a banner
// opens its address in the user's browser, never in the strip.
class TBannerPageView : public QWebEngineView, public IBannerView {
public:
    static constexpr int kWidth = 816;
    static constexpr int kHeight = 100;

    explicit TBannerPageView(QWidget *parent = nullptr);

    void LoadPage(const QString &html, const QUrl &base) override;

    // Told when a page has finished loading (the document-complete event).
    std::function<void(bool ok)> OnDocumentComplete;
    // Opens an http or https address outside; by default the desktop's browser.
    std::function<void(const QUrl &)> OpenExternal;

    // Whether this process may start the browser at all: not as root.
    static bool CanStart();
    // True for the addresses a click may open.
    static bool IsOpenableUrl(const QUrl &url);
    void OpenClicked(const QUrl &url);
};

// Pages of the strip navigate nowhere themselves: clicked links and new
// windows go to the view's OpenClicked.
class TBannerPage : public QWebEnginePage {
public:
    explicit TBannerPage(TBannerPageView *view);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    TBannerPageView *view_;
};
