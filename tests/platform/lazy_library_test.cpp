// A library opened at its first use: bound once, whoever asks first, and a
// library or function that is not there is a clear failure, not a crash.
#include "platform/lazy_library.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using Compress = unsigned long (*)(unsigned long, const unsigned char *, unsigned int);

TEST(LazyLibrary, LoadsOrSaysWhy)
{
    const struct {
        const char *soname;
        const char *function;
        bool loads;
        const char *errorMentions;
    } cases[] = {
        {"libz.so.1", "adler32", true, ""},
        {"libquillon-not-there.so.1", "adler32", false, "libquillon-not-there.so.1"},
        {"libz.so.1", "no_such_function", false, "no_such_function"},
        // Found, but it calls what no library has: the load fails, rather
        // than the process at the first call.
        {QUILLON_UNBOUND_LIBRARY, "quillon_test_calls_missing", false, "quillon_test_missing_function"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.soname) + " " + c.function);
        platform::LazyLibrary library(c.soname);
        Compress adler = nullptr;
        EXPECT_EQ(library.Load([&](platform::LazyLibrary &l) { return l.Resolve(adler, c.function); }), c.loads);
        if (c.loads) {
            const unsigned char text[] = "Wikipedia";
            EXPECT_EQ(adler(1, text, 9), 0x11E60398UL);
            EXPECT_TRUE(library.Error().isEmpty());
        } else {
            EXPECT_TRUE(library.Error().contains(QLatin1String(c.errorMentions))) << library.Error().toStdString();
        }
    }
}

TEST(LazyLibrary, ThreadsThatAskTogetherBindItOnce)
{
    platform::LazyLibrary library("libz.so.1");
    std::atomic<int> binds {0};
    std::atomic<int> loaded {0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            Compress adler = nullptr;
            const bool ok = library.Load([&](platform::LazyLibrary &l) {
                ++binds;
                return l.Resolve(adler, "adler32");
            });
            loaded += ok ? 1 : 0;
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(binds.load(), 1);
    EXPECT_EQ(loaded.load(), 8);
}

} // namespace
