#pragma once

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace testserver {

// A plain libcurl client for checking the server from outside: no proxy, no
// decoding, no connection reuse, so each request stands alone.
struct FetchOptions {
    std::string method = "GET";
    std::optional<std::string> body;  // sent as it is
    std::vector<std::string> headers; // "Name: value"
    // Only a guard against a hung server: a 25 MB range from a server that
    // checks the MD5 of a 60 MB file takes over 10 s under the sanitizers on
    // a loaded machine. Tests of time-outs set their own.
    std::chrono::milliseconds timeout{120000};
};

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::vector<std::string> header_lines;
    std::chrono::milliseconds elapsed{0};

    // Value of the first response header of that name, without regard to case.
    std::optional<std::string> Header(const std::string &name) const;
};

Fetched Fetch(const std::string &url, const FetchOptions &options = {});

// A POST with an empty form body, as the range-download client sends it.
Fetched PostEmptyForm(const std::string &url);

} // namespace testserver
