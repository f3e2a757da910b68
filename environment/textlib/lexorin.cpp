// The text library: serves the texts of one database, name space and
// language per record address. The program may call it from several threads.

#include "environment/textlib/lexorin.h"
#include "environment/textlib/text_database_format.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

// Exported with C linkage and default visibility, so callers can look the functions up by their
// plain names.
#define LEXORIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using TextMap = std::map<int32_t, std::string>;

// Guards gOpen; each exported function takes it before touching the map.
std::mutex gMutex;
// Texts of each open record, keyed by the record's address, so one record is one open database.
std::map<const TTextDatabase *, TextMap> gOpen;

// Reads in 64 KiB chunks and fails once the total passes kMaxFileBytes. A short read ends the
// loop, and the result then depends only on ferror.
bool ReadWholeFile(const char *path, std::string *bytes)
{
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
        bytes->append(buffer, got);
        if (bytes->size() > textdb::kMaxFileBytes) {
            ok = false;
            break;
        }
        if (got < sizeof buffer) {
            ok = !std::ferror(file);
            break;
        }
    }
    std::fclose(file);
    return ok;
}

// Caller must hold gMutex; the returned pointer points into gOpen and stays valid only while the
// lock is held.
const std::string *Find(const TTextDatabase *db, int32_t number)
{
    const auto open = gOpen.find(db);
    if (open == gOpen.end())
        return nullptr;
    const auto text = open->second.find(number);
    return text == open->second.end() ? nullptr : &text->second;
}

} // namespace

// Reading and decoding run before the lock is taken. The record's earlier texts are dropped before
// the result is checked, so a failed reopen leaves the record closed. An empty result counts as
// failure, which lets the caller try another language.
LEXORIN_EXPORT unsigned char _OpenDB(TTextDatabase *db)
{
    if (!db || !db->Path || !db->NameSpace)
        return 0;
    std::string bytes;
    TextMap texts;
    const bool parsed = ReadWholeFile(db->Path, &bytes)
                        && textdb::Decode(bytes, db->NameSpace, db->Language, &texts);
    const std::lock_guard lock(gMutex);
    gOpen.erase(db);
    if (!parsed || texts.empty())
        return 0;
    gOpen.emplace(db, std::move(texts));
    return 1;
}

LEXORIN_EXPORT int32_t _GetTextLength(TTextDatabase *db, int32_t number)
{
    const std::lock_guard lock(gMutex);
    const std::string *text = Find(db, number);
    return text ? static_cast<int32_t>(text->size()) : 0;
}

// Copies under the lock so a concurrent _CloseDB cannot free the text mid-copy. It writes size + 1
// bytes, the zero included.
LEXORIN_EXPORT int32_t _GetText(TTextDatabase *db, char *buffer, int32_t number)
{
    const std::lock_guard lock(gMutex);
    const std::string *text = Find(db, number);
    if (!text || !buffer)
        return 0;
    std::memcpy(buffer, text->data(), text->size());
    buffer[text->size()] = '\0';
    return static_cast<int32_t>(text->size());
}

// Returns 1 only when the record was open.
LEXORIN_EXPORT int32_t _CloseDB(TTextDatabase *db)
{
    const std::lock_guard lock(gMutex);
    return gOpen.erase(db) ? 1 : 0;
}
