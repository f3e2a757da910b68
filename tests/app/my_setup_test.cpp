/*
 * Tests how TMySetup reads its command-line switches, and the start-up rule that turns a silent
 * run into a visible, forced one once the last update is a week old. Also tests how start-up
 * values in the program key are read when they have an unexpected type or size, and how
 * SaveLastUpdate and DeleteLastUpdate store and remove the last-update time. Each test that
 * touches the program key first builds its own TestEnvironment.
 */
#include "environment/last_update.h"
#include "environment/my_setup.h"
#include "platform/clock.h"
#include "platform/registry.h"
#include "platform/tdatetime.h"
#include "tests/app/program_run.h"

#include <gtest/gtest.h>

#include <functional>

#include <optional>

using testsupport::TestEnvironment;

namespace {

// All fields default to off, zero or empty, so a case lists only the fields it expects to be set.
struct Switches {
    bool silent = false, slow = false, force = false, noDecode = false, test = false;
    int32_t skipDatabases = 0;
    QStringList extraDirs;
};

struct SwitchCase {
    const char *name;
    QStringList arguments;
    Switches expected;
};

// Gives gtest the case name to print in failure messages.
void PrintTo(const SwitchCase &c, std::ostream *out)
{
    *out << c.name;
}

class SwitchReading : public testing::TestWithParam<SwitchCase> {};

} // namespace

TEST_P(SwitchReading, SetsTheMatchingFields)
{
    TMySetup setup;
    setup.ReadSwitches(GetParam().arguments);
    const Switches &e = GetParam().expected;
    EXPECT_EQ(setup.Silent, e.silent);
    EXPECT_EQ(setup.Slow, e.slow);
    EXPECT_EQ(setup.Force, e.force);
    EXPECT_EQ(setup.NoDecode, e.noDecode);
    EXPECT_EQ(setup.TestMode, e.test);
    EXPECT_EQ(setup.SkipDatabases, e.skipDatabases);
    EXPECT_EQ(setup.ExtraDirs, e.extraDirs);
    // ReadSwitches leaves AllowSilentMode on whatever arguments it gets.
    EXPECT_TRUE(setup.AllowSilentMode);
}

// Switch names must match exactly but ignore case. The first argument is checked like any other,
// so a lone "/force" counts. "/dir" takes the next argument as it is, even one that looks like a
// switch, and adds an empty folder when it comes last.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SwitchReading,
    testing::Values(
        SwitchCase {"Every", {"Quillon.exe", "/silent", "/slow", "/force", "/nodecode", "/test", "/skipdb"},
                    {true, true, true, true, true, 1, {}}},
        SwitchCase {"UpperCase", {"Quillon.exe", "/SILENT", "/SkipDB"}, {.silent = true, .skipDatabases = 1, .extraDirs = {}}},
        SwitchCase {"LongerIsNoSwitch", {"Quillon.exe", "/silentx", "silent", "-silent"}, {}},
        SwitchCase {"ProgramPathCounts", {"/force"}, {.force = true, .extraDirs = {}}},
        SwitchCase {"DirTakesTheNextArgument", {"Quillon.exe", "/dir", "/silent", "/dir", "a b"},
                    {.extraDirs = {"/silent", "a b"}}},
        SwitchCase {"DirAsLastArgument", {"Quillon.exe", "/slow", "/dir"}, {.slow = true, .extraDirs = {""}}}),
    [](const testing::TestParamInfo<SwitchCase> &info) { return std::string(info.param.name); });

namespace {

// With no lastUpdateDaysAgo, no last-update value is written; a negative number puts the date in
// the future.
struct GateCase {
    const char *name;
    std::optional<double> lastUpdateDaysAgo;
    QStringList arguments;
    bool silent;
    bool force;
};

void PrintTo(const GateCase &c, std::ostream *out)
{
    *out << c.name;
}

class LastUpdateGate : public testing::TestWithParam<GateCase> {};

} // namespace

// "/slow" leaves the instance count out of these runs.
TEST_P(LastUpdateGate, TurnsAWeekOldSilentRunIntoAVisibleForcedOne)
{
    TestEnvironment env;
    const GateCase &c = GetParam();
    // The stored time is now minus this many days, so 6.9 is just under a week and 7.01 just over.
    if (c.lastUpdateDaysAgo)
        apptest::SetLastUpdateDaysAgo(*c.lastUpdateDaysAgo);
    TMySetup setup;
    setup.ReadSwitches(QStringList {"Quillon.exe", "/slow"} + c.arguments);
    EXPECT_TRUE(setup.ApplyStartUpRules());
    EXPECT_EQ(setup.Silent, c.silent);
    EXPECT_EQ(setup.Force, c.force);
}

// A date eight days ahead is treated like one a week old. A visible run past a week is forced as
// well. A run already given "/force" stays silent.
INSTANTIATE_TEST_SUITE_P(
    Days, LastUpdateGate,
    testing::Values(GateCase {"NoLastUpdate", std::nullopt, {"/silent"}, true, false},
                    GateCase {"SixDaysStaySilent", 6.9, {"/silent"}, true, false},
                    GateCase {"SevenDays", 7.01, {"/silent"}, false, true},
                    GateCase {"EightDaysAhead", -8, {"/silent"}, false, true},
                    GateCase {"VisibleRunIsForcedToo", 30, {}, false, true},
                    GateCase {"ForcedSilentRunSoonAfter", 3, {"/silent", "/force"}, true, true}),
    [](const testing::TestParamInfo<GateCase> &info) { return std::string(info.param.name); });

// Values another program left in a form the program does not write count as
// missing.
TEST(StartUpSettings, ValuesOfAnotherTypeOrSizeReadAsMissing)
{
    TestEnvironment env;
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(kProgramKey, true));
        // Four bytes where the program writes eight, and a text AllowSilentMode where the program
        // reads a number, so both count as missing.
        const char shortDate[4] = {1, 2, 3, 4};
        reg.WriteBinaryData(kLastUpdateValue, shortDate, sizeof shortDate);
        reg.WriteString(QStringLiteral("AllowSilentMode"), QStringLiteral("0"));
    }
    TMySetup setup;
    setup.ReadSwitches({"Quillon.exe", "/silent", "/slow"});
    EXPECT_TRUE(setup.ApplyStartUpRules());
    EXPECT_TRUE(setup.Silent);
    EXPECT_FALSE(setup.Force);
    EXPECT_TRUE(setup.AllowSilentMode);
}

// Launchers are argument vectors: quotes keep a folder with blanks together,
// and nothing is handed to a shell.
TEST(StartUpSettings, LaunchersAreReadAsArgumentVectors)
{
    TestEnvironment env;
    {
        TMySetup setup;
        setup.ReadSwitches({"Quillon.exe", "/slow"});
        EXPECT_TRUE(setup.ApplyStartUpRules());
        EXPECT_TRUE(setup.ProgramLauncher.isEmpty());
        EXPECT_TRUE(setup.PackageLauncher.isEmpty());
    }
    {
        TRegistry reg(HKEY_CURRENT_USER);
        ASSERT_TRUE(reg.OpenKey(kProgramKey, true));
        // The quotes keep the wine path as one element, and ";rm" stays part of the second
        // argument. PackageLauncher is written as a number, so it reads as empty.
        reg.WriteString(QStringLiteral("ProgramLauncher"), QStringLiteral("\"/opt/my wine/bin/wine\" --quiet;rm"));
        reg.WriteInteger(QStringLiteral("PackageLauncher"), 1);
    }
    TMySetup setup;
    setup.ReadSwitches({"Quillon.exe", "/slow"});
    EXPECT_TRUE(setup.ApplyStartUpRules());
    EXPECT_EQ(setup.ProgramLauncher, (QStringList {"/opt/my wine/bin/wine", "--quiet;rm"}));
    EXPECT_TRUE(setup.PackageLauncher.isEmpty());
}

// The identifier is a text value; one of another type reads as none.
TEST(StartUpSettings, TheClientIdentifierIsTheProgramKeysTextValue)
{
    // The text case also shows that surrounding blanks are trimmed from the identifier.
    struct Case {
        const char *name;
        std::function<void(TRegistry &)> write;
        QString expected;
    } cases[] = {
        {"not set", [](TRegistry &) {}, QString()},
        {"text", [](TRegistry &reg) { reg.WriteString(QStringLiteral("ClientId"), QStringLiteral(u" Łódź-7 ")); },
         QStringLiteral(u"Łódź-7")},
        {"a number", [](TRegistry &reg) { reg.WriteInteger(QStringLiteral("ClientId"), 7); }, QString()},
    };
    for (const Case &c : cases) {
        // A fresh environment for each case, so one case's value does not carry over into the
        // next.
        TestEnvironment env;
        {
            TRegistry reg(HKEY_CURRENT_USER);
            ASSERT_TRUE(reg.OpenKey(kProgramKey, true));
            c.write(reg);
        }
        TMySetup setup;
        setup.ReadSwitches({"Quillon.exe", "/slow"});
        EXPECT_TRUE(setup.ApplyStartUpRules());
        EXPECT_EQ(setup.ClientId, c.expected) << c.name;
    }
}

TEST(LastUpdate, SaveWritesNowAsEightBytesAndDeleteRemovesIt)
{
    TestEnvironment env;
    const QDateTime now(QDate(2024, 3, 5), QTime(14, 30));
    // A fixed clock makes the stored time exactly comparable. Clearing it afterwards restores the
    // normal time source.
    platform::SetNowSourceForTests([now] { return now; });
    SaveLastUpdate();
    platform::SetNowSourceForTests(nullptr);
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly(kProgramKey));
    EXPECT_EQ(reg.GetDataType(kLastUpdateValue), rdBinary);
    // Eight bytes of binary data, read back as the same TDateTime.
    EXPECT_EQ(reg.GetDataSize(kLastUpdateValue), 8);
    EXPECT_DOUBLE_EQ(reg.ReadDateTime(kLastUpdateValue), platform::ToTDateTime(now));

    DeleteLastUpdate();
    // Calling it a second time, when the value is already gone, must not fail.
    DeleteLastUpdate();
    EXPECT_FALSE(reg.ValueExists(kLastUpdateValue));
}
