#pragma once

// mdbtools' library, for the code that calls it (mdb_reader.cpp only: the
// other files see MdbReader). <mdbtools.h> includes glib inside its extern
// "C" block, where glib's C++ headers cannot stand: glib comes first, so that
// its own include there is empty whatever a unity batch put before it.
#include <glib.h>
#include <mdbtools.h>

#include "platform/bound_library.h"

// The library's functions, each with the type of its declaration in
// <mdbtools.h>.
struct MdbFunctions {
    decltype(&::mdb_close) mdb_close = nullptr;
    decltype(&::mdb_crack_row) mdb_crack_row = nullptr;
    decltype(&::mdb_fetch_row) mdb_fetch_row = nullptr;
    decltype(&::mdb_find_pg_row) mdb_find_pg_row = nullptr;
    decltype(&::mdb_find_row) mdb_find_row = nullptr;
    decltype(&::mdb_free_tabledef) mdb_free_tabledef = nullptr;
    decltype(&::mdb_is_system_table) mdb_is_system_table = nullptr;
    decltype(&::mdb_is_user_table) mdb_is_user_table = nullptr;
    decltype(&::mdb_open) mdb_open = nullptr;
    decltype(&::mdb_read_catalog) mdb_read_catalog = nullptr;
    decltype(&::mdb_read_columns) mdb_read_columns = nullptr;
    decltype(&::mdb_read_table) mdb_read_table = nullptr;
    decltype(&::mdb_rewind_table) mdb_rewind_table = nullptr;

    bool Bind(platform::LazyLibrary &library);
};

using MdbLibrary = TBoundLibrary<MdbFunctions>;

// The process's library, libmdb.so.3, bound when the first Access file is
// opened.
MdbLibrary &ProcessMdbLibrary();
