/*
 * Tests the ShellOps helpers and WriteUninstallEntry. The helpers split version texts into four
 * numbers, read a module's file version, strip version suffixes from names and map Windows
 * folders. UninstallEntryTest works on the HKEY_LOCAL_MACHINE store of the test environment
 * through TRegistry, with keys addressed below kUninstallKey. Its tests check which product keys
 * are removed, which values the entry gets, where the icon points, and that a repeated identical
 * write leaves the store file untouched.
 */
#include "install/shell_ops.h"
#include "platform/drive_path.h"
#include "platform/registry.h"
#include "tests/install/shell_sandbox.h"
#include "tests/support/pe_builder.h"
#include "tests/support/test_environment.h"

#include <QDir>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

TEST(ShellOpsVersionText, SplitOnPointsOnly)
{
    using Parts = std::array<int32_t, 4>;
    const struct {
        const char *text;
        Parts parts;
    } cases[] = {
        {"2.0.4.3", {2, 0, 4, 3}},   {"2.0.4", {2, 0, -1, 4}},       {"2.0", {2, -1, -1, 0}},
        {"2", {-1, -1, -1, -1}},     {"2, 0, 4, 3", {-1, -1, -1, -1}}, {"", {-1, -1, -1, -1}},
        {".2.0.4", {-1, -1, -1, -1}}, {" 2.0.4.5 ", {2, 0, 4, 5}},    {"x.1.2.3", {-1, 1, 2, 3}},
        {"2.0.4.5.9", {2, 0, 4, 5}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ShellOps::SplitVersionText(QString::fromLatin1(c.text)), c.parts);
    }
}

TEST(ShellOpsVersionText, FileVersionOfAModule)
{
    testsupport::TestEnvironment env;
    const QString module = env.FilePath(QStringLiteral("pavix.dll"));
    testsupport::PeVersionOptions options;
    options.strings = {{QStringLiteral("FileVersion"), QStringLiteral(" 2.0.4.5 ")}};
    // The FileVersion string has blanks at both ends; the returned text is trimmed.
    testsupport::WritePeWithVersion(module, options);
    std::array<int32_t, 4> parts{};
    EXPECT_EQ(ShellOps::GetFileVersionParts(module, parts), QStringLiteral("2.0.4.5"));
    EXPECT_EQ(parts, (std::array<int32_t, 4>{2, 0, 4, 5}));
    EXPECT_EQ(ShellOps::GetFileVersionParts(env.FilePath(QStringLiteral("none.dll")), parts), QString());
    EXPECT_EQ(parts, (std::array<int32_t, 4>{-1, -1, -1, -1}));
}

TEST(ShellOpsKeyNames, VersionStrippedFromFamilyKeys)
{
    const struct {
        const char *name;
        const char *stripped;
    } cases[] = {
        {"ZORV Lumio 2.0.4", "ZORV Lumio"}, {"ZORV Lumio v2", "ZORV Lumio"}, {"ZORV Lumio", "ZORV Lumio"},
        {"Zorv Vantor 6", "Zor Vantor"},    {"Other 2.0", ""},              {"zorV1.2", "zorV"},
        {"Zor", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShellOps::StripVersionText(QString::fromLatin1(c.name)), QString::fromLatin1(c.stripped));
    }
    // Empty pieces from leading, repeated and trailing separators are dropped.
    EXPECT_EQ(SplitAtChars(QStringLiteral("..a.b..c."), QStringLiteral(".")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(JoinTexts({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("-")), QStringLiteral("a-b"));
}

TEST(ShellOpsFolders, WindowsFoldersFromTheDriveMapping)
{
    testsupport::TestEnvironment env;
    const ShellOps shell;
    EXPECT_EQ(shell.GetSystemDir(), platform::SystemFolder());
    // The system folder is mapped into the test environment's folder, so the tests never touch a
    // real Windows tree.
    EXPECT_TRUE(shell.GetSystemDir().startsWith(env.Path()));
    EXPECT_EQ(shell.GetWow64SystemDir(), shell.GetSystemDir());
    EXPECT_EQ(shell.GetFontsDir(), platform::MapWindowsPath(QStringLiteral("C:\\windows\\Fonts")));
    EXPECT_TRUE(shell.GetTempDir().endsWith(u'/'));
}

class UninstallEntryTest : public ::testing::Test {
protected:
    // The leading backslash makes the key path start at the root of the hive.
    static QString Key(const QString &name) { return QLatin1Char('\\') + kUninstallKey + u'\\' + name; }
    static void AddKey(const QString &name)
    {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(Key(name), true));
        reg.WriteString(QStringLiteral("DisplayName"), name);
    }
    static bool HasKey(const QString &name) { return TRegistry(HKEY_LOCAL_MACHINE).KeyExists(Key(name)); }
    static QString Value(const QString &name, const QString &value)
    {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        return reg.OpenKeyReadOnly(Key(name)) ? reg.ReadString(value) : QStringLiteral("<no key>");
    }

    testsupport::TestEnvironment env_;
    // The trailing '/' lets the expected paths below append file names directly.
    QString folder_ = env_.FilePath(QStringLiteral("prog")) + u'/';
};

TEST_F(UninstallEntryTest, VersionedKeysOfTheProductGoOthersStay)
{
    // The lower-case "v" of "zorv" goes with the version letters, so only a
    // key spelt with a capital V can match.
    for (const char *name : {"ZORV Lumio 2.0.4", "ZORV Lumio v3", "ZORV Lumio", "ZORV Lumio Pro 1.0", "Lumio 2.0",
                             "Other 2.0", "zorv lumio 2.0"})
        AddKey(QString::fromLatin1(name));
    {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(Key(QStringLiteral("ZORV Lumio")), false));
        reg.WriteString(QStringLiteral("Extra"), QStringLiteral("kept"));
    }
    ShellOps shell;
    shell.WriteUninstallEntry(folder_, QStringLiteral("ZORV Lumio"), QStringLiteral("Lumio.exe"),
                              QStringLiteral("/product:ZL /langcode:lang1"));
    EXPECT_FALSE(HasKey(QStringLiteral("ZORV Lumio 2.0.4")));
    EXPECT_FALSE(HasKey(QStringLiteral("ZORV Lumio v3")));
    for (const char *name : {"ZORV Lumio Pro 1.0", "Lumio 2.0", "Other 2.0", "zorv lumio 2.0"})
        EXPECT_TRUE(HasKey(QString::fromLatin1(name))) << name;
    const QString entry = QStringLiteral("ZORV Lumio");
    EXPECT_EQ(Value(entry, QStringLiteral("DisplayName")), entry);
    EXPECT_EQ(Value(entry, QStringLiteral("DisplayVersion")), folder_);
    EXPECT_EQ(Value(entry, QStringLiteral("UninstallString")),
              folder_ + QStringLiteral("uninstall.exe /product:ZL /langcode:lang1"));
    EXPECT_EQ(Value(entry, QStringLiteral("Publisher")), QStringLiteral("Veldmark"));
    EXPECT_EQ(Value(entry, QStringLiteral("DisplayIcon")), folder_ + QStringLiteral("Lumio.exe"));
    EXPECT_EQ(Value(entry, QStringLiteral("Extra")), QStringLiteral("kept"));
}

TEST_F(UninstallEntryTest, NoEntryWithoutADisplayName)
{
    // A key that a non-empty display name could match is present, yet nothing is removed.
    AddKey(QStringLiteral("Other 2.0"));
    AddKey(QStringLiteral("ZORV 2.0"));
    ShellOps shell;
    shell.WriteUninstallEntry(folder_, QString(), QStringLiteral("Lumio.exe"), QString());
    EXPECT_TRUE(HasKey(QStringLiteral("Other 2.0")));
    EXPECT_TRUE(HasKey(QStringLiteral("ZORV 2.0")));
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kUninstallKey));
    // The uninstall key itself gets no values when the display name is empty.
    EXPECT_EQ(reg.GetValueNames(), QStringList());
}

TEST_F(UninstallEntryTest, IconInTheEditionFolderOnlyWhenThere)
{
    ShellOps shell;
    const QString name = QStringLiteral("ZORV Vantor");
    // Because the program exists in this edition subfolder, DisplayIcon points into it instead of
    // at the top folder.
    WriteFile(folder_ + QStringLiteral("V3_I6x86/Vantor.exe"), "MZ");
    shell.WriteUninstallEntry(folder_, name, QStringLiteral("Vantor.exe"), QString());
    EXPECT_EQ(Value(name, QStringLiteral("DisplayIcon")), folder_ + QStringLiteral("V3_I6x86/Vantor.exe"));
    EXPECT_EQ(Value(name, QStringLiteral("UninstallString")), folder_ + QStringLiteral("uninstall.exe "));
}

// Finalisation runs more than once a run; the second time the store is not
// rewritten at all.
TEST_F(UninstallEntryTest, WrittenAgainChangesNothing)
{
    ShellOps shell;
    shell.WriteUninstallEntry(folder_, QStringLiteral("ZORV Lumio"), QStringLiteral("Lumio.exe"), QStringLiteral("/x"));
    const QString store = platform::RegistryFilePath(HKEY_LOCAL_MACHINE);
    const QByteArray before = ReadFile(store);
    // The watch pins the store before the second write, so a rewrite would show as a new inode.
    const installtest::WriteWatch watch(env_.FilePath(QStringLiteral("pins")), {store});
    shell.WriteUninstallEntry(folder_, QStringLiteral("ZORV Lumio"), QStringLiteral("Lumio.exe"), QStringLiteral("/x"));
    EXPECT_EQ(ReadFile(store), before);
    EXPECT_EQ(watch.Rewritten(), QStringList());
    // The watch does see a change of the store.
    shell.WriteUninstallEntry(folder_, QStringLiteral("ZORV Lumio"), QStringLiteral("Lumio.exe"), QStringLiteral("/y"));
    EXPECT_EQ(watch.Rewritten(), QStringList{store});
}

} // namespace
