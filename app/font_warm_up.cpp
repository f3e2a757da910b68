#include "app/font_warm_up.h"

#include <QFontDatabase>
#include <QStringList>

// After the application object: the list comes from its platform's fonts.
TFontWarmUp::TFontWarmUp() : thread_([] { QFontDatabase::families(); }) {}

TFontWarmUp::~TFontWarmUp()
{
    thread_.join();
}
