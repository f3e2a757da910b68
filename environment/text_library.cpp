#include "environment/text_library.h"

#include "platform/debug_trace.h"
#include "platform/lazy_library.h"

#include <QFile>

#include <cstdio>

#include <dlfcn.h>

namespace {

bool CopyOver(const QString &source, const QString &target)
{
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(source, part))
        return false;
    if (std::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(part);
        return false;
    }
    return true;
}

template <typename Function>
Function Symbol(void *handle, const char *name)
{
    return reinterpret_cast<Function>(dlsym(handle, name));
}

} // namespace

TTextLibrary::~TTextLibrary()
{
    if (handle_)
        dlclose(handle_);
}

bool TTextLibrary::Load(const QString &source, const QString &copy)
{
    if (!CopyOver(source, copy))
        DebugTrace("text_library", __LINE__, QStringLiteral("cannot copy ") + source);
    handle_ = dlopen(QFile::encodeName(copy).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        DebugTrace("text_library", __LINE__, QStringLiteral("cannot load ") + platform::TakeLoaderError());
        return false;
    }
    OpenDB = Symbol<TOpenDB>(handle_, "_OpenDB");
    GetTextLength = Symbol<TGetTextLength>(handle_, "_GetTextLength");
    GetText = Symbol<TGetText>(handle_, "_GetText");
    CloseDB = Symbol<TCloseDB>(handle_, "_CloseDB");
    return true;
}
