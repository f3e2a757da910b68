#include "connection/md5_file.h"
#include "connection/file_read_ahead.h"
#include "platform/file_descriptor.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Four blocks keep the hash fed; eight or sixteen measured no faster. The
// reader refills them two at a time (FileReadAhead), so it wakes less often.
// Blocks of 128 KiB stay in the processor's cache between the read and the
// hash: with 1 MiB blocks the copies out of the page cache took about a
// third more system time.
constexpr size_t kReadBlock = 128 << 10;
constexpr size_t kBlocksAhead = 4;

} // namespace

// A serial read-then-hash loop spends about a tenth of its time in read();
// reading ahead on a second thread hides that time.
QString Md5HexOfFile(const QString &path)
{
    const platform::FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    return fd.get() < 0 ? QString() : Md5HexOfOpenFile(fd.get());
}

QString Md5HexOfOpenFile(int fd)
{
    Md5Stream md5;
    FileReadAhead reader(fd, kReadBlock, kBlocksAhead);
    for (;;) {
        const auto block = reader.Next();
        if (!block)
            return {};
        if (block->empty())
            return md5.Hex();
        if (!md5.Add(block->data(), block->size()))
            return {};
    }
}

TCheckMd5Thread::~TCheckMd5Thread()
{
    WaitFor();
}

void TCheckMd5Thread::Resume()
{
    if (thread_.joinable() || Finished())
        return;
    thread_ = std::thread([this] { Execute(); });
}

void TCheckMd5Thread::WaitFor()
{
    if (thread_.joinable())
        thread_.join();
}

void TCheckMd5Thread::Execute()
{
    result_ = Md5HexOfFile(fileName_);
    finished_.store(true, std::memory_order_release);
}
