#pragma once

#include "environment/textlib/lexorin.h"

#include <QString>

// The text library loaded at run time. It is copied before it is loaded, so
// that an update can replace the delivered file while the program runs.
class TTextLibrary {
public:
    TTextLibrary() = default;
    ~TTextLibrary();
    TTextLibrary(const TTextLibrary &) = delete;
    TTextLibrary &operator=(const TTextLibrary &) = delete;

    // Copies `source` over `copy` (written beside it and renamed, so a copy
    // already loaded stays intact) and loads that copy; when the copy
    // cannot be made or loaded, `source` itself is loaded, never a file an
    // earlier run (or anyone else) left at `copy`. The entry points it
    // lacks stay null.
    bool Load(const QString &source, const QString &copy);
    bool IsLoaded() const { return handle_ != nullptr; }

    TOpenDB OpenDB = nullptr;
    TGetTextLength GetTextLength = nullptr;
    TGetText GetText = nullptr;
    TCloseDB CloseDB = nullptr;

private:
    void *handle_ = nullptr;
};

// The library's file name beside the program.
inline constexpr auto kTextLibraryName = "liblexorin.so";
