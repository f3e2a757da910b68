#pragma once

// The text library's calling interface. The program fills one record with the
// database path, its name space and the language, and hands its address to
// every call. The record is read by the library, so its layout is fixed:
// two pointers and a 32-bit number, in this order, without gaps.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TTextDatabase {
    const char *Path;      // full path of the text database, 8-bit, zero-terminated
    const char *NameSpace; // the program's name space in the database
    int32_t Language;      // language number
} TTextDatabase;

// Non-zero when the database at Path holds texts of Language under NameSpace;
// they are then served until _CloseDB.
typedef unsigned char (*TOpenDB)(TTextDatabase *db);
// Bytes of text `number` without the terminating zero; 0 when there is none.
typedef int32_t (*TGetTextLength)(TTextDatabase *db, int32_t number);
// Copies text `number` into `buffer`, which holds _GetTextLength + 1 bytes.
// Texts are UTF-8, whatever the language.
typedef int32_t (*TGetText)(TTextDatabase *db, char *buffer, int32_t number);
typedef int32_t (*TCloseDB)(TTextDatabase *db);

#ifdef __cplusplus
}
#endif
