/*
 * Tests of the finishing step. For each product class, the tests check which uninstall entries,
 * menu and desktop links, icon records and manual links it creates. A second run must rewrite
 * nothing. The engine path is copied into the third-generation key only when its file exists. The
 * desktop icon waits for the tile module, and only PDF files become manual links.
 */
#include "environment/general_mod.h"
#include "install/finish_installation.h"
#include "install/shell_ops.h"
#include "platform/drive_path.h"
#include "platform/registry.h"
#include "products/kitchen_products.h"
#include "products/tile_products.h"
#include "tests/install/finish_fixture.h"
#include "tests/support/confined_changes.h"
#include "tests/support/environment/environment_fixture.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using envtest::ReadString;
using envtest::SetString;

namespace installtest {
namespace {

// Lays out a product's files in the program folder and reads the registry values that finishing
// writes.
class FinishInstallationTest : public FinishFixture {
protected:
    // The product's program, its tile module, the updater and a manual; the
    // uninstaller is missing.
    void InstallFiles(const TAplikacja &product)
    {
        // The program goes into the edition folder when the product has one, else into the top of
        // the program folder.
        Touch(product.GetEditionDir().isEmpty() ? product.GetExeName()
                                                : product.GetEditionDir() + u'/' + product.GetExeName());
        Touch(product.GetEditionDir() + QStringLiteral("/pavix.dll"));
        // uninstall.exe is left out on purpose, so a missing-file line can be expected in the log.
        Touch(QStringLiteral("Quillon.exe"));
        Touch(QStringLiteral("manuals/Guide.pdf"));
        Touch(QStringLiteral("manuals/readme.txt"));
    }
    QString UninstallValue(const QString &displayName, const QString &value) const
    {
        return ReadString(HKEY_LOCAL_MACHINE, kUninstallKey + u'\\' + displayName, value);
    }
    QString IconValue(const QString &displayName) const { return ReadString(HKEY_CURRENT_USER, kIcosKey, displayName); }
};

// Every product gets its uninstall entry; only the updated second-generation
// editions get menu links, the engine path and the desktop icon, and only
// the professional tile edition its manuals.
TEST_F(FinishInstallationTest, WhatEachProductClassGets)
{
    using Make = std::function<std::shared_ptr<TAplikacja>()>;
    // edition applies only to second-generation products; links and manuals are the outcomes
    // expected for that case.
    const struct {
        const char *name;
        Make make;
        bool edition;
        bool links;
        bool manuals;
    } cases[] = {
        {"Lumio 2", [this] { return AddProduct<TZorvLumio2>(); }, true, true, false},
        {"Lumio 2 plain", [this] { return AddProduct<TZorvLumio2>(); }, false, false, false},
        {"Vantor 6", [this] { return AddProduct<TZorvVantor6>(); }, true, true, false},
        {"Lumio Pro", [this] { return AddProduct<TZorvLumioPro>(); }, true, true, true},
        {"Lumio Pro plain", [this] { return AddProduct<TZorvLumioPro>(); }, false, false, false},
        {"Vantor 7", [this] { return AddProduct<TZorvVantor7>(QStringLiteral("V3_I6x86")); }, true,
         false, false},
        {"Lumio 3", [this] { return AddProduct<TZorvLumio3>(QStringLiteral("V3_I6x86")); }, true,
         false, false},
        {"Lumio Pro 3", [this] { return AddProduct<TZorvLumioPro3>(QStringLiteral("V3_I6x86")); },
         true, false, false},
        {"Lumio", [this] { return AddProduct<TZorvLumio>(); }, true, false, false},
        {"Vantor", [this] { return AddProduct<TZorvVantor>(); }, true, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Products, home, icon key and log are all reset, so one case's links or log lines cannot
        // pass for the next case's.
        dm_->Products.clear();
        ASSERT_TRUE(testsupport::Remove(home_->Home()));
        TRegistry(HKEY_CURRENT_USER).DeleteKey(QLatin1Char('\\') + kIcosKey);
        GeneralMod->InstallationLog.Clear();
        const std::shared_ptr<TAplikacja> product = c.make();
        // Only TAplikacja2 products have Edition, so for the other classes c.edition has no
        // effect.
        if (auto *second = dynamic_cast<TAplikacja2 *>(product.get()))
            second->Edition = c.edition;
        InstallFiles(*product);
        manager_->FinishInstallation();

        const QString name = product->GetDisplayName(false);
        const QString title = product->GetTitle();
        // Every case expects this uninstall command, with the product's short code and the
        // language code.
        EXPECT_EQ(UninstallValue(name, QStringLiteral("UninstallString")),
                  Program() + QStringLiteral("uninstall.exe /product:") + product->GetShortCode()
                      + QStringLiteral(" /langcode:lang1"));
        QStringList menu;
        if (c.links) {
            // With links there are two menu entries, the program and the one titled
            // ProductText(181), which the next test shows starting Quillon.exe. Only Guide.pdf
            // becomes a manual link, and readme.txt is skipped.
            menu = QStringList{title + u'/' + title + QStringLiteral(".desktop"),
                               title + u'/' + ProductText(181) + QStringLiteral(".desktop")};
            if (c.manuals)
                menu += title + u'/' + ProductText(186) + QStringLiteral("/Guide.desktop");
            menu.sort();
        }
        EXPECT_EQ(FilesBelow(home_->Applications()), menu);
        EXPECT_EQ(ShellSandbox::LinkNames(home_->Desktop()),
                  c.links ? QStringList{title + QStringLiteral(".desktop")} : QStringList());
        EXPECT_EQ(IconValue(name), c.links ? title : QString());
        const QStringList log = InstallationLog();
        // The missing uninstaller and the finishing failure are expected in the log exactly when
        // the case gets links.
        EXPECT_EQ(log.contains(kFileMissing + Program() + QStringLiteral("uninstall.exe")), c.links);
        EXPECT_EQ(log.contains(kFinalizingFailed), c.links);
    }
}

TEST_F(FinishInstallationTest, LinksStartTheEditionsProgram)
{
    auto product = AddProduct<TZorvLumio2>();
    product->Edition = true;
    InstallFiles(*product);
    manager_->FinishInstallation();
    // With Edition on, all links start the program inside the V3_I6x86 folder.
    const QString exe = Program() + QStringLiteral("V3_I6x86/") + product->GetExeName();
    const QString title = product->GetTitle();
    EXPECT_EQ(ShellSandbox::LinkCommand(home_->Desktop() + u'/' + title + QStringLiteral(".desktop")), QStringList{exe});
    EXPECT_EQ(ShellSandbox::LinkCommand(home_->Applications() + u'/' + title + u'/' + title + QStringLiteral(".desktop")),
              QStringList{exe});
    EXPECT_EQ(ShellSandbox::LinkCommand(home_->Applications() + u'/' + title + u'/' + ProductText(181)
                                        + QStringLiteral(".desktop")),
              QStringList{Program() + QStringLiteral("Quillon.exe")});
}

// Run again, finalisation rewrites neither the registry stores nor the
// links, and an icon the user removed stays removed.
TEST_F(FinishInstallationTest, SecondRunChangesNothing)
{
    auto product = AddProduct<TZorvLumioPro>();
    product->Edition = true;
    InstallFiles(*product);
    // The engine path is set and its file is created, so the first run finishes that step too, and
    // the second run has nothing left to write.
    SetString(HKEY_CURRENT_USER, TGeneralMod::GetProductRegistryKey(5, 1), QStringLiteral("defaultIDav"),
              QStringLiteral("C:\\IntelliCAD\\icad.exe"));
    testsupport::WriteFile(platform::MapWindowsPath(QStringLiteral("C:\\IntelliCAD\\icad.exe")), "MZ");
    manager_->FinishInstallation();
    // This stands for a user who deleted the icon; the second run must not bring it back.
    testsupport::Remove(home_->Desktop());

    const QStringList files = FilesBelow(home_->Applications());
    // There are three menu files: the program, the ProductText(181) entry and the Guide manual of
    // the professional edition.
    EXPECT_EQ(files.size(), 3);
    QStringList watched{platform::RegistryFilePath(HKEY_CURRENT_USER), platform::RegistryFilePath(HKEY_LOCAL_MACHINE)};
    for (const QString &file : files)
        watched += home_->Applications() + u'/' + file;
    // The registry stores are watched along with the links, so any rewrite of a stored value shows
    // up, even one that writes the same value.
    const WriteWatch watch(env_.FilePath(QStringLiteral("pins")), watched);
    manager_->FinishInstallation();
    EXPECT_EQ(watch.Rewritten(), QStringList());
    EXPECT_EQ(FilesBelow(home_->Applications()), files);
    EXPECT_FALSE(QFile::exists(home_->Desktop()));
}

TEST_F(FinishInstallationTest, EnginePathCarriedToTheThirdGenerationKey)
{
    auto product = AddProduct<TZorvVantor6>();
    const QString second = TGeneralMod::GetProductRegistryKey(4, 1);
    const QString third = TGeneralMod::GetProductRegistryKey(4, 0);
    const QString engine = QStringLiteral("C:\\IntelliCAD\\icad.exe");

    SetString(HKEY_CURRENT_USER, second, QStringLiteral("defaultIDav"), engine);
    // The engine file does not exist yet, so nothing is copied and one finishing failure is
    // logged.
    manager_->CopyDefaultIDav();
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, third, QStringLiteral("defaultIDav")), QString());
    EXPECT_EQ(InstallationLog().count(kFinalizingFailed), 1);

    testsupport::WriteFile(platform::MapWindowsPath(engine), "MZ");
    // Now the file exists and the path is copied; the failure count stays at 1, so this success
    // logs no new failure.
    manager_->CopyDefaultIDav();
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, third, QStringLiteral("defaultIDav")), engine);
    EXPECT_EQ(InstallationLog().count(kFinalizingFailed), 1);

    // An integer where a string is expected logs kDefaultIDavFailed and leaves the
    // third-generation value as it was.
    envtest::SetInteger(HKEY_CURRENT_USER, second, QStringLiteral("defaultIDav"), 7);
    manager_->CopyDefaultIDav();
    EXPECT_TRUE(InstallationLog().contains(kDefaultIDavFailed));
    EXPECT_EQ(ReadString(HKEY_CURRENT_USER, third, QStringLiteral("defaultIDav")), engine);
}

// Without the tile module there is no icon and no record, so a later
// finalisation tries again.
TEST_F(FinishInstallationTest, DesktopIconWaitsForTheTileModule)
{
    auto product = AddProduct<TZorvLumio2>();
    product->Edition = true;
    Touch(QStringLiteral("V3_I6x86/") + product->GetExeName());
    manager_->FinishInstallation();
    EXPECT_EQ(ShellSandbox::LinkNames(home_->Desktop()), QStringList());
    EXPECT_FALSE(manager_->IsIconCreated(product->GetDisplayName(false)));
    // The module is created in upper case here, while InstallFiles writes it in lower case; either
    // name lets the icon appear.
    Touch(QStringLiteral("V3_I6x86/PAVIX.DLL"));
    manager_->FinishInstallation();
    EXPECT_EQ(ShellSandbox::LinkNames(home_->Desktop()), QStringList{product->GetTitle() + QStringLiteral(".desktop")});
    EXPECT_TRUE(manager_->IsIconCreated(product->GetDisplayName(false)));
}

TEST_F(FinishInstallationTest, ManualsOnlyFromPdfFiles)
{
    // The manuals folder does not exist yet, so no links come from it.
    manager_->AddManualShortcuts(QStringLiteral("T"), Program() + QStringLiteral("manuals"));
    EXPECT_EQ(FilesBelow(home_->Applications()), QStringList());
    Touch(QStringLiteral("manuals/notes.txt"));
    Touch(QStringLiteral("manuals/Part.One.PDF"));
    // A folder named like a PDF gives no link. Part.One.PDF shows that the suffix matches in any
    // case and that only the last suffix is dropped, as in b.c.pdf giving b.c.
    QDir().mkpath(Program() + QStringLiteral("manuals/folder.pdf"));
    manager_->AddManualShortcuts(QStringLiteral("T"), Program() + QStringLiteral("manuals"));
    EXPECT_EQ(FilesBelow(home_->Applications()),
              QStringList{QStringLiteral("T/") + ProductText(186) + QStringLiteral("/Part.One.desktop")});
    EXPECT_EQ(TDownloadManager::ManualLinkName(QStringLiteral("/a/b.c.pdf")), QStringLiteral("b.c"));
}

} // namespace
} // namespace installtest
