/*
 * Runs one blocking libcurl request per call and gathers the transfer code, status, raw body,
 * header lines and elapsed time into a Fetched. libcurl's global setup runs once per process
 * before the first handle. Header then scans the gathered lines.
 */
#include "tests/server/test/curl_fetch.h"

#include "tests/server/recorded_request.h"

#include <mutex>

namespace testserver {

namespace {

std::size_t CollectBody(char *data, std::size_t size, std::size_t count, void *target)
{
    static_cast<std::string *>(target)->append(data, size * count);
    // Returning less than size * count would make libcurl abort the transfer, so the whole chunk
    // is always taken.
    return size * count;
}

std::size_t CollectHeader(char *data, std::size_t size, std::size_t count, void *target)
{
    // libcurl passes one header line per call, the status line and the blank end line included; CR
    // and LF are trimmed so values compare plainly.
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    static_cast<std::vector<std::string> *>(target)->push_back(line);
    return size * count;
}

void InitOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

std::optional<std::string> Fetched::Header(const std::string &name) const
{
    for (const std::string &line : header_lines) {
        const std::size_t colon = line.find(':');
        // Lines without a colon, such as the status line or the empty end line, are skipped.
        if (colon == std::string::npos || !EqualsIgnoringCase(line.substr(0, colon), name))
            continue;
        // Only spaces after the colon are skipped; a header with nothing after the colon gives an
        // empty string, not nullopt.
        const std::size_t start = line.find_first_not_of(' ', colon + 1);
        return start == std::string::npos ? std::string() : line.substr(start);
    }
    return std::nullopt;
}

Fetched Fetch(const std::string &url, const FetchOptions &options)
{
    InitOnce();
    Fetched fetched;
    CURL *curl = curl_easy_init();
    curl_slist *headers = nullptr;
    for (const std::string &header : options.headers)
        headers = curl_slist_append(headers, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // An empty proxy together with NOPROXY "*" keeps proxy settings from the environment away from
    // requests to the local server.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Sends "..", "." and "%2e%2e" segments unchanged, so tests can check that the server itself
    // refuses them.
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, options.method.c_str());
    if (options.body) {
        // The body is not copied here; options outlives curl_easy_perform, and the explicit size
        // lets an empty or binary body go out with its exact length.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, options.body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.body->size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fetched.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, CollectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &fetched.header_lines);
    const auto start = std::chrono::steady_clock::now();
    fetched.code = curl_easy_perform(curl);
    fetched.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    // Left at 0 when no response arrived, as when the server closes without replying.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &fetched.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return fetched;
}

Fetched PostEmptyForm(const std::string &url)
{
    FetchOptions options;
    options.method = "POST";
    options.body = std::string();
    options.headers = {"Content-Type: application/x-www-form-urlencoded"};
    return Fetch(url, options);
}

} // namespace testserver
