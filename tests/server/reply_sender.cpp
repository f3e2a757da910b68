/*
 * Turns a Reply into an httplib response. PrepareBody resolves the body to shared bytes or an open
 * file, packing it with gzip when asked, and MakeProvider streams it in chunks of at most 256 KiB.
 * With a ResetPoint, the stream stops after a chosen number of bytes and Cut drops the connection.
 * A body that cannot be read is replaced by a 500 error page.
 */
#include "tests/server/reply_sender.h"

#include "tests/server/connection_control.h"
#include "tests/server/gzip.h"

#include <httplib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>

namespace testserver {

namespace {

constexpr std::size_t kChunk = 256 * 1024;

class OpenFile {
public:
    explicit OpenFile(const std::filesystem::path &path) : fd_(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    bool IsOpen() const { return fd_ >= 0; }
    bool Read(std::uint64_t offset, std::size_t count, std::string &out) const
    {
        out.resize(count);
        std::size_t done = 0;
        while (done < count) {
            // pread reads at an absolute offset without moving a shared file position; a file
            // shorter than the slice ends with got 0, and the read fails.
            const ssize_t got = pread(fd_, out.data() + done, count - done, static_cast<off_t>(offset + done));
            if (got <= 0)
                return false;
            done += static_cast<std::size_t>(got);
        }
        return true;
    }

private:
    int fd_;
};

// The bytes of a body: in memory, or a slice of an open file.
struct BodySource {
    std::shared_ptr<const std::string> bytes;
    std::shared_ptr<const OpenFile> file;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;

    bool Read(std::uint64_t at, std::size_t count, std::string &out) const
    {
        if (bytes) {
            out.assign(*bytes, static_cast<std::size_t>(at), count);
            return true;
        }
        return file->Read(offset + at, count, out);
    }
};

std::optional<std::string> ReadWhole(const FileSlice &slice)
{
    std::ifstream in(slice.path, std::ios::binary);
    std::string data(slice.length, '\0');
    in.seekg(static_cast<std::streamoff>(slice.offset));
    if (!in.read(data.data(), static_cast<std::streamsize>(data.size())))
        return std::nullopt;
    return data;
}

// Resolves the body to bytes or an open file; packs it when asked.
std::optional<BodySource> PrepareBody(Reply &reply)
{
    // Gzip needs the whole body in memory, so a file slice is loaded first.
    if (reply.file && reply.gzip) {
        auto whole = ReadWhole(*reply.file);
        if (!whole)
            return std::nullopt;
        reply.body = std::move(*whole);
        reply.file.reset();
    }
    if (reply.gzip) {
        reply.body = Gzip(reply.body);
        reply.headers.emplace_back("Content-Encoding", "gzip");
    }
    if (!reply.file) {
        const std::uint64_t size = reply.body.size();
        return BodySource{std::make_shared<const std::string>(std::move(reply.body)), nullptr, 0, size};
    }
    auto file = std::make_shared<const OpenFile>(reply.file->path);
    if (!file->IsOpen())
        return std::nullopt;
    return BodySource{nullptr, file, reply.file->offset, reply.file->length};
}

bool Cut(const ResetPoint &reset)
{
    WaitUntilDelivered(reset.socket, std::chrono::seconds(2));
    DropConnection(reset.socket, true);
    return false;
}

httplib::ContentProvider MakeProvider(BodySource source, std::optional<ResetPoint> reset)
{
    // source is captured by value, and its shared_ptrs keep the bytes or the open file alive for
    // as long as httplib holds the provider.
    return [source = std::move(source), reset](std::size_t offset, std::size_t length, httplib::DataSink &sink) {
        // Returning false tells httplib to stop; Cut also returns false, after waiting up to two
        // seconds and dropping the connection.
        const std::uint64_t stop = reset ? *reset->after : source.size;
        if (offset >= stop)
            return reset ? Cut(*reset) : false;
        // The count never crosses stop, so a reset sends exactly `after` bytes before Cut.
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>({length, kChunk, stop - offset}));
        std::string chunk;
        if (!source.Read(offset, count, chunk) || !sink.write(chunk.data(), chunk.size()))
            return false;
        if (reset && offset + count >= stop)
            return Cut(*reset);
        return true;
    };
}

} // namespace

void SendReply(httplib::Response &response, Reply reply, std::optional<ResetPoint> reset)
{
    auto source = PrepareBody(reply);
    if (!source) {
        // The replacement has an in-memory body and no gzip, so its PrepareBody always yields a
        // source; the original headers go with the old reply.
        reply = Reply::Error(500, "Fixture could not be read");
        source = PrepareBody(reply);
    }
    response.status = reply.status;
    for (const auto &[name, value] : reply.headers)
        response.set_header(name, value);
    // An empty body has no byte to stop after, so the connection is cut before any content is set.
    if (reset && source->size == 0) {
        Cut(*reset);
        return;
    }
    if (reset)
        reset->after = std::min<std::uint64_t>(reset->after.value_or(source->size / 2), source->size - 1);
    if (source->size == 0) {
        response.set_content(std::string(), reply.content_type);
        return;
    }
    const std::uint64_t size = source->size;
    response.set_content_provider(static_cast<std::size_t>(size), reply.content_type,
                                  MakeProvider(std::move(*source), reset));
}

} // namespace testserver
