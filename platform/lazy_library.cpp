#include "platform/lazy_library.h"

#include <dlfcn.h>

namespace platform {

// The library stays open for the life of the process: its functions may be
// called until the very end, and libraries of this kind keep global state.
// Lazy binding: of the thousands of functions such a library and the ones it
// brings (Kerberos, GMP, RTMP for libcurl) import, a run calls few, and
// binding each at load looks it up through every library the program is
// linked with. Libraries built to bind at load still do, and a function
// missing from the system's libraries is still an error of theirs, not ours.
bool LazyLibrary::Open()
{
    handle_ = ::dlopen(soname_, RTLD_LAZY | RTLD_LOCAL);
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
