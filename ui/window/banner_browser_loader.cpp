#include "ui/window/banner_browser_loader.h"

#include "ui/window/banner_browser.h"

#include "platform/debug_trace.h"

#include <QGuiApplication>
#include <QLibrary>
#include <QOpenGLContext>
#include <QSurfaceFormat>

#include <unistd.h>

QT_BEGIN_NAMESPACE
// Qt's context that every other shares with; the application makes it at its
// start only when told to before it exists (Qt::AA_ShareOpenGLContexts).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);
QT_END_NAMESPACE

namespace {

// The web engine draws through contexts shared with the application's and
// ends the process when there is none. The application's start would make
// one (loading the display's OpenGL driver) at every start; the strip needs
// it only once its module is loaded, so it is made here, as the application
// would have made it. It stays until the process ends, as the application's
// own does. False where the display gives no OpenGL: the browser could show
// nothing there.
bool ProvideSharedGraphicsContext()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    if (const QOpenGLContext *shared = QOpenGLContext::globalShareContext())
        return shared->isValid();
    auto *context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    if (!context->create()) {
        delete context;
        return false;
    }
    qt_gl_set_global_share_context(context);
    return true;
}

} // namespace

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
    const bool drawable = ProvideSharedGraphicsContext();
    // The engine writes its own lines straight to stderr; a run that keeps a
    // trace file keeps them there (without one the module keeps the engine
    // quiet).
    platform::SendOthersStderrToTrace();
    // Never unloaded: the widgets it makes live as long as the window.
    QLibrary module(modulePath);
    const auto factory = reinterpret_cast<BannerBrowserFactory>(module.resolve(kBannerBrowserFactory));
    if (!factory) {
        error = module.errorString();
        return nullptr;
    }
    if (!drawable) {
        error = QStringLiteral("the display gives no OpenGL context");
        return nullptr;
    }
    IBannerBrowser *browser = factory(kBannerBrowserInterface, parent);
    if (!browser)
        error = QStringLiteral("%1 is of another version than the program").arg(modulePath);
    return browser;
}
