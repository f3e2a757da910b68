// What the window sees of the strip (IBannerBrowser), the module's name and entry point, and its
// loading from the program's folder (LoadBannerBrowser, through QLibrary; never unloaded). Before
// the module is loaded the loader makes the application's shared graphics context, which the web
// engine needs and the application makes at its start only when told to beforehand (at the cost of
// loading the display's OpenGL driver at every start); without it the engine's start ends the
// process. The browser is not started as root (CanStartBannerBrowser): Chromium runs its sandbox
// only for other users, and without the sandbox the pictures and style sheet from the servers would
// be decoded by a browser with root's rights.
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
// null rather than guess at the layout. Besides the browser, the entry point
// gives `parent` a hidden OpenGL child: the browser makes its own only once
// its first page loads, and a window made before that would be made anew
// then, leaving the window container that embeds it without it. The module
// maps Qt's OpenGL widgets anyway; the program does not link them, which
// would cost every start their mapping.
inline constexpr char kBannerBrowserModule[] = "libquillon_banner_browser.so";
inline constexpr char kBannerBrowserFactory[] = "QuillonCreateBannerBrowser";
inline constexpr int kBannerBrowserInterface = 2;
using BannerBrowserFactory = IBannerBrowser *(*)(int interfaceVersion, QWidget *parent);
