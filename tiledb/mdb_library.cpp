/*
 * Binds each function pointer of MdbFunctions to the symbol of the same name in a library that
 * loads on demand, and keeps one such library for the whole process. Bind reports false when any
 * symbol fails to resolve.
 */
#include "tiledb/mdb_library.h"

bool MdbFunctions::Bind(platform::LazyLibrary &library)
{
    // The && chain stops at the first symbol that does not resolve, so the pointers after it are
    // not resolved.
    return library.Resolve(mdb_close, "mdb_close")
           && library.Resolve(mdb_crack_row, "mdb_crack_row")
           && library.Resolve(mdb_fetch_row, "mdb_fetch_row")
           && library.Resolve(mdb_find_pg_row, "mdb_find_pg_row")
           && library.Resolve(mdb_find_row, "mdb_find_row")
           && library.Resolve(mdb_free_tabledef, "mdb_free_tabledef")
           && library.Resolve(mdb_is_system_table, "mdb_is_system_table")
           && library.Resolve(mdb_is_user_table, "mdb_is_user_table")
           && library.Resolve(mdb_open, "mdb_open")
           && library.Resolve(mdb_read_catalog, "mdb_read_catalog")
           && library.Resolve(mdb_read_columns, "mdb_read_columns")
           && library.Resolve(mdb_read_table, "mdb_read_table")
           && library.Resolve(mdb_rewind_table, "mdb_rewind_table");
}

MdbLibrary &ProcessMdbLibrary()
{
    // A function-local static is built on the first call, and every later caller gets the same
    // object.
    static MdbLibrary library("mdbtools' library", "libmdb.so.3");
    return library;
}
