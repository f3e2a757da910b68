#include "platform/lazy_library.h"

#include <dlfcn.h>

namespace platform {

// The library stays open for the life of the process: its functions may be
// called until the very end, and libraries of this kind keep global state.
// Every symbol is bound at the load: a function missing from the library or
// from one of the libraries it brings fails the load here, with the loader's
// reason, instead of ending the process at its first call.
bool LazyLibrary::Open()
{
    handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        error_ = TakeLoaderError();
    return handle_ != nullptr;
}

void *LazyLibrary::Symbol(const char *name)
{
    void *symbol = ::dlsym(handle_, name);
    if (!symbol) {
        TakeLoaderError();
        if (error_.isEmpty())
            error_ = QStringLiteral("%1 has no %2").arg(QString::fromLatin1(soname_), QString::fromLatin1(name));
    }
    return symbol;
}

QString TakeLoaderError()
{
    const char *text = ::dlerror();
    const QString message = text ? QString::fromLocal8Bit(text) : QString();
    ::dlerror();
    return message;
}

} // namespace platform
