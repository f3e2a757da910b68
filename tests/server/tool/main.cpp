// Serves a folder of fixture replies, with the range-download scripts over
// the same folder, on 127.0.0.1 until interrupted.

#include "tests/server/range_scripts.h"
#include "tests/server/test_server.h"

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>

namespace {

// Used when --port is absent; a free port has to be asked for with 0.
constexpr int kDefaultPort = 8765;

struct Options {
    std::filesystem::path root = ".";
    int port = kDefaultPort;
    bool gzip = false;
    bool quiet = false;
    // Zero means no delay fault is planned.
    int downloadDelayMs = 0;
};

void PrintUsage()
{
    std::cout << "Usage: ruv-test-server [--root FOLDER] [--port PORT] [--gzip] [--quiet] [--delay-downloads MS]\n"
                 "Serves FOLDER (default: the current folder) on http://127.0.0.1:PORT/\n"
                 "(default port " << kDefaultPort << "; 0 picks a free one).\n"
                 "  --gzip   pack every reply from the folder, with Content-Encoding: gzip\n"
                 "  --quiet  do not list the requests\n"
                 "  --delay-downloads MS  answer each range download after MS milliseconds,\n"
                 "           so that a window shows its download under way\n"
                 "A request for P?Q is answered by FOLDER/P@Q or FOLDER/P (or their .gz);\n"
                 "update7/download.php and download.php serve ranges of FOLDER/<file>.\n";
}

// Accepts only a whole decimal number from 0 to `highest`: trailing text, a sign, overflow or
// "70000" against 65535 all give nullopt.
std::optional<int> ParseNumber(std::string_view text, int highest)
{
    int number = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < 0 || number > highest)
        return std::nullopt;
    return number;
}

std::optional<Options> ParseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A flag that needs a value but comes last falls through to the final else, failing the
        // parse.
        const bool has_value = i + 1 < argc;
        if (arg == "--root" && has_value) {
            // The root is only checked later, in main.
            options.root = argv[++i];
        } else if (arg == "--port" && has_value) {
            const auto port = ParseNumber(argv[++i], 65535);
            if (!port)
                return std::nullopt;
            options.port = *port;
        } else if (arg == "--delay-downloads" && has_value) {
            const auto delay = ParseNumber(argv[++i], 600000);
            if (!delay)
                return std::nullopt;
            options.downloadDelayMs = *delay;
        } else if (arg == "--gzip") {
            options.gzip = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    const auto options = ParseOptions(argc, argv);
    if (!options) {
        PrintUsage();
        // Exit code 2 is for bad usage; a bad folder or an unusable port gives 1.
        return 2;
    }
    std::error_code error;
    // Made absolute so the banner and the fixture root stay fixed whatever the working folder.
    const std::filesystem::path root = std::filesystem::absolute(options->root, error);
    if (error || !std::filesystem::is_directory(root, error)) {
        std::cerr << "ruv-test-server: not a folder: " << options->root << "\n";
        return 1;
    }

    // Only the main thread takes the stop signals; the workers inherit the mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Blocked before the server makes any thread, so every worker inherits the mask and the
    // signals can only reach sigwait below.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    testserver::TestServer server;
    // With recording off, a long-running tool keeps no log, yet sequence numbers still advance for
    // the printed lines.
    server.SetRecording(false);
    server.SetFixtureRoot(root);
    server.SetGzipFixtures(options->gzip);
    if (options->downloadDelayMs > 0) {
        // Count 0 makes the delay hit every request to both scripts, from the first one on.
        for (const std::string_view script : {testserver::kHostScriptPath, testserver::kServerScriptPath})
            server.Fail(testserver::RequestMatch(std::string(script)),
                        testserver::Fault::Delay(std::chrono::milliseconds(options->downloadDelayMs)), 1, 0);
    }
    if (!options->quiet) {
        // The mutex keeps lines from concurrent workers whole; it sits behind a shared_ptr because
        // a std::function's callable must be copyable.
        auto output = std::make_shared<std::mutex>();
        server.SetObserver([output](const testserver::RecordedRequest &request, int status) {
            std::lock_guard lock(*output);
            std::cout << request.sequence << ' ' << request.method << ' ' << request.target << ' '
                      << (status == 0 ? std::string("closed") : std::to_string(status)) << std::endl;
        });
    }
    if (!server.Start(options->port)) {
        std::cerr << "ruv-test-server: cannot listen on 127.0.0.1:" << options->port << "\n";
        return 1;
    }
    // The tool's test reads the URL from this line; endl flushes it into the pipe at once.
    std::cout << "Serving " << root.string() << " at " << server.BaseUrl() << std::endl;

    int received = 0;
    // Blocks until SIGINT or SIGTERM arrives, then stops the server and exits with 0.
    sigwait(&stop_signals, &received);
    server.Stop();
    return 0;
}
