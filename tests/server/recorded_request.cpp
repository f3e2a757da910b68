/*
 * Parses the pieces of a recorded request. PercentDecode undoes %XX escapes, ParseForm splits a
 * query or form body into decoded pairs, and FindParam returns the first pair with a given name.
 * QueryParam and FormParam apply FindParam to the raw query and body. Each lookup parses the text
 * anew, and parameter names match exactly after decoding.
 */
#include "tests/server/recorded_request.h"

#include <algorithm>
#include <cctype>

namespace testserver {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<std::string> FindParam(std::string_view text, std::string_view name)
{
    for (auto &[key, value] : ParseForm(text)) {
        // Names are compared after decoding, so "file" matches a sent "fil%65".
        if (key == name)
            return std::move(value);
    }
    return std::nullopt;
}

} // namespace

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    // std::ranges::equal also compares lengths, so "ab" and "abc" differ.
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string PercentDecode(std::string_view text, bool plus_as_blank)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An escape needs two more hex characters: "%4" at the end or "%zz" is copied as it is,
        // and "a%2Fb+c" with plus_as_blank becomes "a/b c".
        if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
            i += 2;
        } else if (c == '+' && plus_as_blank) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return out;
}

NameValues ParseForm(std::string_view text)
{
    NameValues pairs;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('&'), text.size());
        const std::string_view part = text.substr(0, end);
        // Capped at the size, so a last part without "&" empties the text instead of running past
        // it.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (part.empty())
            continue;
        // Split at the first "=", so "k=a=b" has the value "a=b"; for example "a=1&&b" gives (a,1)
        // and (b,"").
        const std::size_t equals = part.find('=');
        if (equals == std::string_view::npos)
            pairs.emplace_back(PercentDecode(part, true), std::string());
        else
            pairs.emplace_back(PercentDecode(part.substr(0, equals), true), PercentDecode(part.substr(equals + 1), true));
    }
    return pairs;
}

std::string_view QueryOf(std::string_view target)
{
    const std::size_t mark = target.find('?');
    return mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
}

std::optional<std::string> RecordedRequest::Header(std::string_view name) const
{
    for (const auto &[key, value] : headers) {
        if (EqualsIgnoringCase(key, name))
            return value;
    }
    return std::nullopt;
}

std::optional<std::string> RecordedRequest::QueryParam(std::string_view name) const
{
    return FindParam(query, name);
}

std::optional<std::string> RecordedRequest::FormParam(std::string_view name) const
{
    return FindParam(body, name);
}

} // namespace testserver
