#include "tiledb/mdb_library.h"

bool MdbFunctions::Bind(platform::LazyLibrary &library)
{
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

const MdbFunctions *MdbLibrary::Functions()
{
    const bool bound = library_.Load([this](platform::LazyLibrary &library) { return functions_.Bind(library); });
    return bound ? &functions_ : nullptr;
}

QString MdbLibrary::Error() const
{
    return QStringLiteral("mdbtools' library %1 cannot be used: %2")
        .arg(QString::fromLatin1(soname_), library_.Error());
}

MdbLibrary &ProcessMdbLibrary()
{
    static MdbLibrary library("libmdb.so.3");
    return library;
}
