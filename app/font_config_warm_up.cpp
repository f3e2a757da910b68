/*
 * Runs FcInit on a thread from construction; destruction waits for it.
 */
#include "app/font_config_warm_up.h"

#include <fontconfig/fontconfig.h>

TFontConfigWarmUp::TFontConfigWarmUp() : thread_([] { FcInit(); }) {}

TFontConfigWarmUp::~TFontConfigWarmUp()
{
    thread_.join();
}
