#pragma once

#include "tests/server/test/curl_fetch.h"
#include "tests/server/test_server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testserver {

// A running server on a free port with an empty fixture folder of its own.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        server_.SetFixtureRoot(Root());
        ASSERT_TRUE(server_.Start());
    }

    std::filesystem::path Root() const { return std::filesystem::path(dir_.path().toStdString()); }

    // Writes a fixture file below the root, creating its folders.
    void WriteFixture(const std::string &relative, const std::string &bytes) const
    {
        const std::filesystem::path path = Root() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    Fetched Get(const std::string &relative, FetchOptions options = {}) const
    {
        return Fetch(server_.Url(relative), options);
    }

    QTemporaryDir dir_;
    TestServer server_;
};

// Bytes that do not repeat within a block, so slices at different offsets
// differ and packing gains nothing.
std::string PatternBytes(std::size_t size, unsigned seed = 1);

} // namespace testserver
