#include "platform/lazy_library.h"

#include <dlfcn.h>

namespace platform {

// The library stays open for the life of the process: its functions may be
// called until the very end, and libraries of this kind keep global state.
bool LazyLibrary::Open()
{
    handle_ = ::dlopen(soname_, RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        error_ = QString::fromLocal8Bit(::dlerror());
    return handle_ != nullptr;
}

void *LazyLibrary::Symbol(const char *name)
{
    ::dlerror();
    void *symbol = ::dlsym(handle_, name);
    if (!symbol && error_.isEmpty())
        error_ = QStringLiteral("%1 has no %2").arg(QString::fromLatin1(soname_), QString::fromLatin1(name));
    return symbol;
}

} // namespace platform
