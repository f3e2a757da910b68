#pragma once

#include <cstdint>

// What follows the bytes a ranged download writes into its partial file, on
// the writer's thread, range by range (connection/range_sink.h).
class TRangeFollower {
public:
    virtual ~TRangeFollower() = default;

    // The partial file was opened, as `fd`, for the next writes; `created`
    // when this very open made the file.
    virtual void Opened(int fd, bool created) = 0;
    // `size` bytes were written at `position`.
    virtual void Wrote(int64_t position, const char *data, int64_t size) = 0;
    // The file is about to be closed after its last write of the moment;
    // -1 when a write failed.
    virtual void Closing(int fd) = 0;
};
