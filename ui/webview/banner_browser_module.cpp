// The module's one entry point (see ui/window/banner_browser.h).
#include "ui/webview/banner_page_view.h"

#include <QOpenGLWidget>

namespace {

// Chromium writes its own notes and errors (a graphics driver it cannot use,
// a missing extension of the display, ...) straight to stderr, from this
// process and from its helpers, none of which is the run's business: only
// its fatal ones are kept. A run whose traces are asked for keeps them all,
// in its trace (the program sends them to a trace file before it loads this
// module). The engine reads its switches when its first view is made;
// switches of the user's own come later and win.
void KeepChromiumQuietUnlessTraced()
{
    if (!qEnvironmentVariableIsEmpty("QUILLON_TRACE"))
        return;
    const QByteArray own = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", own.isEmpty() ? QByteArray("--log-level=3") : "--log-level=3 " + own);
}

} // namespace

extern "C" __attribute__((visibility("default"))) IBannerBrowser *QuillonCreateBannerBrowser(int interfaceVersion,
                                                                                             QWidget *parent)
{
    if (interfaceVersion != kBannerBrowserInterface)
        return nullptr;
    KeepChromiumQuietUnlessTraced();
    if (parent)
        (new QOpenGLWidget(parent))->hide();
    return new TBannerPageView(parent);
}
