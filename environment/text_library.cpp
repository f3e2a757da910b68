#include "environment/text_library.h"

#include "platform/confined_folder.h"
#include "platform/confined_save_file.h"
#include "platform/debug_trace.h"
#include "platform/file_descriptor.h"
#include "platform/lazy_library.h"
#include "platform/regular_file.h"
#include "platform/safe_path.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <dlfcn.h>

namespace {

// More than any text library of ours: a file this big is not read whole.
constexpr qint64 kMaxLibraryBytes = qint64(256) << 20;

// `source` copied to `target` as a new file of this user's that no one else
// may write, renamed into place: a file found there before, perhaps put
// there by someone who can write the folder, is replaced, never written
// through or reused. The open copy, or none when anything fails. Its
// folder's components are reached from `base` without leaving it.
platform::FileDescriptor FreshCopy(const QString &base, const QString &source, const QString &target)
{
    const platform::RegularFile library = platform::ReadRegularFile(source, kMaxLibraryBytes);
    if (library.status != platform::FileRead::Read || !library.whole)
        return platform::FileDescriptor(-1);
    const platform::ConfinedFolder folder(base);
    QString part;
    platform::FileDescriptor copy = folder.CreateBeside(target, platform::ConfinedSaveFile::TemporaryName, part);
    if (copy.get() < 0)
        return copy;
    // Readable by all as the delivered file is; written by us alone.
    if (::fchmod(copy.get(), 0644) == 0
        && platform::WriteWhole(copy.get(), library.bytes.constData(), library.bytes.size())
        && folder.Rename(part, target, true))
        return copy;
    folder.Remove(part);
    return platform::FileDescriptor(-1);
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
    // Only the copy this run wrote is loaded, through its own descriptor:
    // whatever stands at its name now, or stood there when the copy failed,
    // is never loaded. Without a copy the delivered file serves.
    const QString base = platform::IsInside(QFileInfo(source).absolutePath(), copy) ? QFileInfo(source).absolutePath()
                                                                                   : QFileInfo(copy).absolutePath();
    const platform::FileDescriptor written(FreshCopy(base, source, copy));
    if (written.get() >= 0)
        handle_ = dlopen(QByteArray("/proc/self/fd/" + QByteArray::number(written.get())).constData(), RTLD_NOW | RTLD_LOCAL);
    else
        DebugTrace("text_library", __LINE__, QStringLiteral("cannot copy ") + source);
    if (!handle_)
        handle_ = dlopen(QFile::encodeName(source).constData(), RTLD_NOW | RTLD_LOCAL);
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
