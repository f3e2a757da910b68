/*
 * Checks the machine facts that TGeneralMod gathers and logs at start-up: processor name and
 * speed, system version code and bitness, admin rights, the language code, and the values it
 * writes back to the registry. Facts come from a TFixedMachineFacts based on envtest::WindowsTen
 * and passed to MakeGeneralMod, so each case changes only the fields it tests.
 * ProcessorFactsFromCpuInfo parses the same processor facts from cpuinfo-style text.
 * LangIdFromLocale and PreselectedLanguage map locales to Windows language ids and to a
 * preselected entry.
 */
#include "environment/general_mod.h"
#include "environment/language_ids.h"
#include "environment/machine_facts.h"
#include "tests/support/environment/environment_fixture.h"

#include <gtest/gtest.h>

using testsupport::ScopedEnv;
using testsupport::TestEnvironment;

namespace {

// Returns the only log line that contains prefix, or a marker with the match count, so a missing
// or repeated line shows up in the failure message.
QString LogLine(const TGeneralMod &module, const QString &prefix)
{
    const QStringList lines = module.InstallationLog.Lines().filter(prefix);
    return lines.size() == 1 ? lines.front() : QStringLiteral("<%1 lines>").arg(lines.size());
}

} // namespace

TEST(Machine, ProcessorNameFallsBackToIdentifierThenUnknown)
{
    struct Case {
        std::optional<QString> name;
        std::optional<QString> identifier;
        std::optional<int32_t> mhz;
        const char *line;
    };
    // A blank name or the literal Nieznany falls back to the identifier, and any other name is
    // logged untrimmed. With neither name nor identifier the line shows Nieznany, and a missing
    // speed shows 0.
    const Case cases[] = {
        {QStringLiteral("Intel X"), QStringLiteral("Intel64 Family 6"), 3192, "CPU: Intel X, MHz: 3192"},
        {QStringLiteral("   "), QStringLiteral("Intel64 Family 6"), std::nullopt, "CPU: Intel64 Family 6, MHz: 0"},
        {QStringLiteral("Nieznany"), QStringLiteral("AMD64 Family 23"), 2000, "CPU: AMD64 Family 23, MHz: 2000"},
        {QStringLiteral(" Padded "), std::nullopt, std::nullopt, "CPU:  Padded , MHz: 0"},
        {std::nullopt, std::nullopt, std::nullopt, "CPU: Nieznany, MHz: 0"},
        {std::nullopt, std::nullopt, 1800, "CPU: Nieznany, MHz: 1800"},
    };
    for (const Case &c : cases) {
        TestEnvironment env;
        TFixedMachineFacts facts = envtest::WindowsTen();
        facts.ProcessorFacts = {c.name, c.identifier, c.mhz};
        const auto module = envtest::MakeGeneralMod(env, {}, &facts);
        EXPECT_EQ(LogLine(*module, QStringLiteral("CPU: ")), QString::fromLatin1(c.line));
    }
}

TEST(Machine, SystemVersionCodesBitnessAndAdminRights)
{
    struct Case {
        TSystemVersionFacts version;
        bool sixtyFour;
        const char *identifier;
        const char *system;
        const char *admin;
    };
    // Codes on NT: 10.0 and 6.2 give 0, 6.1 gives 9, 6.0 gives 8, 5.1 gives 7, 5.0 gives 6 and
    // 3.51 gives 4. On 9x, 4.0 gives 1, 4.90 gives 5, and 4.10 gives 2 or 3 depending on the extra
    // text. An unknown platform gives an empty name and 0. A set 64-bit flag with an x86
    // identifier still logs 32 bit. Admin rights are undetermined on NT and present elsewhere.
    const Case cases[] = {
        {{kPlatformNT, 10, 0, {}}, true, "Intel64 Family 6", "System: WINNT (0, 64 bit)", "Can't determine"},
        {{kPlatformNT, 6, 1, {}}, true, "Intel64 Family 6", "System: WINNT (9, 64 bit)", "Can't determine"},
        {{kPlatformNT, 6, 2, {}}, true, "Intel64 Family 6", "System: WINNT (0, 64 bit)", "Can't determine"},
        {{kPlatformNT, 5, 1, {}}, false, "x86 Family 6", "System: WINNT (7, 32 bit)", "Can't determine"},
        {{kPlatformNT, 6, 0, {}}, true, "x86 Family 6", "System: WINNT (8, 32 bit)", "Can't determine"},
        {{kPlatformNT, 5, 0, {}}, false, "x86 Family 6", "System: WINNT (6, 32 bit)", "Can't determine"},
        {{kPlatformNT, 3, 51, {}}, false, "x86 Family 6", "System: WINNT (4, 32 bit)", "Can't determine"},
        {{kPlatformWin9x, 4, 0, {}}, false, "x86 Family 5", "System: WIN9X (1, 32 bit)", "Present"},
        {{kPlatformWin9x, 4, 10, QStringLiteral(" A ")}, false, "x86 Family 6", "System: WIN9X (3, 32 bit)", "Present"},
        {{kPlatformWin9x, 4, 10, QStringLiteral("A")}, false, "x86 Family 6", "System: WIN9X (2, 32 bit)", "Present"},
        {{kPlatformWin9x, 4, 90, {}}, false, "x86 Family 6", "System: WIN9X (5, 32 bit)", "Present"},
        {{0, 1, 0, {}}, false, "x86 Family 6", "System:  (0, 32 bit)", "Present"},
    };
    for (const Case &c : cases) {
        TestEnvironment env;
        TFixedMachineFacts facts = envtest::WindowsTen();
        facts.VersionFacts = c.version;
        facts.SixtyFourBit = c.sixtyFour;
        facts.ProcessorFacts.Identifier = QString::fromLatin1(c.identifier);
        const auto module = envtest::MakeGeneralMod(env, {}, &facts);
        EXPECT_EQ(LogLine(*module, QStringLiteral("System: ")), QString::fromLatin1(c.system)) << c.system;
        EXPECT_EQ(LogLine(*module, QStringLiteral("Admin rights: ")), QStringLiteral("Admin rights: ") + QString::fromLatin1(c.admin));
    }
}

TEST(Machine, LanguageKeyKeepsOnlyFourLanguagesAndTracesTheLookup)
{
    struct Case {
        uint16_t id;
        const char *traced;
        const char *kept;
    };
    // Only lang0, lang1, lang2 and lang9 are kept; any other traced code, including an empty one,
    // becomes lang1.
    const Case cases[] = {
        {1045, "lang0", "lang0"}, {1031, "lang3", "lang1"}, {1041, "", "lang1"},  {1034, "lang9", "lang9"},
        {1029, "lang2", "lang2"}, {2057, "lang1", "lang1"}, {4122, "lang6", "lang1"}, {1035, "lang19", "lang1"},
    };
    for (const Case &c : cases) {
        TestEnvironment env;
        const QString trace = env.FilePath(QStringLiteral("trace.txt"));
        ScopedEnv traceTo("QUILLON_TRACE", trace.toUtf8());
        TFixedMachineFacts facts = envtest::WindowsTen();
        facts.LangId = c.id;
        const auto module = envtest::MakeGeneralMod(env, {}, &facts);
        EXPECT_EQ(module->winLangCode, QString::fromLatin1(c.kept)) << c.id;
        // The trace lists the id, its low ten bits and the bits above them, then the code found;
        // for example, 2057 traces as 9 and 2.
        const QStringList expected = {QStringLiteral("id"),     QString::number(c.id),
                                      QStringLiteral("idPrim"), QString::number(c.id & 1023),
                                      QStringLiteral("idSub"),  QString::number(c.id >> 10),
                                      QStringLiteral("winLangCode"), QString::fromLatin1(c.traced)};
        const QStringList lines = QString::fromUtf8(testsupport::ReadFile(trace)).split(QLatin1Char('\n'));
        // The trace may hold earlier output, so the block is located by its first line.
        const qsizetype at = lines.indexOf(QStringLiteral("id"));
        ASSERT_GE(at, 0) << c.id;
        EXPECT_EQ(lines.mid(at, expected.size()), expected) << c.id;
    }
}

TEST(Machine, FactsAreStoredInTheMachineRegistryAndTheScreenSaverIsSwitchedOff)
{
    TestEnvironment env;
    const QString desktop = QStringLiteral("Control Panel\\Desktop");
    envtest::SetString(HKEY_CURRENT_USER, desktop, QStringLiteral("ScreenSaveActive"), QStringLiteral("1"));
    // A stale speed value is planted so the test can see it removed when the speed is unknown.
    envtest::SetString(HKEY_LOCAL_MACHINE, QString::fromLatin1(kCentralProcessorKey), QStringLiteral("~MHz"), QStringLiteral("stale"));
    TFixedMachineFacts facts = envtest::WindowsTen();
    facts.ProcessorFacts.MHz = std::nullopt;
    envtest::MakeGeneralMod(env, {}, &facts);

    // The screen saver is switched off by writing 0 to the existing setting.
    EXPECT_EQ(envtest::ReadString(HKEY_CURRENT_USER, desktop, QStringLiteral("ScreenSaveActive")), QStringLiteral("0"));
    TRegistry machine(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(machine.OpenKeyReadOnly(QString::fromLatin1(kCentralProcessorKey)));
    EXPECT_EQ(machine.ReadString(QStringLiteral("ProcessorNameString")), *facts.ProcessorFacts.NameString);
    EXPECT_EQ(machine.ReadString(QStringLiteral("Identifier")), *facts.ProcessorFacts.Identifier);
    EXPECT_FALSE(machine.ValueExists(QStringLiteral("~MHz")));
    // A 64-bit machine gets a Wow6432Node key, and a later 32-bit start-up removes it.
    EXPECT_TRUE(machine.KeyExists(QStringLiteral("\\SOFTWARE\\Wow6432Node")));

    facts.SixtyFourBit = false;
    const auto module = envtest::MakeGeneralMod(env, {}, &facts);
    EXPECT_FALSE(machine.KeyExists(QStringLiteral("\\SOFTWARE\\Wow6432Node")));
    EXPECT_FALSE(module->Is64Bit);
}

TEST(Machine, ScreenSaverKeyIsNotCreated)
{
    TestEnvironment env;
    envtest::MakeGeneralMod(env);
    TRegistry user(HKEY_CURRENT_USER);
    // When the Desktop key is absent, start-up leaves it absent.
    EXPECT_FALSE(user.KeyExists(QStringLiteral("Control Panel\\Desktop")));
}

TEST(Machine, CpuInfoGivesTheFirstProcessorInWindowsTerms)
{
    // Only the first processor block is used. Its speed of 3191.998 is rounded to 3192, and the
    // identifier is built from vendor, family, model and stepping.
    const QByteArray intel = "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
                             "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\nstepping\t: 10\n"
                             "cpu MHz\t\t: 3191.998\n\nprocessor\t: 1\nmodel name\t: Other\ncpu MHz\t\t: 800.0\n";
    const TProcessorFacts facts = ProcessorFactsFromCpuInfo(intel);
    EXPECT_EQ(facts.NameString, QStringLiteral("Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"));
    EXPECT_EQ(facts.Identifier, QStringLiteral("Intel64 Family 6 Model 158 Stepping 10"));
    EXPECT_EQ(facts.MHz, 3192);

    const TProcessorFacts amd = ProcessorFactsFromCpuInfo(
        "vendor_id : AuthenticAMD\ncpu family : 23\nmodel : 113\nstepping : 0\nmodel name : AMD Ryzen 5\n");
    EXPECT_EQ(amd.Identifier, QStringLiteral("AMD64 Family 23 Model 113 Stepping 0"));
    // Without a cpu MHz line the speed stays unset.
    EXPECT_FALSE(amd.MHz);

    // Text without name, vendor or family fields yields no facts, and so does empty input.
    const TProcessorFacts arm = ProcessorFactsFromCpuInfo("processor : 0\nBogoMIPS : 50.00\nCPU implementer : 0x41\n");
    EXPECT_FALSE(arm.NameString);
    EXPECT_FALSE(arm.Identifier);
    EXPECT_FALSE(arm.MHz);
    EXPECT_FALSE(ProcessorFactsFromCpuInfo(QByteArray()).NameString);
}

TEST(LanguageIds, LocalesAndTheirPreselection)
{
    struct Case {
        QLocale locale;
        uint16_t id;
        int preselected;
    };
    // Both Serbian scripts and Croatian share preselection 4. Japanese and Welsh (mapped to 1024)
    // have no preselection, and the C locale counts as US English.
    const Case cases[] = {
        {QLocale(QLocale::Polish, QLocale::Poland), 1045, 0},
        {QLocale(QLocale::English, QLocale::UnitedStates), 1033, 1},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), 2057, 1},
        {QLocale(QLocale::Czech, QLocale::CzechRepublic), 1029, 2},
        {QLocale(QLocale::German, QLocale::Austria), 3079, 3},
        {QLocale(QLocale::Serbian, QLocale::LatinScript, QLocale::Serbia), 2074, 4},
        {QLocale(QLocale::Serbian, QLocale::CyrillicScript, QLocale::Serbia), 3098, 4},
        {QLocale(QLocale::Croatian, QLocale::Croatia), 1050, 4},
        {QLocale(QLocale::Russian, QLocale::Russia), 1049, 5},
        {QLocale(QLocale::Hungarian, QLocale::Hungary), 1038, 7},
        {QLocale(QLocale::Japanese, QLocale::Japan), 1041, -1},
        {QLocale(QLocale::Welsh, QLocale::UnitedKingdom), 1024, -1},
        {QLocale::c(), 1033, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LangIdFromLocale(c.locale), c.id) << c.locale.name().toStdString();
        EXPECT_EQ(PreselectedLanguage(c.id), c.preselected) << c.id;
    }
}
