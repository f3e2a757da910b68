// The module's one entry point (see ui/window/banner_browser.h).
#include "ui/webview/banner_page_view.h"

extern "C" __attribute__((visibility("default"))) IBannerBrowser *QuillonCreateBannerBrowser(int interfaceVersion,
                                                                                             QWidget *parent)
{
    if (interfaceVersion != kBannerBrowserInterface)
        return nullptr;
    return new TBannerPageView(parent);
}
