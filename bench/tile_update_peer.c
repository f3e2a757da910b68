/* The limit of a tile update on Firebird's own client library: every row of
 * the remote tables, read with SELECT *, is written into the local base by
 * one statement prepared once per table and run per row, with the rows'
 * buffers bound as they were fetched (no conversion on the way), and the
 * whole run committed once, as ours commits its whole update. The
 * transactions are the update's own: read-committed, record versions, no
 * wait.
 *
 * Usage: bench_tile_update_peer insert|update|merge REMOTE LOCAL TABLE=KEY[,KEY][/RULE]...
 *   insert: INSERT INTO TABLE (every column) VALUES (...) per row
 *   update: UPDATE TABLE SET every column but whole-number keys = ...
 *           WHERE KEY = ... per row, blindly
 *   merge:  a MERGE per row that finds the row by its key, rewrites it when
 *           the RULE's comparison says so (always, day: a later DATAMOD day,
 *           name: another NAZWA) and inserts it when it is not there, as the
 *           job does in the client
 * Exit status 0 when every table went in, 1 with Firebird's message when not,
 * 2 for bad arguments. Blob columns are refused (a blob id of one base means
 * nothing in another). */
#include <ibase.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char kTransaction[] = {isc_tpb_version3, isc_tpb_write, isc_tpb_read_committed, isc_tpb_rec_version,
                                    isc_tpb_nowait};

static void Check(const ISC_STATUS *status, const char *what)
{
    if (status[0] == 1 && status[1] != 0) {
        fprintf(stderr, "%s: ", what);
        isc_print_status(status);
        exit(1);
    }
}

static void *Allocated(size_t size)
{
    void *memory = calloc(1, size);
    if (!memory) {
        fprintf(stderr, "out of memory\n");
        exit(1);
    }
    return memory;
}

static XSQLDA *NewSqlda(int n)
{
    XSQLDA *sqlda = Allocated(XSQLDA_LENGTH(n < 1 ? 1 : n));
    sqlda->version = SQLDA_VERSION1;
    sqlda->sqln = (ISC_SHORT)(n < 1 ? 1 : n);
    return sqlda;
}

static void AddItem(char *dpb, short *n, short room, char item, const char *value)
{
    const size_t length = strlen(value);
    if (length > 255 || *n + 2 + (long)length > room) {
        fprintf(stderr, "attachment parameter too long\n");
        exit(2);
    }
    dpb[(*n)++] = item;
    dpb[(*n)++] = (char)length;
    memcpy(dpb + *n, value, length);
    *n += (short)length;
}

/* The attachment as ours makes it: the account (its password and role, as
 * the benchmark hands them over in QUILLON_PEER_PASSWORD and
 * QUILLON_PEER_ROLE, where it does), UNICODE_FSS. */
static isc_db_handle Attach(const char *path)
{
    char dpb[1024];
    short n = 0;
    dpb[n++] = isc_dpb_version1;
    AddItem(dpb, &n, (short)sizeof dpb, isc_dpb_user_name, "SYSDBA");
    const char *password = getenv("QUILLON_PEER_PASSWORD");
    if (password && *password)
        AddItem(dpb, &n, (short)sizeof dpb, isc_dpb_password, password);
    const char *role = getenv("QUILLON_PEER_ROLE");
    if (role && *role)
        AddItem(dpb, &n, (short)sizeof dpb, isc_dpb_sql_role_name, role);
    AddItem(dpb, &n, (short)sizeof dpb, isc_dpb_lc_ctype, "UNICODE_FSS");
    ISC_STATUS_ARRAY status;
    isc_db_handle db = 0;
    isc_attach_database(status, 0, path, &db, n, dpb);
    Check(status, path);
    return db;
}

static isc_tr_handle Start(isc_db_handle *db)
{
    ISC_STATUS_ARRAY status;
    isc_tr_handle tr = 0;
    isc_start_transaction(status, &tr, 1, db, (unsigned short)sizeof kTransaction, kTransaction);
    Check(status, "start transaction");
    return tr;
}

static isc_stmt_handle Prepare(isc_db_handle *db, isc_tr_handle *tr, const char *sql, XSQLDA **out)
{
    ISC_STATUS_ARRAY status;
    isc_stmt_handle statement = 0;
    isc_dsql_allocate_statement(status, db, &statement);
    Check(status, sql);
    XSQLDA *described = out ? NewSqlda(1) : NULL;
    isc_dsql_prepare(status, tr, &statement, 0, sql, SQL_DIALECT_V6, described);
    Check(status, sql);
    if (described && described->sqld > described->sqln) {
        const int n = described->sqld;
        free(described);
        described = NewSqlda(n);
        isc_dsql_describe(status, &statement, SQL_DIALECT_V6, described);
        Check(status, sql);
    }
    if (out)
        *out = described;
    return statement;
}

/* A buffer and a null indicator for every column of the rows fetched. */
static void BindRow(XSQLDA *row)
{
    for (int i = 0; i < row->sqld; ++i) {
        XSQLVAR *var = &row->sqlvar[i];
        const int type = var->sqltype & ~1;
        if (type == SQL_BLOB || type == SQL_ARRAY) {
            fprintf(stderr, "column %.*s is a blob\n", var->sqlname_length, var->sqlname);
            exit(1);
        }
        var->sqltype = (ISC_SHORT)(var->sqltype | 1);
        var->sqldata = Allocated((size_t)var->sqllen + (type == SQL_VARYING ? 2 : 0) + 8);
        var->sqlind = Allocated(sizeof(ISC_SHORT));
    }
}

static int ColumnOf(const XSQLDA *row, const char *name, size_t length)
{
    for (int i = 0; i < row->sqld; ++i)
        if ((size_t)row->sqlvar[i].sqlname_length == length && memcmp(row->sqlvar[i].sqlname, name, length) == 0)
            return i;
    fprintf(stderr, "no column %.*s\n", (int)length, name);
    exit(2);
}

static void Append(char **sql, size_t *used, size_t *room, const char *text, size_t length)
{
    if (*used + length + 1 > *room) {
        *room = (*used + length + 1) * 2;
        *sql = realloc(*sql, *room);
        if (!*sql) {
            fprintf(stderr, "out of memory\n");
            exit(1);
        }
    }
    memcpy(*sql + *used, text, length);
    *used += length;
    (*sql)[*used] = '\0';
}
#define APPEND(text) Append(&sql, &used, &room, (text), strlen(text))
#define APPEND_NAME(var) \
    (Append(&sql, &used, &room, "\"", 1), Append(&sql, &used, &room, (var)->sqlname, (size_t)(var)->sqlname_length), \
     Append(&sql, &used, &room, "\"", 1))

enum Mode { kInsert, kUpdate, kMerge };
/* What the job compares before it rewrites an existing row: nothing (always
 * rewritten), DATAMOD's day (rewritten when the remote row's is later; a
 * missing one is before every day) or NAZWA (rewritten when the names
 * differ beyond letter case; a missing name is the empty one). */
enum Rule { kAlways, kDay, kName };

static int IsKey(const int *keyColumns, int keyCount, int column)
{
    for (int k = 0; k < keyCount; ++k)
        if (keyColumns[k] == column)
            return 1;
    return 0;
}

/* A key column of whole numbers matched by "=" holds the very value it would
 * be set to, so an UPDATE leaves it out, as ours does (unless nothing else is
 * left to set). */
static int SetsColumn(const XSQLDA *row, const int *keyColumns, int keyCount, int column)
{
    int others = 0;
    for (int i = 0; i < row->sqld; ++i)
        others += !IsKey(keyColumns, keyCount, i);
    if (others == 0 || !IsKey(keyColumns, keyCount, column))
        return 1;
    const XSQLVAR *var = &row->sqlvar[column];
    const int type = var->sqltype & ~1;
    return !((type == SQL_SHORT || type == SQL_LONG || type == SQL_INT64) && var->sqlscale == 0);
}

/* The writing statement of a table and the values it takes, which point at
 * the fetched row's buffers:
 *   insert: INSERT INTO T (every column) VALUES (...)
 *   update: UPDATE T SET every column but whole-number keys = ... WHERE keys
 *   merge:  MERGE INTO T USING RDB$DATABASE ON keys
 *           WHEN MATCHED [AND the rule's comparison] THEN UPDATE SET (as update)
 *           WHEN NOT MATCHED THEN INSERT (as insert)
 *           the engine finding the row, comparing and writing it, as the job
 *           does in the client. */
static char *WriteSql(const char *table, const char *keys, enum Mode mode, enum Rule rule, const XSQLDA *row,
                      XSQLDA **in)
{
    char *sql = NULL;
    size_t used = 0, room = 0;
    int keyCount = 0;
    int keyColumns[16];
    for (const char *key = keys; *key;) {
        const char *end = strchr(key, ',');
        const size_t length = end ? (size_t)(end - key) : strlen(key);
        if (keyCount == 16)
            exit(2);
        keyColumns[keyCount++] = ColumnOf(row, key, length);
        key += length + (end ? 1 : 0);
    }
    int compared = -1;
    if (mode == kMerge && rule != kAlways)
        compared = rule == kDay ? ColumnOf(row, "DATAMOD", 7) : ColumnOf(row, "NAZWA", 5);
    int sets = 0;
    for (int i = 0; i < row->sqld; ++i)
        sets += SetsColumn(row, keyColumns, keyCount, i);
    const int parameters = mode == kInsert ? row->sqld
        : mode == kUpdate                  ? sets + keyCount
                                           : keyCount + (compared >= 0) + sets + row->sqld;
    *in = NewSqlda(parameters);
    (*in)->sqld = (*in)->sqln;
    int parameter = 0;
#define BIND(column) ((*in)->sqlvar[parameter++] = row->sqlvar[(column)])
/* "K1" = ? AND "K2" = ?, the keys' values bound. */
#define KEY_CONDITIONS() \
    for (int k = 0; k < keyCount; ++k) { \
        if (k > 0) \
            APPEND(" AND "); \
        APPEND_NAME(&row->sqlvar[keyColumns[k]]); \
        APPEND(" = ?"); \
        BIND(keyColumns[k]); \
    }
    if (mode == kInsert) {
        APPEND("INSERT INTO ");
        APPEND(table);
        APPEND(" (");
    } else if (mode == kUpdate) {
        APPEND("UPDATE ");
        APPEND(table);
        APPEND(" SET ");
    } else {
        APPEND("MERGE INTO ");
        APPEND(table);
        APPEND(" USING RDB$DATABASE ON ");
        KEY_CONDITIONS();
        APPEND(" WHEN MATCHED");
        if (compared >= 0) {
            if (rule == kDay) {
                APPEND(" AND COALESCE(CAST(\"DATAMOD\" AS DATE), DATE '1899-12-30') < COALESCE(CAST(? AS DATE), DATE '1899-12-30')");
            } else {
                char cast[128];
                snprintf(cast, sizeof cast, " AND UPPER(COALESCE(\"NAZWA\", '')) <> UPPER(COALESCE(CAST(? AS VARCHAR(%d)), ''))",
                         row->sqlvar[compared].sqllen);
                APPEND(cast);
            }
            BIND(compared);
        }
        APPEND(" THEN UPDATE SET ");
    }
    if (mode != kInsert) {
        int first = 1;
        for (int i = 0; i < row->sqld; ++i) {
            if (!SetsColumn(row, keyColumns, keyCount, i))
                continue;
            if (!first)
                APPEND(", ");
            first = 0;
            APPEND_NAME(&row->sqlvar[i]);
            APPEND(" = ?");
            BIND(i);
        }
    }
    if (mode == kUpdate) {
        APPEND(" WHERE ");
        KEY_CONDITIONS();
        return sql;
    }
    if (mode == kMerge)
        APPEND(" WHEN NOT MATCHED THEN INSERT (");
    for (int i = 0; i < row->sqld; ++i) {
        if (i > 0)
            APPEND(", ");
        APPEND_NAME(&row->sqlvar[i]);
    }
    APPEND(") VALUES (");
    for (int i = 0; i < row->sqld; ++i) {
        APPEND(i > 0 ? ", ?" : "?");
        BIND(i);
    }
    APPEND(")");
#undef KEY_CONDITIONS
#undef BIND
    return sql;
}

static long long CopyTable(isc_db_handle *remote, isc_tr_handle *remoteTr, isc_db_handle *local, isc_tr_handle *tr,
                           const char *table, const char *keys, enum Mode mode, enum Rule rule)
{
    ISC_STATUS_ARRAY status;
    char select[256];
    snprintf(select, sizeof select, "SELECT * FROM %s", table);
    XSQLDA *row = NULL;
    isc_stmt_handle reader = Prepare(remote, remoteTr, select, &row);
    BindRow(row);
    XSQLDA *in = NULL;
    char *sql = WriteSql(table, keys, mode, rule, row, &in);
    isc_stmt_handle writer = Prepare(local, tr, sql, NULL);
    isc_dsql_execute(status, remoteTr, &reader, SQL_DIALECT_V6, NULL);
    Check(status, select);
    long long rows = 0;
    ISC_STATUS fetched;
    while ((fetched = isc_dsql_fetch(status, &reader, SQL_DIALECT_V6, row)) == 0) {
        isc_dsql_execute(status, tr, &writer, SQL_DIALECT_V6, in);
        Check(status, sql);
        ++rows;
    }
    if (fetched != 100)
        Check(status, select);
    isc_dsql_free_statement(status, &writer, DSQL_drop);
    Check(status, sql);
    isc_dsql_free_statement(status, &reader, DSQL_drop);
    Check(status, select);
    for (int i = 0; i < row->sqld; ++i) {
        free(row->sqlvar[i].sqldata);
        free(row->sqlvar[i].sqlind);
    }
    free(row);
    free(in);
    free(sql);
    return rows;
}

int main(int argc, char **argv)
{
    const char *const modes[] = {"insert", "update", "merge"};
    int mode = -1;
    for (int m = 0; argc >= 5 && m < 3; ++m)
        if (strcmp(argv[1], modes[m]) == 0)
            mode = m;
    if (mode < 0) {
        fprintf(stderr, "usage: %s insert|update|merge REMOTE LOCAL TABLE=KEY[,KEY][/always|day|name]...\n", argv[0]);
        return 2;
    }
    isc_db_handle remote = Attach(argv[2]);
    isc_db_handle local = Attach(argv[3]);
    isc_tr_handle remoteTr = Start(&remote);
    isc_tr_handle tr = Start(&local);
    for (int i = 4; i < argc; ++i) {
        char table[128], keys[128];
        const char *equals = strchr(argv[i], '=');
        if (!equals || equals == argv[i] || (size_t)(equals - argv[i]) >= sizeof table || equals[1] == '\0') {
            fprintf(stderr, "bad table %s\n", argv[i]);
            return 2;
        }
        memcpy(table, argv[i], (size_t)(equals - argv[i]));
        table[equals - argv[i]] = '\0';
        const char *slash = strchr(equals, '/');
        const size_t keyLength = slash ? (size_t)(slash - equals - 1) : strlen(equals + 1);
        enum Rule rule = kAlways;
        if (keyLength == 0 || keyLength >= sizeof keys || (slash && strcmp(slash + 1, "always") != 0
                                                            && strcmp(slash + 1, "day") != 0 && strcmp(slash + 1, "name") != 0)) {
            fprintf(stderr, "bad table %s\n", argv[i]);
            return 2;
        }
        if (slash)
            rule = strcmp(slash + 1, "day") == 0 ? kDay : strcmp(slash + 1, "name") == 0 ? kName : kAlways;
        memcpy(keys, equals + 1, keyLength);
        keys[keyLength] = '\0';
        const long long rows = CopyTable(&remote, &remoteTr, &local, &tr, table, keys, (enum Mode)mode, rule);
        printf("%s %lld\n", table, rows);
    }
    ISC_STATUS_ARRAY status;
    isc_commit_transaction(status, &tr);
    Check(status, "commit");
    isc_commit_transaction(status, &remoteTr);
    Check(status, "commit");
    isc_detach_database(status, &local);
    Check(status, "detach");
    isc_detach_database(status, &remote);
    Check(status, "detach");
    return 0;
}
