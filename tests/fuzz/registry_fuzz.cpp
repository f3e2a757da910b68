// Feeds arbitrary bytes to the registry store as the file of one root. A
// file that parses must read through the registry class, and writing the
// tree out must give text that parses to the same text again.
#include "platform/registry.h"
#include "platform/registry_file.h"
#include "tests/fuzz/fuzz_support.h"

#include <QFileInfo>

namespace {

// Every call of the registry class reads the file again: a few names of each
// kind are enough.
constexpr qsizetype kNamesPerKey = 4;

void Walk(TRegistry &registry, int depth)
{
    for (const QString &name : registry.GetValueNames().mid(0, kNamesPerKey)) {
        registry.GetDataType(name);
        registry.GetDataSize(name);
    }
    if (depth == 0)
        return;
    const QString here = registry.CurrentPath();
    for (const QString &key : registry.GetKeyNames().mid(0, kNamesPerKey)) {
        fuzz::Check(registry.OpenKeyReadOnly(QLatin1Char('\\') + (here.isEmpty() ? key : here + QLatin1Char('\\') + key)));
        Walk(registry, depth - 1);
        if (here.isEmpty())
            registry.CloseKey();
        else
            fuzz::Check(registry.OpenKeyReadOnly(QLatin1Char('\\') + here));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QUILLON_ROOT", fuzz::Folder().path().toLocal8Bit());
    fuzz::Check(QDir().mkpath(QFileInfo(platform::RegistryFilePath(HKEY_CURRENT_USER)).absolutePath()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString rootName = platform::RegistryRootName(HKEY_CURRENT_USER);
    platform::RegistryKey root;
    QString error;
    const bool parsed = platform::ParseRegistryText(fuzz::Bytes(data, size), rootName, &root, &error);
    fuzz::Check(parsed == error.isEmpty());
    if (!parsed)
        return 0;
    const QByteArray text = platform::SerializeRegistry(root, rootName);
    platform::RegistryKey again;
    fuzz::Check(platform::ParseRegistryText(text, rootName, &again, &error));
    fuzz::Check(platform::SerializeRegistry(again, rootName) == text);

    // Only a file that parses: the store warns once per version of a damaged
    // file and remembers which versions it warned about.
    fuzz::WriteFile(platform::RegistryFilePath(HKEY_CURRENT_USER), fuzz::Bytes(data, size));
    TRegistry registry(HKEY_CURRENT_USER);
    Walk(registry, 2);
    return 0;
}
