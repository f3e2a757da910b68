#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace testserver {

// MD5 as 32 lower-case hexadecimal digits, the way the server names its files.
std::string Md5Hex(std::string_view bytes);

// MD5 of a file read in blocks; nullopt when it cannot be read.
std::optional<std::string> Md5HexOfFile(const std::filesystem::path &path);

} // namespace testserver
