/*
 * Copies one open file into another a block at a time, reading at explicit offsets and telling an
 * optional callback after each block written, which may stop the copy.
 */
#include "platform/byte_copy.h"

#include "platform/file_descriptor.h"

#include <QByteArray>

#include <cerrno>

#include <unistd.h>

namespace platform {

ByteCopyEnd CopyBytes(int from, int to, int64_t block, const std::function<bool(int block, int64_t done)> &afterBlock)
{
    QByteArray buffer(qsizetype(block), Qt::Uninitialized);
    int64_t done = 0;
    for (int number = 0;; ++number) {
        const ssize_t n = ::pread(from, buffer.data(), size_t(block), off_t(done));
        if (n < 0 && errno == EINTR) {
            // An interrupted read is retried with the same block number, so numbers count only the
            // blocks written: 0, 1, 2 and so on.
            --number;
            continue;
        }
        if (n < 0)
            return ByteCopyEnd::ReadFailed;
        if (n == 0)
            return ByteCopyEnd::Done;
        if (!WriteWhole(to, buffer.constData(), n))
            return ByteCopyEnd::WriteFailed;
        done += n;
        if (afterBlock && !afterBlock(number, done))
            return ByteCopyEnd::Stopped;
    }
}

} // namespace platform
