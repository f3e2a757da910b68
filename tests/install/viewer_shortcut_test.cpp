/*
 * Tests InstallViewerShortcut on FinishFixture with a product and the viewer program in place. For
 * the viewer's remote base, the call makes a desktop link, records the link as done, registers the
 * file extension under HKEY_CLASSES_ROOT, and writes a MIME package and a handler entry in the
 * sandboxed home. Other tests cover a repeat install, an extension already owned by another class,
 * and bases that must be ignored. The viewer name holds a blank and a percent sign, so every file
 * name, key and type passes through escaping.
 */
#include "connection/remote_base.h"
#include "install/finish_installation.h"
#include "install/finish_installation_mime.h"
#include "install/shell_ops_entry.h"
#include "platform/registry.h"
#include "products/tile_products.h"
#include "tests/install/finish_fixture.h"
#include "tests/support/confined_changes.h"
#include "tests/support/environment/environment_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

using envtest::ReadString;
using testsupport::ReadFile;

namespace installtest {
namespace {

class ViewerShortcutTest : public FinishFixture {
protected:
    void SetUp() override
    {
        FinishFixture::SetUp();
        product_ = AddProduct<TZorvLumio2>();
        // The program is created in the program folder; its full path is what the link and the
        // open command must run.
        exe_ = Touch(QStringLiteral("Vistrel/Vistrel 2%.exe"));
    }
    static TRemoteBase Viewer(const QString &name = QStringLiteral("Vistrel 2%.7z"))
    {
        TRemoteBase base;
        base.SetDisplayName(QStringLiteral("VISTREL"));
        base.Dir = QStringLiteral("vistrel");
        base.Name = name;
        return base;
    }
    static QString Classes(const QString &key) { return ReadString(HKEY_CLASSES_ROOT, key, QString()); }
    QString Link() const { return home_->Desktop() + QStringLiteral("/Vistrel 2%.desktop"); }

    std::shared_ptr<TZorvLumio2> product_;
    QString exe_;
};

TEST_F(ViewerShortcutTest, LinkRecordAndFileType)
{
    const TRemoteBase viewer = Viewer();
    manager_->InstallViewerShortcut(&viewer);
    EXPECT_EQ(ShellSandbox::LinkNames(home_->Desktop()), QStringList{QStringLiteral("Vistrel 2%.desktop")});
    EXPECT_EQ(ShellSandbox::LinkCommand(Link()), QStringList{exe_});
    // The record is kept per product display name and viewer name, and is checked after the link.
    EXPECT_TRUE(manager_->IsViewerLinkDone(product_->GetDisplayName(false), QStringLiteral("Vistrel 2%")));

    EXPECT_EQ(Classes(QStringLiteral(".vrl")), QStringLiteral("Vistrel 2%"));
    EXPECT_EQ(Classes(QStringLiteral("Vistrel 2%\\shell\\open\\command")), exe_ + QStringLiteral(" %1"));
    EXPECT_EQ(Classes(QStringLiteral("Vistrel 2%\\DefaultIcon")), Program() + QStringLiteral("Vistrel/ico.ico"));

    const QString type = filetype::MimeTypeName(QStringLiteral("Vistrel 2%"));
    // From the expected value: the name is lower-cased after "application/x-", and both the blank
    // and the percent sign become '-'.
    EXPECT_EQ(type, QStringLiteral("application/x-vistrel-2-"));
    const QByteArray package = ReadFile(filetype::MimePackagePath(QStringLiteral("Vistrel 2%")));
    EXPECT_TRUE(package.contains("<mime-type type=\"application/x-vistrel-2-\">")) << package.constData();
    EXPECT_TRUE(package.contains("<glob pattern=\"*.vrl\"/>")) << package.constData();
    const QString handler = filetype::HandlerEntryPath(QStringLiteral("Vistrel 2%"));
    EXPECT_TRUE(handler.startsWith(home_->Applications()));
    // The handler starts the viewer with the "%f" field code, so it gets a file path. Its MimeType
    // lists the type followed by ';'.
    EXPECT_EQ(ShellSandbox::LinkCommand(handler), (QStringList{exe_, QStringLiteral("%f")}));
    const auto entry = desktopentry::DesktopEntry::Read(handler);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Value(QStringLiteral("MimeType")), type + u';');
    // shared-mime-info is installed with the build's packages.
    EXPECT_TRUE(ReadFile(home_->Data() + QStringLiteral("/mime/globs2")).contains(type.toUtf8() + ":*.vrl"));
}

// A second install of the viewer puts the existing link's name right
// instead of making another one, and changes nothing else.
TEST_F(ViewerShortcutTest, SecondInstallRenamesTheLink)
{
    const TRemoteBase viewer = Viewer();
    manager_->InstallViewerShortcut(&viewer);
    const QString renamed = home_->Desktop() + QStringLiteral("/My viewer.desktop");
    // The moved link plays a link that the user renamed after the first install.
    ASSERT_TRUE(testsupport::Move(Link(), renamed));
    const QByteArray package = ReadFile(filetype::MimePackagePath(QStringLiteral("Vistrel 2%")));
    manager_->InstallViewerShortcut(&viewer);
    EXPECT_EQ(ShellSandbox::LinkNames(home_->Desktop()), QStringList{QStringLiteral("Vistrel 2%.desktop")});
    EXPECT_EQ(ShellSandbox::LinkCommand(Link()), QStringList{exe_});
    // The package bytes must be identical, showing the second install did not rewrite the file
    // type.
    EXPECT_EQ(ReadFile(filetype::MimePackagePath(QStringLiteral("Vistrel 2%"))), package);
}

TEST_F(ViewerShortcutTest, RegisteredExtensionKept)
{
    // An existing default value for the extension means it belongs to another class. Neither the
    // extension, the class nor the MIME package is then written, but the link still is.
    envtest::SetString(HKEY_CLASSES_ROOT, QStringLiteral(".vrl"), QString(), QStringLiteral("Other.Viewer"));
    const TRemoteBase viewer = Viewer();
    manager_->InstallViewerShortcut(&viewer);
    EXPECT_EQ(Classes(QStringLiteral(".vrl")), QStringLiteral("Other.Viewer"));
    EXPECT_FALSE(TRegistry(HKEY_CLASSES_ROOT).KeyExists(QStringLiteral("Vistrel 2%")));
    EXPECT_FALSE(QFile::exists(filetype::MimePackagePath(QStringLiteral("Vistrel 2%"))));
    EXPECT_EQ(ShellSandbox::LinkNames(home_->Desktop()), QStringList{QStringLiteral("Vistrel 2%.desktop")});
}

TEST_F(ViewerShortcutTest, OtherPackagesAndMissingViewerDoNothing)
{
    // A null base, a base of another package and a base whose program is not installed each leave
    // no Desktop folder, no record and no extension key.
    manager_->InstallViewerShortcut(nullptr);
    TRemoteBase other = Viewer();
    other.SetDisplayName(QStringLiteral("Tiles"));
    manager_->InstallViewerShortcut(&other);
    const TRemoteBase missing = Viewer(QStringLiteral("Vistrel 3.7z"));
    manager_->InstallViewerShortcut(&missing);
    EXPECT_FALSE(QFile::exists(home_->Desktop()));
    EXPECT_FALSE(manager_->IsViewerLinkDone(product_->GetDisplayName(false), QStringLiteral("Vistrel 3")));
    EXPECT_FALSE(TDownloadManager::FileTypeKeyExists(QStringLiteral(".vrl")));
}

} // namespace
} // namespace installtest
