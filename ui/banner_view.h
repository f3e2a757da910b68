#pragma once

#include <QString>
#include <QUrl>

// Where the banner pages are shown: the main window's browser strip, or a
// recording stand-in in tests. The view tells the manager when a page has
// finished loading (TAdvertManager::DocumentComplete).
class IBannerView {
public:
    virtual ~IBannerView() = default;
    // Shows the page. Relative references resolve against `base`, the cache
    // folder the pictures are in.
    virtual void LoadPage(const QString &html, const QUrl &base) = 0;
};
