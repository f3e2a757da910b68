#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace testserver {

// root / relative for a name taken from a request. Refused (nullopt) unless
// it is a plain relative path: no leading "/", no empty, "." or ".."
// component, no backslash, no control character. One leading "./" is
// allowed, as the download scripts' clients send it.
std::optional<std::filesystem::path> JoinUnder(const std::filesystem::path &root, std::string_view relative);

// The same check, giving the cleaned name ("./a/b" becomes "a/b").
std::optional<std::string_view> CleanRelative(std::string_view relative);

} // namespace testserver
