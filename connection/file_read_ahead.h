#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

// Reads an open file on a thread of its own into a few blocks, so the thread
// that consumes the bytes (hashing, say) never waits for a read system call.
// The two threads hand the blocks round in file order; at most `blocks` are
// filled ahead of the consumer.
class FileReadAhead {
public:
    // The caller keeps fd open until this object is destroyed.
    FileReadAhead(int fd, size_t blockSize, size_t blocks);
    ~FileReadAhead();
    FileReadAhead(const FileReadAhead &) = delete;
    FileReadAhead &operator=(const FileReadAhead &) = delete;

    // The next bytes of the file, valid until the following call; an empty
    // span at the end of the file; nothing after a read error or a Stop.
    std::optional<std::span<const unsigned char>> Next();
    // Releases both threads; Next returns nothing from then on. May be called
    // from any thread.
    void Stop();

private:
    struct Block {
        std::unique_ptr<unsigned char[]> bytes; // not cleared: read() fills it
        size_t size = 0;
    };
    enum class End { None, EndOfFile, ReadError };

    void ReadAll();
    bool WaitForRoom();
    End ReadBlock(Block &block);
    // Blocks neither filled nor lent out; call with mutex_ held.
    size_t Free() const { return blocks_.size() - size_t(written_ - returned_); }
    // A full reader sleeps until this many blocks are free, so it wakes once
    // for several blocks rather than once for each.
    size_t Refill() const { return std::max<size_t>(blocks_.size() / 2, 1); }

    const int fd_;
    const size_t blockSize_;
    std::vector<Block> blocks_;
    std::mutex mutex_;
    std::condition_variable room_;   // the reader waits for a block handed back
    std::condition_variable filled_; // the consumer waits for a filled block
    uint64_t written_ = 0;           // blocks filled so far
    uint64_t taken_ = 0;             // blocks handed to the consumer
    uint64_t returned_ = 0;          // blocks the consumer is done with
    End end_ = End::None;
    bool stop_ = false;
    std::thread reader_;
};
