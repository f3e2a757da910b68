/*
 * Checks how TGeneralMod turns its command-line parameters into ProgramMode, UpdatePath and
 * UpdateProduct, and that each parameter gets its own line in the installation log. Parameters are
 * passed to envtest::MakeGeneralMod within a TestEnvironment.
 */
#include "environment/general_mod.h"
#include "tests/support/environment/environment_fixture.h"

#include <gtest/gtest.h>

using testsupport::TestEnvironment;

namespace {

// Keeps only the log lines that echo a parameter.
QStringList ParameterLines(const TGeneralMod &module)
{
    return module.InstallationLog.Lines().filter(QStringLiteral("Parameter "));
}

} // namespace

TEST(CommandLine, ModesPathsAndProducts)
{
    struct Case {
        QStringList parameters;
        int mode;
        const char *path;
        int product;
    };
    // Switches are matched without case after trimming, and a parameter that begins with /update
    // or /silent sets mode 1 even when more text follows, as /silentx and /update/path:/a show. A
    // path gets a closing separator of the kind it already uses, and an empty path stays empty.
    // The last /path wins, and an unknown product code leaves an earlier one in place.
    const Case cases[] = {
        {{}, 0, "", 0},
        {{QStringLiteral("  /UPDATE ")}, 1, "", 0},
        {{QStringLiteral("/silentx")}, 1, "", 0},
        {{QStringLiteral("/path:C:\\Temp")}, 0, "C:\\Temp\\", 0},
        {{QStringLiteral("/Path:D:\\X")}, 0, "D:\\X\\", 0},
        {{QStringLiteral("/path:/opt/ZORV Lumio")}, 0, "/opt/ZORV Lumio/", 0},
        {{QStringLiteral("/path:")}, 0, "", 0},
        {{QStringLiteral("/path: /a/ ")}, 0, "/a/", 0},
        {{QStringLiteral("/product:zlp")}, 0, "", 2},
        {{QStringLiteral("/product:XYZ")}, 0, "", 0},
        {{QStringLiteral("/product:ZV"), QStringLiteral("/product:XYZ")}, 0, "", 4},
        {{QStringLiteral("/path:/a"), QStringLiteral("/path:/b"), QStringLiteral("/PRODUCT: zpro ")}, 0, "/b/", 5},
        {{QStringLiteral("/update/path:/a")}, 1, "", 0},
        {{QStringLiteral("-s"), QStringLiteral("/langcode:lang0")}, 0, "", 0},
    };
    TestEnvironment env;
    for (const Case &c : cases) {
        const auto module = envtest::MakeGeneralMod(env, c.parameters);
        const std::string label = c.parameters.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(module->ProgramMode, c.mode) << label;
        EXPECT_EQ(module->UpdatePath, QString::fromLatin1(c.path)) << label;
        EXPECT_EQ(int(module->UpdateProduct), c.product) << label;
        // Unrecognised parameters such as -s are still logged.
        EXPECT_EQ(ParameterLines(*module).size(), c.parameters.size()) << label;
    }
}

TEST(CommandLine, EveryParameterIsLoggedTrimmedInOrder)
{
    TestEnvironment env;
    const auto module = envtest::MakeGeneralMod(
        env, {QStringLiteral(" /UPDATE  "), QStringLiteral("something"), QStringLiteral("/Path:D:\\X")});
    EXPECT_EQ(ParameterLines(*module),
              QStringList({QStringLiteral("Parameter 1: /UPDATE"), QStringLiteral("Parameter 2: something"),
                           QStringLiteral("Parameter 3: /Path:D:\\X")}));
}
