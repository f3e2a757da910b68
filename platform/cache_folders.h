#pragma once

#include "platform/confined_folder.h"
#include "platform/regular_file.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <sys/types.h>

struct stat;

// The updater's own folders below the product folder: TEMP, the cache
// TEMP/TFILES and every folder below them hold what the run fetched, logged
// and downloaded, which the next run (as root, maybe) reads and installs.
// What they hold is worth no more than whoever can write them, so they are
// checked once, at the start and before anything in them is read or written,
// each reached from the product folder's descriptor with no link followed:
// a folder that someone who cannot write the product folder could write
// (or that another user owns) is set aside under a new name, never used or
// repaired, and made afresh; what it held counts as gone.
//
// The TEMP folder so checked stays open for the run: a ConfinedFolder asked
// for a path at or below it is reached from that descriptor, with no link
// followed on any component (ConfinedFolder's constructor asks
// CacheFolderAt), so no later swap of a folder on the way for a link leads a
// read or write out.
namespace platform {

// The name of the updater's own folder below the product folder.
inline constexpr char kTempFolderName[] = "TEMP";

// True when a folder of status `folder` is as private as the product folder
// of status `product`: owned by this process's user or by the product
// folder's owner, and writable by nobody (its group, everyone) who cannot
// write the product folder too. `why` (when given) says what failed.
bool IsAsPrivateAsProduct(const struct stat &folder, const struct stat &product, QString *why = nullptr);

// The mode a folder made afresh takes: read, write and search for its
// owner, and the product folder's group bits.
mode_t FreshFolderMode(const struct stat &product);

// Checks TEMP, TEMP/TFILES and every folder below TEMP of `productFolder`,
// sets aside and makes afresh those that fail (and TEMP and TEMP/TFILES when
// missing), and holds TEMP open for the run. Each folder set aside is said
// on stderr and through `say` (the run's log); `say` also serves a later
// check (CacheFolderAt finding TEMP gone). False when TEMP could not be
// checked or made; then no path below it is held, and `say` was told why.
bool PrepareCacheFolders(const QString &productFolder, std::function<void(const QString &)> say = {});

// The folder at `path` reached from the held TEMP folder with no link
// followed, when `path` is TEMP or lies below it; nothing when it lies
// elsewhere (or nothing is held). A held TEMP that was removed since is
// checked and made again first.
std::optional<ConfinedFolder> CacheFolderAt(const QString &path);

// The product folder whose TEMP is held (with a trailing "/"); empty when none.
QString HeldCacheProduct();

// A file the run keeps in its folders (a log, a cached reply) read from its
// folder's descriptor (reached as ConfinedFolder reaches it), never through a
// link: a link at `path` reads as no regular file.
RegularFile ReadKeptFile(const QString &path, qint64 maxBytes);

// Such a file written whole: into a new file in its folder, renamed over
// `path` (a link there is replaced, never written through), giving nobody
// more than the folder lets in. False, with `error` saying why, when the old
// file stays.
bool WriteKeptFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Lets go of the held folders (a run's end, tests).
void ForgetCacheFolders();

} // namespace platform
