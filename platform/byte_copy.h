#pragma once

#include <cstdint>
#include <functional>

// The one loop that copies a file's bytes from one open file to another.
namespace platform {

enum class ByteCopyEnd { Done, Stopped, ReadFailed, WriteFailed };

// The bytes of the open file `from`, from its start (read at offsets, so its
// own offset stays), written to `to` at its offset, `block` bytes at a time.
// `afterBlock` (when given) runs after each block written with the block's
// number and the bytes copied so far; false from it stops the copy. A
// failure leaves errno saying why.
ByteCopyEnd CopyBytes(int from, int to, int64_t block,
                      const std::function<bool(int block, int64_t done)> &afterBlock = {});

} // namespace platform
