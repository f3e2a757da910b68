/*
 * Checks how the general module handles product lines: codes read into line numbers and back, the
 * registry key picked per line and generation, and the shortcut list built for an installed
 * product from the folder's Setup.ini, language ini and text library. The shortcut test needs the
 * global TLUM pointing at a loaded TXMLTlumaczenie while GetShortcutsToAdd runs, and reads the
 * expected display names from that same object.
 */
#include "environment/general_mod.h"
#include "environment/translation.h"
#include "tests/support/environment/environment_fixture.h"

#include <gtest/gtest.h>

using testsupport::TestEnvironment;

TEST(ProductLines, CodesReadWithoutCaseOrBlanksAndBack)
{
    TestEnvironment env;
    const auto module = envtest::MakeGeneralMod(env);
    const std::pair<const char *, int> codes[] = {
        {"ZL", 1},   {"zlp", 2},   {"ZLD", 3}, {" zv", 4}, {" zpro ", 5},
        {"ZPROD", 6}, {"ZPRO2", 0}, {"", 0},    {"Z L", 0},
    };
    for (const auto &[code, line] : codes)
        EXPECT_EQ(int(module->ProductLineFromCode(QString::fromLatin1(code))), line) << code;
    const char *const names[] = {"", "ZL", "ZLP", "ZLD", "ZV", "ZPRO", "ZPROD", ""};
    for (int line = 0; line <= 7; ++line)
        EXPECT_EQ(module->ProductLineCode(EProductLine(line)), QString::fromLatin1(names[line])) << line;
}

TEST(ProductLines, RegistryKeyPerLineAndGeneration)
{
    const char *const table[][3] = {
        {"ZORVNOTHING", "ZORVNOTHING", "ZORVNOTHING\\INSTALLATIONS"},
        {"ZORVLUMIO3", "ZORVLUMIO2", "ZORVLUMIO\\INSTALLATIONS"},
        {"ZORVLUMIO3", "ZORVLUMIO2", "ZORVLUMIO_KORVELL\\INSTALLATIONS"},
        {"ZORVLUMIO3", "ZORVLUMIO2", "ZORVLUMIO\\INSTALLATIONS"},
        {"ZORVVANTOR7", "ZORVVANTOR6", "ZORVVANTOR\\INSTALLATIONS"},
        {"ZORVLUMIOPRO3", "ZORVLUMIOPRO", "PLEASEDONTFINDME"},
        {"ZORVLUMIOPRO3", "ZORVLUMIOPRO", "PLEASEDONTFINDME"},
        {"ZORVNOTHING", "ZORVNOTHING", "ZORVNOTHING\\INSTALLATIONS"},
    };
    for (int line = 0; line <= 7; ++line) {
        for (int generation = 0; generation < 3; ++generation) {
            EXPECT_EQ(TGeneralMod::GetProductRegistryKey(line, generation),
                      QStringLiteral("SOFTWARE\\VELDMARK\\") + QString::fromLatin1(table[line][generation]))
                << line << "/" << generation;
        }
    }
    EXPECT_EQ(TGeneralMod::GetProductRegistryKey(3, 1), QStringLiteral("SOFTWARE\\VELDMARK\\ZORVLUMIO2"));
    EXPECT_EQ(TGeneralMod::GetProductRegistryKey(4, 3), QStringLiteral("SOFTWARE\\VELDMARK\\ZORVNOTHING"));
    EXPECT_EQ(TGeneralMod::GetProductRegistryKey(-1, 0), QStringLiteral("SOFTWARE\\VELDMARK\\ZORVNOTHING"));
    EXPECT_EQ(TGeneralMod::GetProductRegistryKey(1, -1), QStringLiteral("SOFTWARE\\VELDMARK\\ZORVNOTHING"));
    EXPECT_EQ(TGeneralMod::GetMakerRegistryKey(), QStringLiteral("SOFTWARE\\VELDMARK"));
    EXPECT_EQ(TGeneralMod::GetInstallationsRegistryKey(), QStringLiteral("SOFTWARE\\VELDMARK\\INSTALLATIONS"));
}

TEST(ProductLines, TenShortcutsWithUserTextsAndUninstallerArguments)
{
    TestEnvironment env;
    const QString folder = envtest::ProgramFolder(env);
    envtest::InstallTextLibrary(folder);
    envtest::InstallDeliveredDatabase(folder);
    envtest::WriteJezykIni(folder, QStringLiteral("lang1"));
    // LINE=ZPRO is the product code the uninstaller shortcut passes as /product:ZPRO, beside the
    // language code lang1 written just before.
    testsupport::WriteFile(folder + QStringLiteral("/Setup.ini"), "[INFOPROD]\r\nLINE=ZPRO\r\n");
    const auto module = envtest::MakeGeneralMod(env);
    TXMLTlumaczenie texts(folder, QStringLiteral("Quillon"), QStringLiteral("translation.xgz"), module.get());
    ASSERT_TRUE(texts.LoadLanguages());
    TLUM = &texts;
    const auto shortcuts = module->GetShortcutsToAdd(QStringLiteral("Lumio.exe"), QStringLiteral("V3_I6x86"),
                                                     QStringLiteral("ZORV Lumio PRO 3"));
    // texts is a local, so TLUM is cleared before it leaves scope and no later test sees a pointer
    // to it.
    TLUM = nullptr;

    struct Row {
        const char *exe;
        const char *sub;
        int text; // -1: the title
        const char *flags;
    };
    // Ten shortcuts in a fixed order: the product twice with different flags, the other programs
    // named by library texts 180 to 185, and the uninstaller last; flag digits read WarnIfMissing,
    // Flag2, StartMenu, Flag4, Flag5.
    const Row rows[] = {
        {"Lumio.exe", "V3_I6x86", -1, "11010"}, {"Lumio.exe", "V3_I6x86", -1, "11100"},
        {"Brennic.exe", "", 180, "01010"},      {"Brennic.exe", "", 180, "01100"},
        {"Quillon.exe", "", 181, "01110"},      {"Selmark.exe", "", 182, "01100"},
        {"Tavisko.exe", "", 185, "01100"},      {"Dovrant.exe", "", 183, "01100"},
        {"Vistrel.exe", "Vistrel", 184, "01110"}, {"uninstall.exe", "", -1, "10001"},
    };
    ASSERT_EQ(shortcuts.size(), std::size(rows));
    for (size_t i = 0; i < shortcuts.size(); ++i) {
        const TShortcutToAdd &s = shortcuts[i];
        const Row &row = rows[i];
        EXPECT_EQ(s.ExeName, QString::fromLatin1(row.exe)) << i;
        EXPECT_EQ(s.SubFolder, QString::fromLatin1(row.sub)) << i;
        const QString name = row.text < 0 ? QStringLiteral("ZORV Lumio PRO 3") : texts.GetText(row.text);
        EXPECT_EQ(s.DisplayName, name) << i;
        // The expected name comes from the same lookup, so the equality above would also pass if
        // both read "No translation"; this rules that text out.
        EXPECT_NE(s.DisplayName, QStringLiteral("No translation")) << i;
        const QString flags = QStringLiteral("%1%2%3%4%5").arg(int(s.WarnIfMissing)).arg(int(s.Flag2))
                                  .arg(int(s.StartMenu)).arg(int(s.Flag4)).arg(int(s.Flag5));
        EXPECT_EQ(flags, QString::fromLatin1(row.flags)) << i;
        EXPECT_EQ(s.Arguments.isEmpty(), i != 9) << i;
    }
    EXPECT_EQ(shortcuts[9].Arguments, QStringLiteral("/product:ZPRO /langcode:lang1"));
}
