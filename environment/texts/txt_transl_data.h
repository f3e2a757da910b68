#pragma once

#include <cstddef>

// The built-in text table as the executable carries it, generated at build
// time from the language files beside this header.
namespace builtin_texts {

extern const unsigned char kTxtTransl[];
extern const std::size_t kTxtTranslSize;

} // namespace builtin_texts
