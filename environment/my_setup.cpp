// TMySetup (global Setup), the switches and start-up rules, self-copy and clean-up of older
// copies; running_programs.cpp the drawing-engine check and the notice to a running instance;
// last_update.cpp the last-update date; application_end.cpp asking the run to end and ending
// the process at once.
#include "environment/my_setup.h"

#include "environment/application_end.h"
#include "environment/registry_values.h"
#include "environment/running_programs.h"
#include "platform/clock.h"
#include "platform/debug_trace.h"
#include "platform/file_version.h"
#include "platform/registry.h"

#include <QFileInfo>
#include <QProcess>

#include <cmath>

TMySetup Setup;
QString WersjaProgramu;

namespace {

const QString kAllowSilentModeValue = QStringLiteral("AllowSilentMode");
const QString kVersionValue = QStringLiteral("Version");
const QString kArchivePasswordValue = QStringLiteral("ArchivePassword");
const QString kProgramLauncherValue = QStringLiteral("ProgramLauncher");
const QString kPackageLauncherValue = QStringLiteral("PackageLauncher");
const QString kClientIdValue = QStringLiteral("ClientId");

void Trace(int line, const QString &text)
{
    DebugTrace("my_setup", line, text);
}

QString OwnFileName()
{
    return QFileInfo(GetOwnModuleFileName()).fileName();
}

} // namespace

void TMySetup::ReadSwitches(const QStringList &arguments)
{
    const auto is = [](const QString &argument, const char *name) {
        return argument.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (is(argument, "/silent"))
            Silent = true;
        else if (is(argument, "/slow"))
            Slow = true;
        else if (is(argument, "/force"))
            Force = true;
        else if (is(argument, "/nodecode"))
            NoDecode = true;
        else if (is(argument, "/test"))
            TestMode = true;
        else if (is(argument, "/skipdb"))
            SkipDatabases = 1;
        else if (is(argument, "/dir"))
            ExtraDirs.append(++i < arguments.size() ? arguments[i] : QString());
    }
}

// A request to terminate does not stop the later steps: a silent run that
// may not go on still gets the self-copy and the clean-up. Only a second
// silent instance leaves at once.
void TMySetup::StartUp(const QStringList &arguments)
{
    ReadSwitches(arguments);
    if (!ApplyStartUpRules())
        return;
    if (OwnFileName().compare(kProgramFileName, Qt::CaseInsensitive) != 0) {
        CopySelfAndRestart(arguments);
        return;
    }
    RemoveOlderCopies();
    WersjaProgramu = GetOwnFileVersion();
}

bool TMySetup::ApplyStartUpRules()
{
    if (Silent && !Slow && IsSecondSilentInstance()) {
        NotifyRunningInstance();
        Trace(__LINE__, QStringLiteral("'silent mode' and more than one instance -> Exit"));
        TerminateApplication();
        secondInstance_ = true;
        return false;
    }
    ReadRegistrySettings();
    if (Silent && !AllowSilentMode) {
        Trace(__LINE__, QStringLiteral("!AllowSilentMode -> Exit"));
        TerminateApplication();
    }
    return true;
}

bool TMySetup::IsSecondSilentInstance() const
{
    return CountProcesses(OwnFileName()) > 1;
}

// A key that cannot be opened leaves the defaults: silent runs allowed and
// no last-update gate.
void TMySetup::ReadRegistrySettings()
{
    TRegistry reg(HKEY_CURRENT_USER);
    try {
        if (!reg.OpenKey(kProgramKey, true))
            return;
        // Values of another type or size than the program writes read as missing.
        const auto lastUpdate = ReadFloatValue(reg, kLastUpdateValue);
        if (lastUpdate && std::isfinite(*lastUpdate))
            ApplyLastUpdate(*lastUpdate);
        if (const auto allow = ReadIntegerValue(reg, kAllowSilentModeValue))
            AllowSilentMode = *allow != 0;
        if (const auto password = ReadStringValue(reg, kArchivePasswordValue); password && !password->isEmpty())
            ArchivePassword = *password;
        ProgramLauncher = QProcess::splitCommand(ReadStringValue(reg, kProgramLauncherValue).value_or(QString()));
        PackageLauncher = QProcess::splitCommand(ReadStringValue(reg, kPackageLauncherValue).value_or(QString()));
        ClientId = ReadStringValue(reg, kClientIdValue).value_or(QString()).trimmed();
    } catch (const ERegistryException &error) {
        Trace(__LINE__, error.Message());
    }
}

// A date in the future counts by its distance as well.
void TMySetup::ApplyLastUpdate(double lastUpdate)
{
    const double days = std::trunc(std::fabs(platform::ToTDateTime(platform::Now()) - lastUpdate));
    if (days >= kSilentPauseDays) {
        Silent = false;
        Force = true;
    } else if (Silent && !Force) {
        Trace(__LINE__, QStringLiteral("strLastUpdate -> Exit"));
        TerminateApplication();
    }
}

// A second silent instance has read nothing, so it writes nothing back: the
// stored AllowSilentMode survives. A run that never learnt its version keeps
// the stored one.
void TMySetup::SaveSettings() const
{
    if (secondInstance_)
        return;
    TRegistry reg(HKEY_CURRENT_USER);
    try {
        if (!reg.OpenKey(kProgramKey, true))
            return;
        if (!WersjaProgramu.isEmpty())
            reg.WriteString(kVersionValue, WersjaProgramu);
        reg.WriteBool(kAllowSilentModeValue, AllowSilentMode);
    } catch (const ERegistryException &error) {
        Trace(__LINE__, error.Message());
    }
}
