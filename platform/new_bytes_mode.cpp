#include "platform/new_bytes_mode.h"

#include <QtGlobal>

#include <sys/stat.h>

namespace platform {

mode_t ModeForNewBytes(mode_t replaced, const QString &path)
{
    const mode_t kept = replaced & 07777 & ~mode_t(S_ISUID | S_ISGID);
    if (kept != (replaced & 07777))
        qWarning("New bytes of %s do not keep its set-user or set-group bit: mode %04o becomes %04o",
                 qUtf8Printable(path), unsigned(replaced & 07777), unsigned(kept));
    return kept;
}

} // namespace platform
