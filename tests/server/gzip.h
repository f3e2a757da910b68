#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace testserver {

// One gzip member holding `plain`, written the way `gzip -n` writes it (no
// name, no time stamp), so equal input always gives equal bytes.
std::string Gzip(std::string_view plain);

// The content of a gzip stream; nullopt when it is damaged, truncated or
// would unpack to more than `limit` bytes.
std::optional<std::string> Gunzip(std::string_view packed, std::size_t limit = std::size_t{1} << 30);

} // namespace testserver
