/*
 * Computes MD5 in pieces: Md5Stream gathers input into 64-byte blocks and hands every whole block
 * to a compression function. Each piece is used at once or copied, so the caller's buffer is not
 * kept. One inlined body, Compress, is built twice, once plainly and once for BMI1. Compressor
 * picks one of the two once per process. Hex pads the held tail with the total length, compresses
 * it and writes the state out as the digest, which ends the stream.
 */
#include "connection/md5_stream.h"

#include <QByteArray>

#include <algorithm>
#include <bit>
#include <cstring>

// MD5 as RFC 1321 defines it. Written for the instructions it takes: OpenSSL's
// (and its library's loading and set-up in every process that hashes) came
// to about 7 % more than md5sum on a large file.
namespace {

// Reads the 32-bit little-endian word `index` of a block; memcpy allows any alignment. Bytes 01 02
// 03 04 give 0x04030201 on every host, since big-endian hosts swap.
inline uint32_t Word(const unsigned char *block, int index)
{
    uint32_t word;
    std::memcpy(&word, block + 4 * index, 4);
    if constexpr (std::endian::native == std::endian::big)
        word = __builtin_bswap32(word);
    return word;
}

// Each step adds the round's function of the other three words to `a`. The
// function is written so that the part that waits for the word just made
// comes last, and the rest is ready before it:
//   F(b, c, d) = d ^ (b & (c ^ d))
//   G(b, c, d) = (c & ~d) + (b & d)     (the two parts have no bit in common)
//   H(b, c, d) = b ^ (c ^ d)
//   I(b, c, d) = c ^ (b | ~d), added as a - (c ^ (~b & d)) - 1
[[gnu::always_inline]] inline void Step(uint32_t &a, uint32_t b, uint32_t f, uint32_t x, uint32_t t, int s)
{
    a = std::rotl(a + x + t + f, s) + b;
}

[[gnu::always_inline]] inline void StepF(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s)
{
    Step(a, b, d ^ (b & (c ^ d)), x, t, s);
}

[[gnu::always_inline]] inline void StepG(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s)
{
    Step(a, b, (c & ~d) + (b & d), x, t, s);
}

[[gnu::always_inline]] inline void StepH(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s)
{
    Step(a, b, b ^ (c ^ d), x, t, s);
}

[[gnu::always_inline]] inline void StepI(uint32_t &a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t t, int s)
{
    // c ^ (b | ~d) equals ~(c ^ (~b & d)), and ~y is -y - 1. So the function is subtracted and the
    // -1 is folded into the constant, which is known when this is inlined. That leaves ~b & d, the
    // shape BMI1's and-not takes.
    a = std::rotl(a + x + (t - 1) - (c ^ (~b & d)), s) + b;
}

[[gnu::always_inline]] inline void Compress(uint32_t state[4], const unsigned char *p, size_t count)
{
    // The state stays in locals across all blocks and is stored once at the end; a count of zero
    // leaves it unchanged.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; count > 0; --count, p += 64) {
        // Kept for the feed-forward after the 64 steps.
        const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;
        // Each step rotates which variable is updated, so no values are moved between the steps.
        StepF(a, b, c, d, Word(p, 0), 0xd76aa478, 7);
        StepF(d, a, b, c, Word(p, 1), 0xe8c7b756, 12);
        StepF(c, d, a, b, Word(p, 2), 0x242070db, 17);
        StepF(b, c, d, a, Word(p, 3), 0xc1bdceee, 22);
        StepF(a, b, c, d, Word(p, 4), 0xf57c0faf, 7);
        StepF(d, a, b, c, Word(p, 5), 0x4787c62a, 12);
        StepF(c, d, a, b, Word(p, 6), 0xa8304613, 17);
        StepF(b, c, d, a, Word(p, 7), 0xfd469501, 22);
        StepF(a, b, c, d, Word(p, 8), 0x698098d8, 7);
        StepF(d, a, b, c, Word(p, 9), 0x8b44f7af, 12);
        StepF(c, d, a, b, Word(p, 10), 0xffff5bb1, 17);
        StepF(b, c, d, a, Word(p, 11), 0x895cd7be, 22);
        StepF(a, b, c, d, Word(p, 12), 0x6b901122, 7);
        StepF(d, a, b, c, Word(p, 13), 0xfd987193, 12);
        StepF(c, d, a, b, Word(p, 14), 0xa679438e, 17);
        StepF(b, c, d, a, Word(p, 15), 0x49b40821, 22);

        // The second round takes the words starting at 1, each index 5 more than the last modulo
        // 16: 1, 6, 11, then 16 mod 16 = 0.
        StepG(a, b, c, d, Word(p, 1), 0xf61e2562, 5);
        StepG(d, a, b, c, Word(p, 6), 0xc040b340, 9);
        StepG(c, d, a, b, Word(p, 11), 0x265e5a51, 14);
        StepG(b, c, d, a, Word(p, 0), 0xe9b6c7aa, 20);
        StepG(a, b, c, d, Word(p, 5), 0xd62f105d, 5);
        StepG(d, a, b, c, Word(p, 10), 0x02441453, 9);
        StepG(c, d, a, b, Word(p, 15), 0xd8a1e681, 14);
        StepG(b, c, d, a, Word(p, 4), 0xe7d3fbc8, 20);
        StepG(a, b, c, d, Word(p, 9), 0x21e1cde6, 5);
        StepG(d, a, b, c, Word(p, 14), 0xc33707d6, 9);
        StepG(c, d, a, b, Word(p, 3), 0xf4d50d87, 14);
        StepG(b, c, d, a, Word(p, 8), 0x455a14ed, 20);
        StepG(a, b, c, d, Word(p, 13), 0xa9e3e905, 5);
        StepG(d, a, b, c, Word(p, 2), 0xfcefa3f8, 9);
        StepG(c, d, a, b, Word(p, 7), 0x676f02d9, 14);
        StepG(b, c, d, a, Word(p, 12), 0x8d2a4c8a, 20);

        // The third round starts at 5 and steps by 3: 5, 8, 11, 14, then 17 mod 16 = 1.
        StepH(a, b, c, d, Word(p, 5), 0xfffa3942, 4);
        StepH(d, a, b, c, Word(p, 8), 0x8771f681, 11);
        StepH(c, d, a, b, Word(p, 11), 0x6d9d6122, 16);
        StepH(b, c, d, a, Word(p, 14), 0xfde5380c, 23);
        StepH(a, b, c, d, Word(p, 1), 0xa4beea44, 4);
        StepH(d, a, b, c, Word(p, 4), 0x4bdecfa9, 11);
        StepH(c, d, a, b, Word(p, 7), 0xf6bb4b60, 16);
        StepH(b, c, d, a, Word(p, 10), 0xbebfbc70, 23);
        StepH(a, b, c, d, Word(p, 13), 0x289b7ec6, 4);
        StepH(d, a, b, c, Word(p, 0), 0xeaa127fa, 11);
        StepH(c, d, a, b, Word(p, 3), 0xd4ef3085, 16);
        StepH(b, c, d, a, Word(p, 6), 0x04881d05, 23);
        StepH(a, b, c, d, Word(p, 9), 0xd9d4d039, 4);
        StepH(d, a, b, c, Word(p, 12), 0xe6db99e5, 11);
        StepH(c, d, a, b, Word(p, 15), 0x1fa27cf8, 16);
        StepH(b, c, d, a, Word(p, 2), 0xc4ac5665, 23);

        // The fourth round starts at 0 and steps by 7: 0, 7, 14, then 21 mod 16 = 5.
        StepI(a, b, c, d, Word(p, 0), 0xf4292244, 6);
        StepI(d, a, b, c, Word(p, 7), 0x432aff97, 10);
        StepI(c, d, a, b, Word(p, 14), 0xab9423a7, 15);
        StepI(b, c, d, a, Word(p, 5), 0xfc93a039, 21);
        StepI(a, b, c, d, Word(p, 12), 0x655b59c3, 6);
        StepI(d, a, b, c, Word(p, 3), 0x8f0ccc92, 10);
        StepI(c, d, a, b, Word(p, 10), 0xffeff47d, 15);
        StepI(b, c, d, a, Word(p, 1), 0x85845dd1, 21);
        StepI(a, b, c, d, Word(p, 8), 0x6fa87e4f, 6);
        StepI(d, a, b, c, Word(p, 15), 0xfe2ce6e0, 10);
        StepI(c, d, a, b, Word(p, 6), 0xa3014314, 15);
        StepI(b, c, d, a, Word(p, 13), 0x4e0811a1, 21);
        StepI(a, b, c, d, Word(p, 4), 0xf7537e82, 6);
        StepI(d, a, b, c, Word(p, 11), 0xbd3af235, 10);
        StepI(c, d, a, b, Word(p, 2), 0x2ad7d2bb, 15);
        StepI(b, c, d, a, Word(p, 9), 0xeb86d391, 21);

        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

using CompressFunction = void (*)(uint32_t state[4], const unsigned char *blocks, size_t count);

CompressFunction Compressor()
{
    // A function-local static is set up once, even with several threads, so the processor is asked
    // only on the first compression.
    static const CompressFunction chosen = md5::ProcessorHasAndNot() ? md5::CompressAndNot : md5::CompressPortable;
    return chosen;
}

} // namespace

namespace md5 {

void CompressPortable(uint32_t state[4], const unsigned char *blocks, size_t count)
{
    Compress(state, blocks, count);
}

#if defined(__x86_64__) || defined(__i386__)
// The target attribute lets the compiler use and-not in the Compress body inlined here, while the
// rest of the program keeps to the base instruction set.
[[gnu::target("bmi")]] void CompressAndNot(uint32_t state[4], const unsigned char *blocks, size_t count)
{
    Compress(state, blocks, count);
}

bool ProcessorHasAndNot()
{
    return __builtin_cpu_supports("bmi");
}
#else
void CompressAndNot(uint32_t state[4], const unsigned char *blocks, size_t count)
{
    Compress(state, blocks, count);
}

bool ProcessorHasAndNot()
{
    return false;
}
#endif

} // namespace md5

// MD5's initial state words as the standard defines them.
Md5Stream::Md5Stream() : state_ {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

bool Md5Stream::Add(const void *data, size_t size)
{
    if (ended_)
        return false;
    const auto *bytes = static_cast<const unsigned char *>(data);
    // Counts every byte added, the buffered ones too. The padding needs it in bits, which wrap
    // modulo 2^64 as MD5 allows.
    length_ += size;
    // A part block is topped up first. For example, with 60 bytes held, an Add of 10 takes 4,
    // compresses the full block, and keeps the other 6 as the new part block.
    if (pendingSize_ > 0) {
        const size_t taken = std::min(size, sizeof pending_ - pendingSize_);
        std::memcpy(pending_ + pendingSize_, bytes, taken);
        pendingSize_ += taken;
        bytes += taken;
        size -= taken;
        if (pendingSize_ < sizeof pending_)
            return true;
        Compressor()(state_, pending_, 1);
        pendingSize_ = 0;
    }
    const size_t whole = size / 64;
    Compressor()(state_, bytes, whole);
    pendingSize_ = size - whole * 64;
    if (pendingSize_ > 0)
        std::memcpy(pending_, bytes + whole * 64, pendingSize_);
    return true;
}

QString Md5Stream::Hex()
{
    if (ended_)
        return {};
    ended_ = true;
    // The padding: a one bit, zeros up to 8 bytes short of a block's end,
    // and the length in bits, least significant byte first.
    unsigned char tail[128] = {};
    std::memcpy(tail, pending_, pendingSize_);
    tail[pendingSize_] = 0x80;
    // Below 56 held bytes, the 0x80 and the 8 length bytes fit in one block: 55 puts 0x80 at 55
    // and the length at 56 to 63. From 56 they need a second block.
    const size_t tailSize = pendingSize_ < 56 ? 64 : 128;
    const uint64_t bits = length_ * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));
    Compressor()(state_, tail, tailSize / 64);
    char digest[16];
    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<char>(state_[i / 4] >> (8 * (i % 4)));
    // toHex gives lower-case digits, upper-cased here to match the server's form.
    return QString::fromLatin1(QByteArray(digest, sizeof digest).toHex().toUpper());
}
