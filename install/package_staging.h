#pragma once

#include "platform/file_descriptor.h"

#include <QString>

#include <cstdint>
#include <functional>

class MyFileOp;
class TRemoteBase;
namespace platform {
class ConfinedFolder;
}

// A downloaded database brought into the scratch folder beside its
// download as the very bytes that were checked. Others who can write the
// download folder may rename, replace or link anything in it at any
// moment; so each file is opened once, from the download folder's own
// descriptor without following a link, and checked by size and MD5 on that
// descriptor, and the installation then reads only that open file (or a
// copy in the private scratch folder, checked in its place), never the
// name again. A swap after the check can only make the installation fail.
namespace packagestaging {

// The scratch folder `path` (a name in the open download folder
// `downloads`) made afresh: whatever stood there goes first, a link
// itself, and the new folder is private and held open. None (logged) when
// it cannot be made or another process put something else there meanwhile.
platform::FileDescriptor MakeScratch(MyFileOp &op, int downloads, const QString &path);

// The package at `path` below `downloads`, checked against the database's
// size and MD5 on its descriptor: the open file itself when only its owner
// (we) can write it, else an unnamed copy in the scratch folder, checked;
// held above the standard three descriptors, which a child's replace. None
// (logged) when it is missing, no file, not the package listed, or cannot
// be held.
platform::FileDescriptor OpenVerifiedPackage(MyFileOp &op, const TRemoteBase &base,
                                             const platform::ConfinedFolder &downloads, const QString &path,
                                             int scratch);

// The file at `path` below `downloads` copied into the scratch folder
// under its own name (over a file of that name), with its date, and
// `check` run on the copy (open
// for reading at its start); a copy that fails it goes again. `progress`
// gets the bytes copied so far.
bool CopyChecked(MyFileOp &op, const platform::ConfinedFolder &downloads, const QString &path, int scratch,
                 const std::function<bool(int copy)> &check, const std::function<void(int64_t done)> &progress);

} // namespace packagestaging
