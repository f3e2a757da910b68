/*
 * Checks the two folder-permission helpers against hand-built stat records, with no real folder
 * involved. IsAsPrivateAsProduct compares a folder's owner, group and write bits with the product
 * folder's and explains any refusal. FreshFolderMode derives a new folder's mode from the product
 * folder's mode.
 */
#include "platform/cache_folders.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fills only owner, group and mode, marked as a folder; every other stat field stays zero, so the
// helpers under test must judge by these three alone.
struct stat Folder(uid_t owner, gid_t group, mode_t mode)
{
    struct stat status {};
    status.st_uid = owner;
    status.st_gid = group;
    status.st_mode = S_IFDIR | mode;
    return status;
}

// Who may write a folder of the updater against who may write the product
// folder: nobody more, and its owner this user or the product's owner.
TEST(CacheFolders, AFolderIsAsPrivateAsTheProductOrNot)
{
    const uid_t me = ::geteuid();
    // Offsets from the effective user keep all three identities distinct whoever runs the test.
    const uid_t owner = me + 1000; // the product folder's owner, another user
    const uid_t other = me + 2000;
    const struct {
        const char *what;
        struct stat folder;
        struct stat product;
        bool trusted;
    } cases[] = {
        {"mine, private", Folder(me, 10, 0700), Folder(owner, 10, 0755), true},
        {"the product owner's", Folder(owner, 10, 0755), Folder(owner, 10, 0755), true},
        {"another user's", Folder(other, 10, 0700), Folder(owner, 10, 0755), false},
        {"writable by everyone", Folder(me, 10, 0777), Folder(owner, 10, 0755), false},
        {"writable by everyone, sticky", Folder(me, 10, 01777), Folder(owner, 10, 0755), false},
        {"writable by everyone, as the product is", Folder(me, 10, 0777), Folder(owner, 10, 0777), true},
        {"writable by its group, which cannot write the product", Folder(me, 10, 0770), Folder(owner, 10, 0755), false},
        {"writable by the group that writes the product", Folder(me, 10, 0770), Folder(owner, 10, 0775), true},
        {"writable by another group than the product's", Folder(me, 11, 0770), Folder(owner, 10, 0775), false},
        {"readable by everyone, writable by its owner", Folder(me, 11, 0755), Folder(owner, 10, 0700), true},
    };
    // Each case is checked twice: for the verdict, and for the explanation that goes with it.
    for (const auto &c : cases) {
        QString why;
        EXPECT_EQ(platform::IsAsPrivateAsProduct(c.folder, c.product, &why), c.trusted) << c.what;
        // The explanation must be empty exactly when the folder passes and filled when it fails,
        // so every refusal carries a reason.
        EXPECT_EQ(why.isEmpty(), c.trusted) << c.what << ": " << why.toStdString();
    }
}

TEST(CacheFolders, AFreshFolderIsTheOwnersWithTheProductsGroupBits)
{
    // The owner keeps all bits and the group keeps the product's group bits without write; others
    // get nothing, so 0755 gives 0750. The setgid bit of 02775 is dropped, giving 0770.
    EXPECT_EQ(platform::FreshFolderMode(Folder(0, 0, 0755)), 0750u);
    EXPECT_EQ(platform::FreshFolderMode(Folder(0, 0, 0700)), 0700u);
    EXPECT_EQ(platform::FreshFolderMode(Folder(0, 0, 02775)), 0770u);
}

} // namespace
