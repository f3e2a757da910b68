#pragma once

#include "platform/file_descriptor.h"

#include <QByteArray>
#include <QString>

#include <sys/types.h>

#include <vector>

// Work in folders held by descriptor: the archiver's private folders and
// what goes from them into place. A folder held open stays the same folder
// whatever is renamed, swapped or linked on its path meanwhile, so nothing
// written through it can be sent elsewhere. Every name below is a single
// component, and no symbolic link is followed.
namespace atfolder {

// A real subfolder of `folder` opened for reading; none (ELOOP for a link).
platform::FileDescriptor OpenFolder(int folder, const QByteArray &name);
// The entry with everything in it; a link goes itself.
bool RemoveTree(int folder, const QByteArray &name);

// A new folder `name` in `parent`, private (mode 0700, ours) and opened
// without following a link; none when the name is taken (EEXIST, also when
// another process put something else there meanwhile) or it cannot be
// made. Once it is open, only this user (and
// root) can add to it, remove from it or swap what it holds, whatever
// becomes of its name.
platform::FileDescriptor MakePrivateFolder(int parent, const QByteArray &name);
// The folder held open as `fd` emptied, and its name `name` in `parent`
// removed while it still names that very folder: whatever another process
// put under the name meanwhile stays.
void RemoveHeldFolder(int parent, const QByteArray &name, int fd);

// A private folder (mode 0700, ours) made afresh in an open folder and held
// open; it goes, with all in it, at the end of the scope. Folders of the same
// kind that a dead run left in the parent go first.
class StagingFolder {
public:
    StagingFolder(int parent, const QString &prefix);
    ~StagingFolder();
    StagingFolder(const StagingFolder &) = delete;
    StagingFolder &operator=(const StagingFolder &) = delete;

    bool IsOpen() const { return fd_.IsOpen(); }
    int Fd() const { return fd_.get(); }
    const QByteArray &Name() const { return name_; }

private:
    int parent_;
    platform::FileDescriptor fd_ {-1};
    QByteArray name_;
};

} // namespace atfolder
