/*
 * Builds replies. Text keeps the PHP default type, while Binary and Error set their own. File only
 * checks that the path is a regular file whose size can be read, and leaves opening it to the
 * sender, which turns a failed open into a 500.
 */
#include "tests/server/reply.h"

#include <system_error>

namespace testserver {

Reply Reply::Text(std::string body, int status)
{
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

Reply Reply::Binary(std::string body)
{
    Reply reply;
    reply.content_type = "application/octet-stream";
    reply.body = std::move(body);
    return reply;
}

Reply Reply::Error(int status, std::string text)
{
    // Example: Error(404) sends "Error 404" as text/plain.
    if (text.empty())
        text = "Error " + std::to_string(status);
    Reply reply = Text(std::move(text), status);
    reply.content_type = "text/plain";
    return reply;
}

std::optional<Reply> Reply::File(const std::filesystem::path &path, std::string content_type)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error)
        return std::nullopt;
    Reply reply;
    reply.content_type = std::move(content_type);
    reply.file = FileSlice{path, 0, size};
    return reply;
}

} // namespace testserver
