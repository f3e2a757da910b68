/*
 * Copies the bytes handed to Add into 1 MiB blocks and queues each full one for a worker thread,
 * which passes them to `take` in order and returns each emptied block to the spare list for reuse.
 * Add waits only when no spare block exists and four have already been made. Finish queues the
 * partial last block, sets ended_ and joins. Abandon also sets failed_, so Run returns without
 * taking what is queued. mutex_ guards the queue, the spares, the count and both flags, and
 * changed_ wakes either side.
 */
#include "connection/block_worker.h"

#include <algorithm>
#include <cstring>

namespace {

// A few blocks let the transfer run ahead of the work without holding much.
constexpr size_t kBlockSize = 1 << 20;
// Add makes a new block only while fewer than this many exist and otherwise reuses a spare, so no
// more than 4 MiB of blocks are ever allocated.
constexpr size_t kMaxBlocks = 4;

} // namespace

TBlockWorker::TBlockWorker(std::function<bool(const char *, size_t)> take)
    : take_(std::move(take)), thread_([this] { Run(); })
{
}

TBlockWorker::~TBlockWorker()
{
    Abandon();
}

bool TBlockWorker::Add(const char *data, size_t size)
{
    while (size > 0) {
        if (!filling_.bytes) {
            std::unique_lock lock(mutex_);
            // Wakes for a spare block, for room to make one, or for the worker's failure.
            changed_.wait(lock, [this] { return !spare_.empty() || blocksOut_ < kMaxBlocks || failed_; });
            if (failed_)
                return false;
            if (!spare_.empty()) {
                filling_ = std::move(spare_.back());
                spare_.pop_back();
            } else {
                filling_.bytes = std::make_unique<char[]>(kBlockSize);
                ++blocksOut_;
            }
            filling_.size = 0;
        }
        const size_t part = std::min(size, kBlockSize - filling_.size);
        std::memcpy(filling_.bytes.get() + filling_.size, data, part);
        filling_.size += part;
        data += part;
        size -= part;
        if (filling_.size == kBlockSize)
            Hand(filling_);
    }
    return true;
}

// Leaves `block` empty, to be refilled from the spare ones.
void TBlockWorker::Hand(Block &block)
{
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(block));
    }
    block = {};
    changed_.notify_all();
}

bool TBlockWorker::Finish()
{
    // After an earlier Finish or Abandon the thread is already joined, so this returns false.
    if (!thread_.joinable())
        return false;
    // A partial block is queued with its real size, which Run passes to `take`.
    if (filling_.size > 0)
        Hand(filling_);
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }
    changed_.notify_all();
    thread_.join();
    return !failed_;
}

void TBlockWorker::Abandon()
{
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
        failed_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void TBlockWorker::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || ended_; });
        // Only Abandon or a failed `take` sets failed_, and the queued blocks are then dropped
        // untaken.
        if (failed_)
            return;
        if (queue_.empty())
            return; // ended, everything taken
        Block block = std::move(queue_.front());
        queue_.pop_front();
        // The lock is released during `take`, so Add can keep filling and queueing meanwhile.
        lock.unlock();
        const bool taken = take_(block.bytes.get(), block.size);
        lock.lock();
        block.size = 0;
        spare_.push_back(std::move(block));
        // Add sees this flag on its next wait and returns false.
        failed_ = failed_ || !taken;
        changed_.notify_all();
    }
}
