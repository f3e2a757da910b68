#pragma once

#include <QString>

class IBannerBrowser;
class QWidget;

// Where the program looks for the banner strip's module: beside itself.
QString BannerBrowserModulePath();

// Whether this process may start the browser at all: not as root.
bool CanStartBannerBrowser();

// Loads the module at `modulePath` (once; it stays loaded) and makes the
// strip's browser inside `parent`. Null when it cannot, with the reason in
// `error`.
IBannerBrowser *LoadBannerBrowser(const QString &modulePath, QWidget *parent, QString &error);
