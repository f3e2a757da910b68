/*
 * Gathers processor, version and language facts and copies them into the registry.
 * ProcessorFactsFromCpuInfo reads only the first processor block of a cpuinfo text.
 * TLinuxMachineFacts feeds it the file, reports a fixed NT 10.0 version, and derives the language
 * from the system locale. SeedMachineRegistry writes whatever facts object it is given under
 * HKEY_LOCAL_MACHINE and deletes each value the facts lack, so a later run with fewer facts leaves
 * no stale values.
 */
#include "environment/machine_facts.h"

#include "environment/language_ids.h"
#include "platform/debug_trace.h"
#include "platform/registry.h"

#include <QFile>
#include <QHash>
#include <QLocale>

#include <cmath>

namespace {

// /proc/cpuinfo grows with the number of processors; the first block is all
// we need.
constexpr qint64 kMaxCpuInfoBytes = 1024 * 1024;

// Blank lines before the first field are skipped, and the first blank line after one ends the
// block. Lines without ':' are ignored, and a repeated name keeps its first value. For example,
// "model name : X" gives "model name" → "X".
QHash<QString, QString> FirstProcessorBlock(const QByteArray &cpuInfo)
{
    QHash<QString, QString> fields;
    for (const QByteArray &line : cpuInfo.split('\n')) {
        if (line.trimmed().isEmpty()) {
            if (!fields.isEmpty())
                break;
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QString name = QString::fromUtf8(line.left(colon)).trimmed();
        if (!fields.contains(name))
            fields.insert(name, QString::fromUtf8(line.mid(colon + 1)).trimmed());
    }
    return fields;
}

// Any other vendor, or a missing family, model or stepping, gives no identifier.
std::optional<QString> X86Identifier(const QHash<QString, QString> &fields)
{
    const QString vendor = fields.value(QStringLiteral("vendor_id"));
    QString architecture;
    if (vendor == QLatin1String("GenuineIntel"))
        architecture = QStringLiteral("Intel64");
    else if (vendor == QLatin1String("AuthenticAMD") || vendor == QLatin1String("HygonGenuine"))
        architecture = QStringLiteral("AMD64");
    const QString family = fields.value(QStringLiteral("cpu family"));
    const QString model = fields.value(QStringLiteral("model"));
    const QString stepping = fields.value(QStringLiteral("stepping"));
    if (architecture.isEmpty() || family.isEmpty() || model.isEmpty() || stepping.isEmpty())
        return std::nullopt;
    return QStringLiteral("%1 Family %2 Model %3 Stepping %4").arg(architecture, family, model, stepping);
}

// A missing fact deletes the value rather than leaving an old one.
void SetOrRemove(TRegistry &registry, const QString &name, const std::optional<QString> &text)
{
    if (text)
        registry.WriteString(name, *text);
    else
        registry.DeleteValue(name);
}

} // namespace

TProcessorFacts ProcessorFactsFromCpuInfo(const QByteArray &cpuInfo)
{
    const QHash<QString, QString> fields = FirstProcessorBlock(cpuInfo);
    TProcessorFacts facts;
    const QString name = fields.value(QStringLiteral("model name"));
    if (!name.isEmpty())
        facts.NameString = name;
    facts.Identifier = X86Identifier(fields);
    bool ok = false;
    // Keeps MHz only when it parses and lies between 0 and 1e6, exclusive. For example, "2893.6"
    // rounds to 2894.
    const double mhz = fields.value(QStringLiteral("cpu MHz")).toDouble(&ok);
    if (ok && mhz > 0 && mhz < 1e6)
        facts.MHz = static_cast<int32_t>(std::lround(mhz));
    return facts;
}

TLinuxMachineFacts::TLinuxMachineFacts(QString cpuInfoPath) : cpuInfoPath_(std::move(cpuInfoPath)) {}

TProcessorFacts TLinuxMachineFacts::Processor() const
{
    QFile file(cpuInfoPath_);
    // A file that cannot be opened gives empty facts, which SeedMachineRegistry turns into three
    // deletions.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return ProcessorFactsFromCpuInfo(file.read(kMaxCpuInfoBytes));
}

TSystemVersionFacts TLinuxMachineFacts::SystemVersion() const
{
    TSystemVersionFacts version;
    // These values are fixed regardless of the machine, with an empty service pack.
    version.PlatformId = kPlatformNT;
    version.Major = 10;
    version.Minor = 0;
    return version;
}

uint16_t TLinuxMachineFacts::UserDefaultLangID() const
{
    return LangIdFromLocale(QLocale::system());
}

void SeedMachineRegistry(const IMachineFacts &facts)
{
    try {
        const TProcessorFacts processor = facts.Processor();
        // A first start writes every fact: one write of the store, not five.
        const TRegistryBatch batch(HKEY_LOCAL_MACHINE);
        TRegistry registry(HKEY_LOCAL_MACHINE);
        // If the processor key cannot be opened, its values are left alone, but the Wow6432Node
        // step still runs.
        if (registry.OpenKey(QString::fromLatin1(kCentralProcessorKey), true)) {
            SetOrRemove(registry, QStringLiteral("ProcessorNameString"), processor.NameString);
            SetOrRemove(registry, QStringLiteral("Identifier"), processor.Identifier);
            if (processor.MHz)
                registry.WriteInteger(QStringLiteral("~MHz"), *processor.MHz);
            else
                registry.DeleteValue(QStringLiteral("~MHz"));
        }
        registry.CloseKey();
        // A 64-bit system gets the key created through OpenKey; otherwise the key is deleted.
        if (facts.Is64BitSystem())
            registry.OpenKey(QStringLiteral("SOFTWARE\\Wow6432Node"), true);
        else
            registry.DeleteKey(QStringLiteral("SOFTWARE\\Wow6432Node"));
    } catch (const ERegistryException &error) {
        // An exception skips every remaining step of the seeding.
        DebugTrace("machine_facts", __LINE__, QStringLiteral("machine facts not stored: ") + error.Message());
    }
}
