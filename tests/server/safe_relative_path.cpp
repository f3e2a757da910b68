/*
 * Checks a name from a request one '/'-separated component at a time and refuses the whole name if
 * any component is empty, "." or "..", or holds a backslash or a control byte. JoinUnder appends
 * only names that pass.
 */
#include "tests/server/safe_relative_path.h"

#include <algorithm>

namespace testserver {

namespace {

bool IsPlainComponent(std::string_view component)
{
    if (component.empty() || component == "." || component == "..")
        return false;
    return std::ranges::none_of(component, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F || c == '\\';
    });
}

} // namespace

std::optional<std::string_view> CleanRelative(std::string_view relative)
{
    // Only one leading "./" is dropped: "./" alone becomes empty and is refused, and "././a" keeps
    // a "." component and fails below.
    if (relative.starts_with("./"))
        relative.remove_prefix(2);
    if (relative.empty())
        return std::nullopt;
    std::string_view rest = relative;
    while (true) {
        // On the last component find gives npos and substr takes the rest whole. A leading '/'
        // gives an empty first component, so absolute names fail here.
        const std::size_t slash = rest.find('/');
        if (!IsPlainComponent(rest.substr(0, slash)))
            return std::nullopt;
        if (slash == std::string_view::npos)
            return relative;
        rest.remove_prefix(slash + 1);
    }
}

std::optional<std::filesystem::path> JoinUnder(const std::filesystem::path &root, std::string_view relative)
{
    const auto clean = CleanRelative(relative);
    if (!clean)
        return std::nullopt;
    return root / std::filesystem::path(std::string(*clean));
}

} // namespace testserver
