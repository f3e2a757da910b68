#include "ui/window/banner_browser_loader.h"

#include "ui/window/banner_browser.h"

#include <QCoreApplication>
#include <QLibrary>

#include <unistd.h>

QString BannerBrowserModulePath()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(kBannerBrowserModule);
}

// Chromium's sandbox is what keeps the pictures and the style sheet the
// servers send away from the rest of the machine, and Chromium refuses to run
// it as root (its zygote ends the process). Without the sandbox a flaw in one
// of its decoders would run code as root, and the strip is only decoration:
// as root the strip keeps its plain panel instead.
bool CanStartBannerBrowser()
{
    return ::geteuid() != 0;
}

IBannerBrowser *LoadBannerBrowser(const QString &modulePath, QWidget *parent, QString &error)
{
    // Never unloaded: the widgets it makes live as long as the window.
    QLibrary module(modulePath);
    const auto factory = reinterpret_cast<BannerBrowserFactory>(module.resolve(kBannerBrowserFactory));
    if (!factory) {
        error = module.errorString();
        return nullptr;
    }
    IBannerBrowser *browser = factory(kBannerBrowserInterface, parent);
    if (!browser)
        error = QStringLiteral("%1 is of another version than the program").arg(modulePath);
    return browser;
}
