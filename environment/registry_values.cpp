/*
 * Each reader checks the value's stored type (and, for floats, its size) before reading it. It
 * also turns a registry exception from the read into an empty result, so a wrong or failing value
 * looks like a missing one. The writer compares against the stored string first.
 */
#include "environment/registry_values.h"

namespace {

constexpr int kFloatBytes = 8;

// One wrapper serves all the readers: the optional's type follows the lambda's return type
// (QString, int or double).
template <typename Read>
auto Guarded(Read read) -> std::optional<decltype(read())>
{
    try {
        return read();
    } catch (const ERegistryException &) {
        return std::nullopt;
    }
}

} // namespace

std::optional<QString> ReadStringValue(TRegistry &registry, const QString &name)
{
    const TRegDataType type = registry.GetDataType(name);
    if (type != rdString && type != rdExpandString)
        return std::nullopt;
    return Guarded([&] { return registry.ReadString(name); });
}

std::optional<int> ReadIntegerValue(TRegistry &registry, const QString &name)
{
    if (registry.GetDataType(name) != rdInteger)
        return std::nullopt;
    return Guarded([&] { return registry.ReadInteger(name); });
}

std::optional<double> ReadFloatValue(TRegistry &registry, const QString &name)
{
    // A float is kept as 8 raw bytes, so a binary value of any other size is treated as absent
    // rather than read.
    if (registry.GetDataType(name) != rdBinary || registry.GetDataSize(name) != kFloatBytes)
        return std::nullopt;
    return Guarded([&] { return registry.ReadFloat(name); });
}

void WriteStringIfChanged(TRegistry &registry, const QString &name, const QString &value)
{
    // The type check comes first, so an expandable string holding the same text is still
    // rewritten, as a plain string.
    if (registry.GetDataType(name) == rdString && ReadStringValue(registry, name) == value)
        return;
    registry.WriteString(name, value);
}
