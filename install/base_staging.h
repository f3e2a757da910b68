#pragma once

#include "platform/confined_folder.h"
#include "platform/file_descriptor.h"

#include <QString>
#include <QStringList>

class MyFileOp;
class ProgressBarView;
class TRemoteBase;

// A downloaded database made ready for its installation: its download
// folder, held by the file operations as a root (reached from the product's
// folder with no link followed), and a scratch folder in it made afresh,
// private and held open, that the package is unpacked into (or the plain
// database copied into) with its ini, as the bytes checked against the
// database list (package_staging.h). The files then leave the scratch
// folder through its descriptor: whatever another process renames, replaces
// or links under either folder's name meanwhile sends nothing elsewhere.
class BaseStaging {
public:
    // The download folder `downloadFolder` (one of `op`'s roots) and its
    // scratch folder `scratchPath`; not open (logged) when either fails.
    BaseStaging(MyFileOp &op, const QString &downloadFolder, const QString &scratchPath);
    BaseStaging(const BaseStaging &) = delete;
    BaseStaging &operator=(const BaseStaging &) = delete;

    bool IsOpen() const { return scratch_.IsOpen(); }
    // The scratch folder, open, and its path for the logs.
    int Scratch() const { return scratch_.get(); }
    const QString &ScratchPath() const { return scratchPath_; }

    // The package of `base` unpacked, or its plain database copied, and its
    // ini copied into the scratch folder, each checked; `bar` (when given)
    // shows the progress.
    bool Stage(const TRemoteBase &base, ProgressBarView *bar);
    // Those of `files` that the scratch folder holds no file of the same
    // name for.
    QStringList NotInPackage(const QStringList &files) const;
    // The scratch folder emptied and gone, while its name still names it.
    void Remove();

private:
    MyFileOp &op_;
    platform::ConfinedFolder downloads_;
    platform::FileDescriptor downloadsFd_ {-1};
    platform::FileDescriptor scratch_ {-1};
    QString scratchPath_;
};
