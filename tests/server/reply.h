#pragma once

#include "tests/server/fault.h"
#include "tests/server/recorded_request.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace testserver {

// Part of a file on disk, sent as a body without loading it whole.
struct FileSlice {
    std::filesystem::path path;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// What the server answers to one request.
struct Reply {
    int status = 200;
    // What a PHP script answers with unless it says otherwise.
    std::string content_type = "text/html; charset=UTF-8";
    NameValues headers; // added to the reply as they are
    std::string body;
    std::optional<FileSlice> file; // when set, the body is this slice instead of `body`
    // Pack the body with gzip and say so in "Content-Encoding: gzip".
    bool gzip = false;
    // A handler may ask for its own reply to fail (see Fault).
    std::optional<Fault> fault;

    static Reply Text(std::string body, int status = 200);
    static Reply Binary(std::string body);
    // A short text naming the status, as a server's error page would.
    static Reply Error(int status, std::string text = {});
    // A whole file; nullopt when it is not a readable regular file.
    static std::optional<Reply> File(const std::filesystem::path &path, std::string content_type);
};

} // namespace testserver
