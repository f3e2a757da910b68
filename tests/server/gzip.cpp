/*
 * Wraps zlib's deflate and inflate with a gzip header, feeding input in pieces of at most 1 MiB
 * and taking output through a 64 KiB buffer. Gzip throws std::runtime_error when zlib cannot
 * start. Gunzip reports each failure as nullopt and frees the zlib state on every exit.
 */
#include "tests/server/gzip.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace testserver {

namespace {

// zlib counts in uInt; feed it in pieces so inputs above 4 GiB stay correct.
constexpr std::size_t kPiece = std::size_t{1} << 20;
// 15 is zlib's largest window; adding 16 makes zlib write and expect a gzip header and trailer
// instead of a zlib one.
constexpr int kGzipWindow = 15 + 16;

} // namespace

std::string Gzip(std::string_view plain)
{
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    std::string packed;
    std::array<unsigned char, 64 * 1024> out{};
    std::size_t done = 0;
    int status = Z_OK;
    // Only the last piece is deflated with Z_FINISH, and only that yields Z_STREAM_END; an empty
    // input is one pass with a zero piece that writes just header and trailer.
    while (status != Z_STREAM_END) {
        const std::size_t piece = std::min(kPiece, plain.size() - done);
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data() + done));
        stream.avail_in = static_cast<uInt>(piece);
        const int flush = done + piece == plain.size() ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            status = deflate(&stream, flush);
            packed.append(reinterpret_cast<const char *>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
        done += piece - stream.avail_in;
    }
    deflateEnd(&stream);
    return packed;
}

std::optional<std::string> Gunzip(std::string_view packed, std::size_t limit)
{
    z_stream stream{};
    if (inflateInit2(&stream, kGzipWindow) != Z_OK)
        return std::nullopt;
    std::string plain;
    std::array<unsigned char, 64 * 1024> out{};
    std::size_t done = 0;
    int status = Z_OK;
    // The loop ends at the first member's end, and any bytes after it are ignored.
    while (status != Z_STREAM_END) {
        const std::size_t piece = std::min(kPiece, packed.size() - done);
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.data() + done));
        stream.avail_in = static_cast<uInt>(piece);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        status = inflate(&stream, Z_NO_FLUSH);
        const std::size_t produced = out.size() - stream.avail_out;
        // No input left and no progress possible means the stream ended before its trailer.
        const bool stuck = status == Z_BUF_ERROR && piece == 0;
        if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) || stuck
            || plain.size() + produced > limit) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        plain.append(reinterpret_cast<const char *>(out.data()), produced);
        done += piece - stream.avail_in;
    }
    inflateEnd(&stream);
    return plain;
}

} // namespace testserver
