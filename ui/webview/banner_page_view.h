#pragma once

#include "ui/window/banner_browser.h"

#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

// The main window's banner strip: the pages of the banner manager, shown
// from memory with their pictures from the cache folder. A click on a banner
// opens its address in the user's browser, never in the strip. The program
// makes it through the module's entry point (banner_browser_module.cpp).
class TBannerPageView : public QWebEngineView, public IBannerBrowser {
public:
    static constexpr int kWidth = 816;
    static constexpr int kHeight = 100;

    explicit TBannerPageView(QWidget *parent = nullptr);

    void LoadPage(const QString &html, const QUrl &base) override;
    QWidget *Widget() override { return this; }
    void ShowBlank() override;
    void SetDocumentComplete(std::function<void(bool ok)> done) override { OnDocumentComplete = std::move(done); }

    // Told when a page has finished loading (the document-complete event).
    std::function<void(bool ok)> OnDocumentComplete;
    // Opens an http or https address outside; by default the desktop's browser.
    std::function<void(const QUrl &)> OpenExternal;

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
