// The processor, the system and the user's language, as the environment
// module reads them at start-up.

#include "environment/general_mod.h"

#include "environment/language_ids.h"
#include "environment/registry_values.h"
#include "platform/debug_trace.h"

namespace {

// This is both the default name and a marker: a registry name equal to it counts as missing and
// gives way to Identifier.
const QString kUnknownProcessor = QStringLiteral("Nieznany");

int NtVersionCode(int major, int minor)
{
    if (major <= 4)
        return 4;
    const std::pair<std::pair<int, int>, int> codes[] = {
        {{5, 0}, 6}, {{5, 1}, 7}, {{6, 0}, 8}, {{6, 1}, 9}};
    for (const auto &[version, code] : codes) {
        if (version == std::pair(major, minor))
            return code;
    }
    return 0;
}

// 4.0 gives 1; 4.10 gives 2, or 3 when the service pack's second character is 'A' (" A" gives 3);
// 4.90 gives 5; everything else gives 0.
int Win9xVersionCode(int major, int minor, const QString &servicePack)
{
    if (major != 4)
        return 0;
    if (minor == 0)
        return 1;
    if (minor == 10)
        return servicePack.size() > 1 && servicePack[1] == QLatin1Char('A') ? 3 : 2;
    return minor == 90 ? 5 : 0;
}

} // namespace

void TGeneralMod::ReadProcessor()
{
    ProcessorMHz = 0;
    ProcessorName = kUnknownProcessor;
    SeedMachineRegistry(facts_);
    // A registry exception is traced and start-up goes on, and the processor fields keep whatever
    // was read before the throw.
    try {
        ReadProcessorKey();
        // Every start switches the user's screen saver off; nothing writes it back.
        TRegistry registry(HKEY_CURRENT_USER);
        if (registry.OpenKey(QStringLiteral("Control Panel\\Desktop"), false))
            registry.WriteString(QStringLiteral("ScreenSaveActive"), QStringLiteral("0"));
    } catch (const ERegistryException &error) {
        DebugTrace("general_mod", __LINE__, error.Message());
    }
}

void TGeneralMod::ReadProcessorKey()
{
    TRegistry registry(HKEY_LOCAL_MACHINE);
    if (!registry.OpenKey(QString::fromLatin1(kCentralProcessorKey), false))
        return;
    if (const auto name = ReadStringValue(registry, QStringLiteral("ProcessorNameString")))
        ProcessorName = *name;
    if (ProcessorName.trimmed().isEmpty() || ProcessorName == kUnknownProcessor) {
        if (const auto identifier = ReadStringValue(registry, QStringLiteral("Identifier")))
            ProcessorName = *identifier;
    }
    if (const auto mhz = ReadIntegerValue(registry, QStringLiteral("~MHz")))
        ProcessorMHz = *mhz;
}

void TGeneralMod::ReadSystem()
{
    ReadSystemVersion();
    // Any family but WINNT, an empty one included, counts as having admin rights; on NT this stays
    // false and the log says "Can't determine".
    AdminRights = SystemFamily != QLatin1String("WINNT");
    Read64Bit();
    ReadLanguage();
}

void TGeneralMod::ReadSystemVersion()
{
    SystemFamily.clear();
    SystemVersion = 0;
    const TSystemVersionFacts version = facts_.SystemVersion();
    if (version.PlatformId == kPlatformNT) {
        SystemFamily = QStringLiteral("WINNT");
        SystemVersion = NtVersionCode(version.Major, version.Minor);
    } else if (version.PlatformId == kPlatformWin9x) {
        SystemFamily = QStringLiteral("WIN9X");
        SystemVersion = Win9xVersionCode(version.Major, version.Minor, version.ServicePack);
    }
}

// A 64-bit system has the 32-bit view of the software key, and its processor
// does not describe itself as x86.
void TGeneralMod::Read64Bit()
{
    Is64Bit = false;
    try {
        TRegistry registry(HKEY_LOCAL_MACHINE);
        const bool wow64 = registry.KeyExists(QStringLiteral("\\SOFTWARE\\Wow6432Node"));
        bool x86 = false;
        if (registry.OpenKeyReadOnly(QStringLiteral("\\") + QString::fromLatin1(kCentralProcessorKey))) {
            const auto identifier = ReadStringValue(registry, QStringLiteral("Identifier"));
            x86 = identifier && identifier->left(3) == QLatin1String("x86");
        }
        // If the processor key cannot be opened, x86 stays false, so the WOW64 key alone decides.
        Is64Bit = wow64 && !x86;
    } catch (const ERegistryException &error) {
        DebugTrace("general_mod", __LINE__, error.Message());
    }
}

void TGeneralMod::ReadLanguage()
{
    const uint16_t id = facts_.UserDefaultLangID();
    // The low ten bits are the primary language and the rest the sublanguage: 1045 traces as 21
    // and 1.
    for (const QString &text : {QStringLiteral("id"), QString::number(id), QStringLiteral("idPrim"),
                                QString::number(id & 1023), QStringLiteral("idSub"), QString::number(id >> 10)})
        platform::OutputDebugString(text);
    QString key = LanguageKeyOfLangId(id);
    platform::OutputDebugString(QStringLiteral("winLangCode"));
    platform::OutputDebugString(key);
    const QStringList kept = {QStringLiteral("lang0"), QStringLiteral("lang1"), QStringLiteral("lang2"),
                              QStringLiteral("lang9")};
    // Any key outside these four becomes lang1.
    winLangCode = kept.contains(key) ? key : QStringLiteral("lang1");
}
