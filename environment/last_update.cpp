/*
 * Records or removes the LastUpdate value of the current user's program key. WithProgramKey opens
 * the key with creation allowed and runs the change only if the key opened. It traces registry
 * exceptions rather than passing them on.
 */
#include "environment/last_update.h"

#include "environment/my_setup.h"
#include "platform/clock.h"
#include "platform/debug_trace.h"
#include "platform/registry.h"

#include <functional>

namespace {

void WithProgramKey(const std::function<void(TRegistry &)> &change)
{
    TRegistry reg(HKEY_CURRENT_USER);
    try {
        if (reg.OpenKey(kProgramKey, true))
            change(reg);
    } catch (const ERegistryException &error) {
        DebugTrace("my_setup", __LINE__, error.Message());
    }
}

} // namespace

void SaveLastUpdate()
{
    WithProgramKey([](TRegistry &reg) {
        // Stores the current time as a TDateTime, the form ApplyLastUpdate reads back as a float.
        reg.WriteDateTime(kLastUpdateValue, platform::ToTDateTime(platform::Now()));
    });
}

void DeleteLastUpdate()
{
    WithProgramKey([](TRegistry &reg) { reg.DeleteValue(kLastUpdateValue); });
}
