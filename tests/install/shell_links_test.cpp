/*
 * Tests how ShellOps makes .desktop links on the desktop and in the applications menu inside a
 * sandboxed home. It removes older links to the same program, refuses names it cannot save safely,
 * renames links and leaves unchanged links unwritten. ShellSandbox supplies the folders and writes
 * or reads sample links. The fixture's paths derive from env_, and every test works only below
 * that environment's folder.
 */
#include "install/shell_ops.h"
#include "install/shell_ops_entry.h"
#include "tests/install/shell_sandbox.h"
#include "tests/support/confined_changes.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace installtest {
namespace {

class ShellLinksTest : public ::testing::Test {
protected:
    QString Desktop(const QString &name) const { return home_.Desktop() + u'/' + name + QStringLiteral(".desktop"); }
    QString Menu(const QString &path) const { return home_.Applications() + u'/' + path; }

    // env_ is declared before home_ and target_ because both are initialised from it, and members
    // are initialised in order of declaration.
    testsupport::TestEnvironment env_;
    ShellSandbox home_{env_.Path()};
    ShellOps shell_;
    QString target_ = env_.FilePath(QStringLiteral("Zorv Lumio/Lumio.exe"));
};

TEST_F(ShellLinksTest, DesktopLinkReplacesOlderLinksToTheSameProgram)
{
    // The upper-cased target and the link into "/old/place", the old folder passed last, both
    // count as the same program and go. The other program's link and the file that is not a link
    // stay.
    ShellSandbox::WriteLink(Desktop(QStringLiteral("Old name")), target_.toUpper());
    ShellSandbox::WriteLink(Desktop(QStringLiteral("Moved")), QStringLiteral("/old/place/Lumio.exe"));
    ShellSandbox::WriteLink(Desktop(QStringLiteral("Other")), QStringLiteral("/opt/other.exe"));
    WriteFile(Desktop(QStringLiteral("notes")), "Not a link, starts " + target_.toUtf8());

    const QString made = shell_.CreateDesktopLink(target_, QStringLiteral("Zorv Lumio 2 2.0"), false, QString(),
                                                  QStringLiteral("/old/place"));
    EXPECT_EQ(made, Desktop(QStringLiteral("Zorv Lumio 2 2.0")));
    EXPECT_EQ(ShellSandbox::LinkNames(home_.Desktop()),
              (QStringList{QStringLiteral("Other.desktop"), QStringLiteral("Zorv Lumio 2 2.0.desktop"),
                           QStringLiteral("notes.desktop")}));
    EXPECT_EQ(ShellSandbox::LinkCommand(made), QStringList{target_});
    // A desktop link's Path is the program's folder.
    EXPECT_EQ(desktopentry::DesktopEntry::Read(made)->Value(QStringLiteral("Path")), env_.FilePath(QStringLiteral("Zorv Lumio")));
    // GetLinkCommand gives the target followed by a space even when there are no parameters.
    EXPECT_EQ(ShellOps::GetLinkCommand(made), target_ + u' ');
}

TEST_F(ShellLinksTest, DesktopFolderOfTheUserDirs)
{
    // The desktop folder is taken from user-dirs.dirs with $HOME expanded, here Pulpit.
    WriteFile(home_.Config() + QStringLiteral("/user-dirs.dirs"), "XDG_DESKTOP_DIR=\"$HOME/Pulpit\"\n");
    const QString made = shell_.CreateDesktopLink(target_, QStringLiteral("Lumio"), false,
                                                  QStringLiteral("/a \"b c\""), QString());
    EXPECT_EQ(made, home_.Home() + QStringLiteral("/Pulpit/Lumio.desktop"));
    // The quoted "b c" of the parameters comes back as two plain words after /a.
    EXPECT_EQ(ShellOps::GetLinkCommand(made), target_ + QStringLiteral(" /a b c"));
}

// "" whenever no link file was saved, and nothing that is not a link is
// ever replaced.
TEST_F(ShellLinksTest, NoLinkWhenItCannotBeSaved)
{
    WriteFile(Desktop(QStringLiteral("Lumio")), "Remember the milk");
    // A non-link file already at that name makes the call return "", and its content stays
    // unchanged.
    EXPECT_EQ(shell_.CreateDesktopLink(target_, QStringLiteral("Lumio"), false, QString(), QString()), QString());
    EXPECT_EQ(ReadFile(Desktop(QStringLiteral("Lumio"))), QByteArray("Remember the milk"));
    // Names that are empty, contain a slash, or are "." or ".." are refused for both link kinds.
    for (const char *name : {"", "a/b", "..", "."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(shell_.CreateDesktopLink(target_, QString::fromLatin1(name), false, QString(), QString()), QString());
        EXPECT_EQ(shell_.CreateMenuLink(QStringLiteral("Zorv"), target_, QString::fromLatin1(name), false), QString());
    }
    // A backslash splits menu folders, as in the sub-menu test, so "..\\x" would climb out of the
    // menu and is refused.
    EXPECT_EQ(shell_.CreateMenuLink(QStringLiteral("..\\x"), target_, QStringLiteral("Lumio"), false), QString());

    ASSERT_TRUE(testsupport::Remove(home_.Desktop()));
    // A file standing where the desktop folder should be also yields "".
    WriteFile(home_.Desktop(), "a file where the folder should be");
    EXPECT_EQ(shell_.CreateDesktopLink(target_, QStringLiteral("Lumio"), false, QString(), QString()), QString());
}

TEST_F(ShellLinksTest, MenuLinksInSubMenus)
{
    // Each backslash-separated part of the folder becomes a sub-menu.
    EXPECT_EQ(shell_.CreateMenuLink(QStringLiteral("Zorv Lumio 2 2.0\\Manuals"), target_, QStringLiteral("Guide"), false),
              Menu(QStringLiteral("Zorv Lumio 2 2.0/Manuals/Guide.desktop")));
    const QString direct = shell_.CreateMenuLink(QString(), target_, QStringLiteral("Lumio"), false);
    EXPECT_EQ(direct, Menu(QStringLiteral("Lumio.desktop")));
    EXPECT_EQ(ShellSandbox::LinkCommand(direct), QStringList{target_});
    // Unlike a desktop link, a menu link gets an empty Path.
    EXPECT_EQ(desktopentry::DesktopEntry::Read(direct)->Value(QStringLiteral("Path")), QString());
}

TEST_F(ShellLinksTest, OneOtherMenuLinkToTheSameProgramGoes)
{
    ShellSandbox::WriteLink(Menu(QStringLiteral("ZorvOld/deep/a.desktop")), target_);
    ShellSandbox::WriteLink(Menu(QStringLiteral("zorvOther/b.desktop")), target_, {QStringLiteral("/x")});
    ShellSandbox::WriteLink(Menu(QStringLiteral("Other/c.desktop")), target_);
    WriteFile(Menu(QStringLiteral("ZorvOld/notes.desktop")), target_.toUtf8());
    // Of these four files, only the bare link in ZorvOld/deep goes. The link with an extra /x
    // argument, the link under Other and the non-link file stay.
    shell_.DeleteOtherMenuLinks(target_, QStringLiteral("unused"), false);
    EXPECT_FALSE(QFile::exists(Menu(QStringLiteral("ZorvOld/deep/a.desktop"))));
    for (const char *kept : {"zorvOther/b.desktop", "Other/c.desktop", "ZorvOld/notes.desktop"})
        EXPECT_TRUE(QFile::exists(Menu(QString::fromLatin1(kept)))) << kept;

    ShellSandbox::WriteLink(Menu(QStringLiteral("ZorvA/a.desktop")), target_);
    ShellSandbox::WriteLink(Menu(QStringLiteral("ZorvB/b.desktop")), target_);
    shell_.DeleteOtherMenuLinks(target_, QString(), false);
    // With two equal links to the target, exactly one goes; the test does not fix which one.
    EXPECT_EQ(QFile::exists(Menu(QStringLiteral("ZorvA/a.desktop"))) + QFile::exists(Menu(QStringLiteral("ZorvB/b.desktop"))),
              1);
}

TEST_F(ShellLinksTest, RenamingTheDesktopLink)
{
    // Renaming fails when no desktop link to the target exists.
    EXPECT_FALSE(shell_.RenameDesktopLink(target_, QStringLiteral("New")));
    ShellSandbox::WriteLink(Desktop(QStringLiteral("Taken")), QStringLiteral("/opt/other.exe"));
    ShellSandbox::WriteLink(Desktop(QStringLiteral("Old")), target_);
    // A name already used by another program's link is refused, and that link keeps its command.
    EXPECT_FALSE(shell_.RenameDesktopLink(target_, QStringLiteral("Taken")));
    EXPECT_EQ(ShellSandbox::LinkCommand(Desktop(QStringLiteral("Taken"))), QStringList{QStringLiteral("/opt/other.exe")});

    EXPECT_TRUE(shell_.RenameDesktopLink(target_, QStringLiteral("New")));
    EXPECT_FALSE(QFile::exists(Desktop(QStringLiteral("Old"))));
    const auto entry = desktopentry::DesktopEntry::Read(Desktop(QStringLiteral("New")));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Value(QStringLiteral("Name")), QStringLiteral("New"));
    EXPECT_EQ(entry->Command(), QStringList{target_});
    // Renaming to the name the link already has succeeds.
    EXPECT_TRUE(shell_.RenameDesktopLink(target_, QStringLiteral("New")));
}

// Made again as they are, links are not written again; the menu link about
// to be saved again is not taken for another product's.
TEST_F(ShellLinksTest, SameLinkAgainIsNotRewritten)
{
    const QString desktop = shell_.CreateDesktopLink(target_, QStringLiteral("Lumio"), false, QString(), QString());
    const QString menu = shell_.CreateMenuLink(QStringLiteral("Zorv Lumio"), target_, QStringLiteral("Lumio"), false);
    ASSERT_EQ(ShellOps::MenuLinkPath(QStringLiteral("Zorv Lumio"), QStringLiteral("Lumio"), false), menu);
    // The watch reports which of the two link files were written from here on.
    const WriteWatch watch(env_.FilePath(QStringLiteral("pins")), {desktop, menu});
    // Passing the menu link as the last argument keeps it from being deleted as another product's.
    shell_.DeleteOtherMenuLinks(target_, QString(), false, menu);
    EXPECT_EQ(shell_.CreateDesktopLink(target_, QStringLiteral("Lumio"), false, QString(), QString()), desktop);
    EXPECT_EQ(shell_.CreateMenuLink(QStringLiteral("Zorv Lumio"), target_, QStringLiteral("Lumio"), false), menu);
    EXPECT_EQ(watch.Rewritten(), QStringList());
    // Only a changed parameter makes a rewrite, and only of the desktop link.
    EXPECT_EQ(shell_.CreateDesktopLink(target_, QStringLiteral("Lumio"), false, QStringLiteral("/x"), QString()),
              desktop);
    EXPECT_EQ(watch.Rewritten(), QStringList{desktop});
}

// A menu folder that links back to its parent is listed once and the walk
// ends.
TEST_F(ShellLinksTest, DeepListingSkipsSymbolicLinks)
{
    const QString root = Menu(QStringLiteral("ZorvLoop"));
    WriteFile(root + QStringLiteral("/a.desktop"), "x");
    WriteFile(root + QStringLiteral("/sub/b.desktop"), "x");
    // The loop link points back at the root, and c.desktop links to a file; neither is listed.
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/sub/loop")));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a.desktop"), root + QStringLiteral("/sub/c.desktop")));
    QStringList files = ShellOps::ListFilesDeep(root);
    files.sort();
    EXPECT_EQ(files, (QStringList{root + QStringLiteral("/a.desktop"), root + QStringLiteral("/sub/b.desktop")}));
    // The deletion walks the same looping tree and is expected to finish.
    shell_.DeleteOtherMenuLinks(target_, QString(), false);
}

} // namespace
} // namespace installtest
