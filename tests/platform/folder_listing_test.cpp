/*
 * Checks ListFolder, which lists a folder by path or by descriptor, types each entry as file,
 * folder, link or special without following links, and returns nothing for what it cannot list.
 * The descriptor form keeps listing the folder it was opened on, even after that folder is renamed
 * away.
 */
#include "platform/file_descriptor.h"
#include "platform/folder_listing.h"
#include "tests/support/confined_changes.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::EntryKind;

namespace {

// Keys by name so the comparison ignores listing order. A repeated name would keep only its last
// kind.
std::map<QByteArray, EntryKind> AsMap(const std::vector<platform::FolderItem> &items)
{
    std::map<QByteArray, EntryKind> kinds;
    for (const platform::FolderItem &item : items)
        kinds[item.name] = item.kind;
    return kinds;
}

// Each entry is typed as the folder holds it, a link as a link whatever it
// points at; the folder's descriptor (O_PATH too) reads alike every time,
// and the folder renamed away meanwhile is still the one listed.
TEST(FolderListingTest, EntriesTypedAsTheFolderHoldsThem)
{
    testsupport::TestEnvironment env;
    const QString folder = env.FilePath(QStringLiteral("folder"));
    testsupport::WriteFile(folder + QStringLiteral("/file"), "f");
    QDir().mkpath(folder + QStringLiteral("/sub"));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/sub"), folder + QStringLiteral("/folder-link")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/file"), folder + QStringLiteral("/file-link")));
    // The relative target does not exist, so the link dangles and can be typed only from the entry
    // itself.
    ASSERT_TRUE(QFile::link(QStringLiteral("nowhere"), folder + QStringLiteral("/dangling")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + QStringLiteral("/fifo")).constData(), 0600), 0);
    const std::map<QByteArray, EntryKind> expected {
        {"file", EntryKind::File},          {"sub", EntryKind::Folder},  {"folder-link", EntryKind::Link},
        {"file-link", EntryKind::Link},     {"dangling", EntryKind::Link}, {"fifo", EntryKind::Special},
    };

    const auto byPath = platform::ListFolder(folder);
    ASSERT_TRUE(byPath.has_value());
    EXPECT_EQ(AsMap(*byPath), expected);

    // O_PATH grants no reading of the folder itself, yet the listing must still work from this
    // descriptor.
    const platform::FileDescriptor held(::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(held.get(), 0);
    ASSERT_TRUE(testsupport::Move(folder, env.FilePath(QStringLiteral("moved"))));
    QDir().mkpath(folder);
    // Two passes show that listing does not use up the descriptor, since the second pass reads the
    // same entries.
    for (int pass = 0; pass < 2; ++pass) {
        const auto byDescriptor = platform::ListFolder(held.get());
        ASSERT_TRUE(byDescriptor.has_value());
        EXPECT_EQ(AsMap(*byDescriptor), expected);
    }
    // The path now leads to the new, empty folder. value() throws if there is no listing.
    EXPECT_TRUE(platform::ListFolder(folder).value().empty());
}

TEST(FolderListingTest, NoListingOfWhatIsNoReadableFolder)
{
    testsupport::TestEnvironment env;
    testsupport::WriteFile(env.FilePath(QStringLiteral("file")), "f");
    EXPECT_FALSE(platform::ListFolder(env.FilePath(QStringLiteral("missing"))).has_value());
    EXPECT_FALSE(platform::ListFolder(env.FilePath(QStringLiteral("file"))).has_value());
    EXPECT_FALSE(platform::ListFolder(-1).has_value());
}

} // namespace
