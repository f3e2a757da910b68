#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Bytes handed over in order and taken, in the same order, by a function on
// a thread of its own, so that the one who hands them on (a transfer) does
// not wait for the work (a hash, an unpacking). The bytes are copied into
// blocks of 1 MiB; when four wait, the hand-over waits for the taker.
class TBlockWorker {
public:
    // `take` runs on the worker's thread; false stops the work.
    explicit TBlockWorker(std::function<bool(const char *data, size_t size)> take);
    // Abandons what is left.
    ~TBlockWorker();
    TBlockWorker(const TBlockWorker &) = delete;
    TBlockWorker &operator=(const TBlockWorker &) = delete;

    // False once the work stopped (the taker failed, or it was abandoned).
    bool Add(const char *data, size_t size);
    // Hands on the last bytes and waits for the thread: true when every byte
    // was taken. Once only.
    bool Finish();
    // Ends the work at once; bytes not yet taken are dropped.
    void Abandon();

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t size = 0;
    };

    void Hand(Block &block);
    void Run();

    std::function<bool(const char *, size_t)> take_;
    Block filling_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Block> queue_;  // filled blocks, oldest first
    std::vector<Block> spare_;
    size_t blocksOut_ = 0;     // blocks made so far
    bool ended_ = false;
    bool failed_ = false;
    std::thread thread_;
};
