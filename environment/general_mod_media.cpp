// The installation media beside the program and the installations of the
// design programs that the registry remembers.

#include "environment/general_mod.h"

#include "environment/folder_text.h"
#include "environment/profile_ini.h"
#include "environment/registry_values.h"
#include "platform/safe_path.h"

#include <QFileInfo>

#include <cmath>

namespace {

// Two folders are the same whatever their letter case, surrounding blanks
// or trailing delimiter.
QString FolderKey(const QString &folder)
{
    QString key = folder.toLower().trimmed();
    if (key.endsWith(QLatin1Char('\\')) || key.endsWith(QLatin1Char('/')))
        key.chop(1);
    return key + QLatin1Char('\\');
}

std::optional<QString> NonEmptyString(TRegistry &registry, const QString &name)
{
    const auto value = ReadStringValue(registry, name);
    return value && !value->isEmpty() ? value : std::nullopt;
}

EProductLine Line(int number)
{
    return static_cast<EProductLine>(number);
}

} // namespace

QString TGeneralMod::GetSetupIniPath() const
{
    // Media written on another system may spell the name in other letters.
    return platform::ResolveCaseInsensitive(ProgramFolder, SetupIniName).value_or(ProgramFolder + SetupIniName);
}

bool TGeneralMod::ReadSetupProductInfo()
{
    const QString path = GetSetupIniPath();
    if (!QFileInfo(path).isFile())
        return false;
    const TProfileIni ini(path);
    MediaProductLine = ProductLineFromCode(ini.ReadString(QStringLiteral("INFOPROD"), QStringLiteral("LINE"), QString()).trimmed());
    return true;
}

QString TGeneralMod::GetElderInstallationPath(EProductLine line) const
{
    const auto found = ElderInstallationPaths.find(line);
    return found == ElderInstallationPaths.end() ? QString() : found->second;
}

bool TGeneralMod::FindInstallationPaths()
{
    for (const EProductLine line : kElderProductLines)
        FindElderInstallationPath(line);
    FindPathsInInstallationList(HKEY_LOCAL_MACHINE);
    FindPathsInInstallationList(HKEY_CURRENT_USER);
    for (int line = kFirstProductLine; line <= kLastProductLine; ++line)
        FindThirdGenerationPath(Line(line));
    return true;
}

// The first generation listed its installations as values named by folder,
// each holding the date of installation; the latest wins, of equal dates the
// first listed. Without such a list the second generation's "runfrom" serves.
void TGeneralMod::FindElderInstallationPath(EProductLine line)
{
    QString path;
    TRegistry registry(HKEY_CURRENT_USER);
    if (registry.OpenKey(GetProductRegistryKey(int32_t(line), 2), false)) {
        std::optional<double> latest;
        for (const QString &name : registry.GetValueNames()) {
            const auto date = ReadFloatValue(registry, name);
            if (date && !std::isnan(*date) && (!latest || *date > *latest)) {
                latest = date;
                path = name;
            }
        }
    }
    if (!path.isEmpty())
        path = WithTrailingDelimiter(path);
    registry.CloseKey();
    if (path.isEmpty() && registry.OpenKey(GetProductRegistryKey(int32_t(line), 1), false)) {
        if (const auto runFrom = NonEmptyString(registry, QStringLiteral("runfrom")))
            path = WithTrailingDelimiter(*runFrom);
    }
    if (!path.isEmpty())
        ElderInstallationPaths[line] = path;
}

// The maker's installation list names, per product code, an installation
// whose subkey holds its folder. The local machine's list is read first.
void TGeneralMod::FindPathsInInstallationList(HKEY_ROOT root)
{
    const QString list = GetInstallationsRegistryKey();
    TRegistry registry(root);
    if (!registry.OpenKey(list, false))
        return;
    std::map<EProductLine, QString> installations;
    for (int line = kFirstProductLine; line <= kLastProductLine; ++line) {
        if (const auto name = NonEmptyString(registry, ProductLineCode(Line(line))))
            installations[Line(line)] = *name;
    }
    registry.CloseKey();
    for (const auto &[line, name] : installations) {
        if (CurrentInstallationPaths.count(line) || !registry.OpenKey(list + QLatin1Char('\\') + name, false))
            continue;
        const auto folder = NonEmptyString(registry, QStringLiteral("PATH"));
        if (folder && !IsCurrentInstallationFolder(*folder))
            CurrentInstallationPaths[line] = WithTrailingDelimiter(*folder);
        registry.CloseKey();
    }
}

// Lines sharing a third-generation key find the same folder; it goes to the
// lowest of them.
void TGeneralMod::FindThirdGenerationPath(EProductLine line)
{
    TRegistry registry(HKEY_CURRENT_USER);
    if (CurrentInstallationPaths.count(line) || !registry.OpenKey(GetProductRegistryKey(int32_t(line), 0), false))
        return;
    const auto folder = NonEmptyString(registry, QStringLiteral("runfrom"));
    if (folder && !IsCurrentInstallationFolder(*folder))
        CurrentInstallationPaths[line] = WithTrailingDelimiter(*folder);
}

bool TGeneralMod::IsCurrentInstallationFolder(const QString &folder) const
{
    const QString key = FolderKey(folder);
    for (const auto &entry : CurrentInstallationPaths) {
        if (FolderKey(entry.second) == key)
            return true;
    }
    return false;
}
