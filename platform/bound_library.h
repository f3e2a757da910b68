#pragma once

#include "platform/lazy_library.h"

#include <QString>

// A table of a library's functions, bound by the library's soname at the
// first call of Functions rather than by the loader at the program's start
// (see LazyLibrary). Table is a struct of function pointers whose
// Bind(platform::LazyLibrary &) resolves each.
template <class Table>
class TBoundLibrary {
public:
    // `what` names the library in Error(), before its soname.
    TBoundLibrary(const char *what, const char *soname) : what_(what), soname_(soname), library_(soname) {}

    // Null when the library cannot be opened or lacks a function.
    const Table *Functions()
    {
        const bool bound = library_.Load([this](platform::LazyLibrary &library) { return table_.Bind(library); });
        return bound ? &table_ : nullptr;
    }

    // Why Functions gave nothing: the library and the loader's reason.
    QString Error() const
    {
        return QStringLiteral("%1 %2 cannot be used: %3")
            .arg(QString::fromUtf8(what_), QString::fromLatin1(soname_), library_.Error());
    }

private:
    const char *what_;
    const char *soname_;
    platform::LazyLibrary library_;
    Table table_;
};
