#pragma once

#include "ui/banner_view.h"

#include <functional>

class QWidget;

// The banner strip's browser as the main window sees it. It lives in a module
// of its own beside the program (kBannerBrowserModule), so that the web
// engine's libraries are mapped only when the strip is first shown, not at
// every start. The object is the strip's widget: its parent owns it.
class IBannerBrowser : public IBannerView {
public:
    // The strip's place on screen.
    virtual QWidget *Widget() = 0;
    // Shows the blank page; its load completes like any other page.
    virtual void ShowBlank() = 0;
    // Told when a page has finished loading (the document-complete event).
    virtual void SetDocumentComplete(std::function<void(bool ok)> done) = 0;

protected:
    ~IBannerBrowser() override = default;
};

// The module's file name and its one entry point. The program passes the
// interface version it was built with; a module of another version returns
// null rather than guess at the layout.
inline constexpr char kBannerBrowserModule[] = "libquillon_banner_browser.so";
inline constexpr char kBannerBrowserFactory[] = "QuillonCreateBannerBrowser";
inline constexpr int kBannerBrowserInterface = 1;
using BannerBrowserFactory = IBannerBrowser *(*)(int interfaceVersion, QWidget *parent);
