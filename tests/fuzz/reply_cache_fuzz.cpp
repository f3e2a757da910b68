// Feeds arbitrary bytes to the reply cache as its file: what it loads goes to
// the ini parser as a cached reply does, and a reply that starts as server
// replies do must come back unchanged from a save and a load.
#include "connection/my_ini_file.h"
#include "connection/reply_cache.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray reply = ReplyCache::Load(fuzz::InputFile(QStringLiteral("reply"), data, size));
    fuzz::Check(reply.size() == qsizetype(size));
    TMyIniFile ini;
    ini.LoadFromUtf8Bytes(reply);
    if (reply.startsWith('[') || reply.startsWith('<')) {
        const QString copy = fuzz::Folder().filePath(QStringLiteral("copy"));
        ReplyCache::Save(copy, reply, false);
        fuzz::Check(ReplyCache::Load(copy) == reply);
    }
    return 0;
}
