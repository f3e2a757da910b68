/*
 * Collects registered database folders from the registry. GetDBPaths picks the DBPATHS subkeys for
 * a kind and tries every pairing of root, base key and subkey, local machine first. For each key
 * that opens, ReadNumberedFolders reads its numbered values into the caller's list. Each folder is
 * checked against that list, earlier finds included, with ASCII letters folded. So a folder
 * registered under several keys is appended once, at its first position in that order.
 */
#include "tiledb/db_paths.h"

#include "platform/registry.h"

#include <array>
#include <vector>

namespace {

constexpr std::array<const char *, 6> kSubkeys = {
    "DBPATHS\\cabinets", "DBPATHS\\ham",   "DBPATHS\\interiors",
    "DBPATHS\\tiles",    "DBPATHS\\walls", "DBPATHS\\textures",
};

constexpr std::array<const char *, 4> kBaseKeys = {
    "Software\\VELDMARK",
    "Software\\VELDMARK\\MANAGER",
    "Software\\VELDMARK\\ZORVLUMIO",
    "Software\\VELDMARK\\ZORVVANTOR",
};

constexpr std::array<HKEY_ROOT, 2> kRoots = {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER};

// A key stops being read at this many missing, empty or repeated values,
// counted over the whole key, so a gap or two in the numbering is bridged.
constexpr int kMissesPerKey = 6;

std::vector<QString> SubkeysOfKind(int kind)
{
    // Kind 1 maps to index 0. For example, kind 4 yields only the tiles subkey, while 0, 7 or a
    // negative kind yields all six.
    if (kind >= 1 && kind <= int(kSubkeys.size()))
        return {QString::fromLatin1(kSubkeys[size_t(kind - 1)])};
    std::vector<QString> all;
    for (const char *subkey : kSubkeys)
        all.push_back(QString::fromLatin1(subkey));
    return all;
}

// The folders are told apart as the original's plain-ASCII comparison does.
QString FoldAscii(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return folded;
}

bool Contains(const QStringList &folders, const QString &folder)
{
    const QString folded = FoldAscii(folder);
    for (const QString &known : folders) {
        if (FoldAscii(known) == folded)
            return true;
    }
    return false;
}

int ReadNumberedFolders(TRegistry &registry, QStringList &folders)
{
    int appended = 0;
    int misses = 0;
    // The loop ends only through misses. For example, with values 0, 1 and 3 present and none
    // after, reading stops after numbers 2, 4, 5, 6, 7 and 8.
    for (int number = 0; misses < kMissesPerKey; ++number) {
        const QString folder = registry.ReadString(QString::number(number));
        if (folder.isEmpty() || Contains(folders, folder)) {
            ++misses;
            continue;
        }
        folders.append(folder);
        ++appended;
    }
    return appended;
}

} // namespace

int GetDBPaths(QStringList &folders, int kind)
{
    int appended = 0;
    const std::vector<QString> subkeys = SubkeysOfKind(kind);
    for (const HKEY_ROOT root : kRoots) {
        TRegistry registry(root);
        for (const char *base : kBaseKeys) {
            for (const QString &subkey : subkeys) {
                if (!registry.OpenKeyReadOnly(QString::fromLatin1(base) + QLatin1Char('\\') + subkey))
                    continue;
                appended += ReadNumberedFolders(registry, folders);
                registry.CloseKey();
            }
        }
    }
    return appended;
}
