/* The limit of a tile update on Firebird's own client library: every row of
 * the remote tables, read with SELECT *, is written into the local base by
 * one statement prepared once per table and run per row, with the rows'
 * buffers bound as they were fetched (no conversion on the way), and the
 * whole run committed once, as ours commits its whole update. The
 * transactions are the update's own: read-committed, record versions, no
 * wait.
 *
 * Usage: bench_tile_update_peer insert|update REMOTE LOCAL TABLE=KEY[,KEY]...
 *   insert: INSERT INTO TABLE (every column) VALUES (...) per row
 *   update: UPDATE TABLE SET every column = ... WHERE KEY = ... per row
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

/* The attachment as ours makes it: the account, UNICODE_FSS. */
static isc_db_handle Attach(const char *path)
{
    static const char user[] = "SYSDBA", charset[] = "UNICODE_FSS";
    char dpb[64];
    short n = 0;
    dpb[n++] = isc_dpb_version1;
    dpb[n++] = isc_dpb_user_name;
    dpb[n++] = (char)(sizeof user - 1);
    memcpy(dpb + n, user, sizeof user - 1);
    n += (short)(sizeof user - 1);
    dpb[n++] = isc_dpb_lc_ctype;
    dpb[n++] = (char)(sizeof charset - 1);
    memcpy(dpb + n, charset, sizeof charset - 1);
    n += (short)(sizeof charset - 1);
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

/* The writing statement of a table and the values it takes, which point at
 * the fetched row's buffers. */
static char *WriteSql(const char *table, const char *keys, int update, const XSQLDA *row, XSQLDA **in)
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
    *in = NewSqlda(row->sqld + (update ? keyCount : 0));
    (*in)->sqld = (*in)->sqln;
    for (int i = 0; i < row->sqld; ++i)
        (*in)->sqlvar[i] = row->sqlvar[i];
    APPEND(update ? "UPDATE " : "INSERT INTO ");
    APPEND(table);
    APPEND(update ? " SET " : " (");
    for (int i = 0; i < row->sqld; ++i) {
        if (i > 0)
            APPEND(", ");
        APPEND_NAME(&row->sqlvar[i]);
        if (update)
            APPEND(" = ?");
    }
    if (!update) {
        APPEND(") VALUES (");
        for (int i = 0; i < row->sqld; ++i)
            APPEND(i > 0 ? ", ?" : "?");
        APPEND(")");
        return sql;
    }
    APPEND(" WHERE ");
    for (int k = 0; k < keyCount; ++k) {
        if (k > 0)
            APPEND(" AND ");
        APPEND_NAME(&row->sqlvar[keyColumns[k]]);
        APPEND(" = ?");
        (*in)->sqlvar[row->sqld + k] = row->sqlvar[keyColumns[k]];
    }
    return sql;
}

static long long CopyTable(isc_db_handle *remote, isc_tr_handle *remoteTr, isc_db_handle *local, isc_tr_handle *tr,
                           const char *table, const char *keys, int update)
{
    ISC_STATUS_ARRAY status;
    char select[256];
    snprintf(select, sizeof select, "SELECT * FROM %s", table);
    XSQLDA *row = NULL;
    isc_stmt_handle reader = Prepare(remote, remoteTr, select, &row);
    BindRow(row);
    XSQLDA *in = NULL;
    char *sql = WriteSql(table, keys, update, row, &in);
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
    if (argc < 5 || (strcmp(argv[1], "insert") != 0 && strcmp(argv[1], "update") != 0)) {
        fprintf(stderr, "usage: %s insert|update REMOTE LOCAL TABLE=KEY[,KEY]...\n", argv[0]);
        return 2;
    }
    const int update = strcmp(argv[1], "update") == 0;
    isc_db_handle remote = Attach(argv[2]);
    isc_db_handle local = Attach(argv[3]);
    isc_tr_handle remoteTr = Start(&remote);
    isc_tr_handle tr = Start(&local);
    for (int i = 4; i < argc; ++i) {
        char table[128];
        const char *keys = strchr(argv[i], '=');
        if (!keys || keys == argv[i] || (size_t)(keys - argv[i]) >= sizeof table || keys[1] == '\0') {
            fprintf(stderr, "bad table %s\n", argv[i]);
            return 2;
        }
        memcpy(table, argv[i], (size_t)(keys - argv[i]));
        table[keys - argv[i]] = '\0';
        const long long rows = CopyTable(&remote, &remoteTr, &local, &tr, table, keys + 1, update);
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
