#include "app/font_warm_up.h"

#include "ui/window_font.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QStringList>

#include <dlfcn.h>

namespace {

// Qt's own font configuration library, already in the process with Qt's
// libraries. Linked to the program itself, it would come early in the order
// every symbol of the start is looked up in, and the dynamic linker's work
// grew by more than reading the configuration early saves. Nothing when Qt
// reads fonts without it.
void ReadFontConfiguration()
{
    using Init = int (*)();
    if (const auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit")))
        init();
}

} // namespace

TFontWarmUp::TFontWarmUp() : thread_([this] { Run(); }) {}

TFontWarmUp::~TFontWarmUp()
{
    Release(EState::Abandoned);
    if (thread_.joinable())
        thread_.join();
}

TFontWarmUp::TListing::TListing(TFontWarmUp &warmUp) : warmUp_(warmUp)
{
    {
        std::unique_lock lock(warmUp_.mutex_);
        warmUp_.changed_.wait(lock, [this] { return warmUp_.configurationRead_; });
    }
    warmUp_.Release(EState::ApplicationMade);
}

TFontWarmUp::TListing::~TListing()
{
    warmUp_.thread_.join();
}

void TFontWarmUp::Release(EState state)
{
    {
        const std::lock_guard lock(mutex_);
        if (state_ != EState::Waiting)
            return;
        state_ = state;
    }
    changed_.notify_all();
}

void TFontWarmUp::Run()
{
    // Qt loads the same configuration when it lists the fonts, and finds it
    // loaded by then.
    ReadFontConfiguration();
    {
        std::unique_lock lock(mutex_);
        configurationRead_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return state_ != EState::Waiting; });
        if (state_ != EState::ApplicationMade)
            return;
    }
    QFontDatabase::families();
    // Where the system lacks the family a font asks for, what stands in for
    // it is a search through the font configuration, which Qt keeps for the
    // whole program. The window's family and the application's (the dialogs'
    // text fields) are searched here, before the window's first text needs them.
    QFontInfo(QFont(WindowFontFamily())).family();
    QFontInfo(QGuiApplication::font()).family();
}
