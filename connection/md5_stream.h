#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>

// MD5 of bytes handed over piece by piece: 32 upper-case hexadecimal digits,
// the form the server lists.
class Md5Stream {
public:
    Md5Stream();
    Md5Stream(const Md5Stream &) = delete;
    Md5Stream &operator=(const Md5Stream &) = delete;

    // False once the stream has ended (Hex).
    bool Add(const void *data, size_t size);
    // The digest of everything added; ends the stream, so a second call
    // gives an empty text.
    QString Hex();

private:
    uint32_t state_[4];
    uint64_t length_ = 0;
    unsigned char pending_[64];
    size_t pendingSize_ = 0;
    bool ended_ = false;
};

// MD5's compression of whole 64-byte blocks into the state. Two builds of
// one body: the portable one, and one for processors with BMI1's and-not,
// which takes about a tenth fewer instructions a block. Md5Stream runs the
// second where the processor has it; both are open to the tests.
namespace md5 {
void CompressPortable(uint32_t state[4], const unsigned char *blocks, size_t count);
void CompressAndNot(uint32_t state[4], const unsigned char *blocks, size_t count);
bool ProcessorHasAndNot();
} // namespace md5
