/*
 * Checks how TGeneralMod finds the earlier and current installation folders of each product line
 * in the registry, and which product line the installation media declare in Setup.ini. Values are
 * seeded with the envtest helpers in HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE before
 * MakeGeneralMod runs. Every path found gets a trailing separator of its own kind.
 */
#include "environment/general_mod.h"
#include "tests/support/environment/environment_fixture.h"

#include <QDir>

#include <gtest/gtest.h>

using envtest::SetFloat;
using envtest::SetInteger;
using envtest::SetString;
using testsupport::TestEnvironment;

namespace {

const QString kMaker = QStringLiteral("SOFTWARE\\VELDMARK\\");
const QString kList = QStringLiteral("SOFTWARE\\VELDMARK\\INSTALLATIONS");

} // namespace

TEST(InstallationPaths, ElderPathIsTheLatestFirstGenerationEntryElseRunFrom)
{
    TestEnvironment env;
    const QString lumio = kMaker + QStringLiteral("ZORVLUMIO\\INSTALLATIONS");
    // Under the first product line's INSTALLATIONS key, each value name is a folder and its float
    // value a date. The latest date wins, and of the two dated 41000.5 the folder B is kept.
    SetFloat(HKEY_CURRENT_USER, lumio, QStringLiteral("C:\\Old\\A"), 40000.0);
    SetFloat(HKEY_CURRENT_USER, lumio, QStringLiteral("C:\\Old\\B"), 41000.5);
    // String, integer and 4-byte binary values are skipped, even when they are larger.
    SetString(HKEY_CURRENT_USER, lumio, QStringLiteral("C:\\Old\\NotADate"), QStringLiteral("99999"));
    SetInteger(HKEY_CURRENT_USER, lumio, QStringLiteral("C:\\Old\\Dword"), 99999);
    SetFloat(HKEY_CURRENT_USER, lumio, QStringLiteral("C:\\Old\\C"), 41000.5);
    {
        TRegistry registry(HKEY_CURRENT_USER);
        ASSERT_TRUE(registry.OpenKey(lumio, false));
        const char shortDate[4] = {1, 2, 3, 4};
        registry.WriteBinaryData(QStringLiteral("C:\\Old\\Short"), shortDate, 4);
    }
    TRegistry registry(HKEY_CURRENT_USER);
    // The second line's INSTALLATIONS key is created empty and the runfrom value below is empty,
    // so the second line ends up with no elder path.
    ASSERT_TRUE(registry.OpenKey(kMaker + QStringLiteral("ZORVLUMIO_KORVELL\\INSTALLATIONS"), true));
    SetString(HKEY_CURRENT_USER, kMaker + QStringLiteral("ZORVLUMIO2"), QStringLiteral("runfrom"), QString());
    // The third line has no INSTALLATIONS key, so its runfrom value is used, with a backslash
    // appended.
    SetString(HKEY_CURRENT_USER, kMaker + QStringLiteral("ZORVVANTOR6"), QStringLiteral("runfrom"), QStringLiteral("D:\\Vantor6"));

    const auto module = envtest::MakeGeneralMod(env);
    EXPECT_EQ(module->GetElderInstallationPath(EProductLine::ZorvLumio), QStringLiteral("C:\\Old\\B\\"));
    EXPECT_EQ(module->GetElderInstallationPath(EProductLine::ZorvLumioKorvell), QString());
    EXPECT_EQ(module->GetElderInstallationPath(EProductLine::ZorvVantor), QStringLiteral("D:\\Vantor6\\"));
    // Only non-empty elder paths are stored.
    EXPECT_EQ(module->ElderInstallationPaths.size(), 2u);
}

TEST(InstallationPaths, CurrentPathsFromMachineListThenUserListThenThirdGeneration)
{
    TestEnvironment env;
    // The machine list maps a product code to a subkey, whose PATH value holds the folder.
    SetString(HKEY_LOCAL_MACHINE, kList, QStringLiteral("ZL"), QStringLiteral("Lumio3Main"));
    SetString(HKEY_LOCAL_MACHINE, kList + QStringLiteral("\\Lumio3Main"), QStringLiteral("PATH"), QStringLiteral("C:\\Progs\\A"));
    SetString(HKEY_LOCAL_MACHINE, kList, QStringLiteral("ZV"), QStringLiteral("Kitchen"));
    // This entry differs from the first only in case, a trailing backslash and a space. It is not
    // taken, and the user list's entry for the same code is used instead.
    SetString(HKEY_LOCAL_MACHINE, kList + QStringLiteral("\\Kitchen"), QStringLiteral("PATH"), QStringLiteral("c:\\progs\\a\\ "));
    // This user entry is not used, because its code was already found in the machine list.
    SetString(HKEY_CURRENT_USER, kList, QStringLiteral("ZL"), QStringLiteral("Other"));
    SetString(HKEY_CURRENT_USER, kList + QStringLiteral("\\Other"), QStringLiteral("PATH"), QStringLiteral("E:\\Other"));
    SetString(HKEY_CURRENT_USER, kList, QStringLiteral("ZV"), QStringLiteral("K2"));
    SetString(HKEY_CURRENT_USER, kList + QStringLiteral("\\K2"), QStringLiteral("PATH"), QStringLiteral("E:\\Kitchen"));
    SetString(HKEY_CURRENT_USER, kList, QStringLiteral("ZLD"), QStringLiteral("Demo"));
    // An integer PATH gives no path.
    SetInteger(HKEY_CURRENT_USER, kList + QStringLiteral("\\Demo"), QStringLiteral("PATH"), 7);
    // Lines missing from both lists fall back to the runfrom value of their third-generation key,
    // with a slash appended to a slash-separated path.
    SetString(HKEY_CURRENT_USER, kMaker + QStringLiteral("ZORVLUMIO3"), QStringLiteral("runfrom"), QStringLiteral("/opt/lumio3"));
    SetString(HKEY_CURRENT_USER, kMaker + QStringLiteral("ZORVLUMIOPRO3"), QStringLiteral("runfrom"), QStringLiteral("G:\\Pro3"));

    const auto module = envtest::MakeGeneralMod(env);
    const std::map<EProductLine, QString> expected = {
        {EProductLine::ZorvLumio, QStringLiteral("C:\\Progs\\A\\")},
        {EProductLine::ZorvLumioKorvell, QStringLiteral("/opt/lumio3/")},
        {EProductLine::ZorvVantor, QStringLiteral("E:\\Kitchen\\")},
        {EProductLine::ZorvLumioPro, QStringLiteral("G:\\Pro3\\")},
    };
    EXPECT_EQ(module->CurrentInstallationPaths, expected);
}

TEST(InstallationPaths, MediaProductLineFromSetupIni)
{
    struct Case {
        const char *fileName;
        QByteArray content;
        int line;
    };
    // File name, section and key are matched without case, and the value is trimmed and unquoted.
    // An unknown value gives 0, and a file with another name is not read.
    const Case cases[] = {
        {"Setup.ini", "[INFOPROD]\r\nLINE= zv \r\n", 4},
        {"Setup.ini", "[INFOPROD]\r\nLINE=XYZ\r\n", 0},
        {"SETUP.INI", "[other]\r\nLINE=ZL\r\n[infoprod]\r\nline=\"ZLP\"\r\n", 2},
        {"readme.txt", "[INFOPROD]\r\nLINE=ZL\r\n", 0},
    };
    for (const Case &c : cases) {
        TestEnvironment env;
        testsupport::WriteFile(envtest::ProgramFolder(env) + QLatin1Char('/') + QString::fromLatin1(c.fileName), c.content);
        const auto module = envtest::MakeGeneralMod(env);
        EXPECT_EQ(int(module->MediaProductLine), c.line) << c.content.toStdString();
        EXPECT_EQ(module->InstallationFilesPath, envtest::ProgramFolder(env) + QLatin1Char('/'));
    }
}
