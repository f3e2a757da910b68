// The window loads the banner strip's browser when the strip is first
// shown; the program never starts it as root, but a test may allow it, and
// then it starts inside these test processes, so they are set up as the
// strip's own test is: Chromium refuses its sandbox as root (switched off
// for the tests alone), needs an application that ends before the process
// does (its shared graphics context is made by the window's loader, as in
// the program), frees some of its objects through a
// base of another size, and keeps allocations until the process ends
// (suppressed as listed for the strip's test).
#include <QApplication>
#include <QInputDevice>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}

// Asked at the leak check, when the process ends.
extern "C" const char *__lsan_default_suppressions()
{
    static std::string text;
    if (std::FILE *file = std::fopen(QUILLON_BROWSER_LSAN_SUPP, "r")) {
        char buffer[512];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text.c_str();
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the cases, at build time, needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
    // QTest's input devices are freed with the application; their registry
    // must outlive it.
    QInputDevice::devices();
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
