#include "connection/file_read_ahead.h"

#include <cerrno>
#include <unistd.h>

FileReadAhead::FileReadAhead(int fd, size_t blockSize, size_t blocks)
    : fd_(fd), blockSize_(std::max<size_t>(blockSize, 1)), blocks_(std::max<size_t>(blocks, 1))
{
    for (Block &block : blocks_)
        block.bytes = std::make_unique_for_overwrite<unsigned char[]>(blockSize_);
    reader_ = std::thread([this] { ReadAll(); });
}

FileReadAhead::~FileReadAhead()
{
    Stop();
    reader_.join();
}

void FileReadAhead::Stop()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    room_.notify_all();
    filled_.notify_all();
}

std::optional<std::span<const unsigned char>> FileReadAhead::Next()
{
    std::unique_lock lock(mutex_);
    if (returned_ != taken_) {
        returned_ = taken_;
        if (Free() >= Refill())
            room_.notify_one();
    }
    filled_.wait(lock, [this] { return stop_ || taken_ < written_ || end_ != End::None; });
    if (stop_)
        return std::nullopt;
    // Blocks read before an error or the end still count.
    if (taken_ < written_) {
        const Block &block = blocks_[taken_++ % blocks_.size()];
        return std::span<const unsigned char>(block.bytes.get(), block.size);
    }
    if (end_ == End::EndOfFile)
        return std::span<const unsigned char>();
    return std::nullopt;
}

void FileReadAhead::ReadAll()
{
    End end = End::None;
    while (end == End::None && WaitForRoom()) {
        // The block at written_ is neither filled nor lent out, so it is the
        // reader's alone until written_ moves past it.
        Block &block = blocks_[written_ % blocks_.size()];
        end = ReadBlock(block);
        std::lock_guard lock(mutex_);
        if (end == End::None)
            ++written_;
        else
            end_ = end;
        filled_.notify_one();
    }
}

bool FileReadAhead::WaitForRoom()
{
    std::unique_lock lock(mutex_);
    if (Free() == 0)
        room_.wait(lock, [this] { return stop_ || Free() >= Refill(); });
    return !stop_;
}

FileReadAhead::End FileReadAhead::ReadBlock(Block &block)
{
    for (;;) {
        const ssize_t n = ::read(fd_, block.bytes.get(), blockSize_);
        if (n > 0) {
            block.size = size_t(n);
            return End::None;
        }
        if (n == 0)
            return End::EndOfFile;
        // A signal that arrives during the read is no fault of the file.
        if (errno != EINTR)
            return End::ReadError;
    }
}
