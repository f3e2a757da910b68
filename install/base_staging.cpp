// A downloaded database made ready for its installation in a private scratch folder beside its
// download, both folders held by descriptor.
#include "install/base_staging.h"

#include "connection/remote_base.h"
#include "install/my_file_op.h"
#include "install/package_staging.h"
#include "install/progress_bar_view.h"
#include "install/staging_folder.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>

// The download folder is opened through the held root only when that root opened; either failure
// logs the root's error and leaves scratch_ closed, so IsOpen reports false.
BaseStaging::BaseStaging(MyFileOp &op, const QString &downloadFolder, const QString &scratchPath)
    : op_(op), downloads_(op.HeldRoot(downloadFolder)), scratchPath_(scratchPath)
{
    if (downloads_.IsOpen())
        downloadsFd_ = downloads_.OpenFolder(downloadFolder);
    if (!downloadsFd_.IsOpen()) {
        op_.Log(downloads_.Error());
        return;
    }
    // The scratch folder is made relative to the download folder's descriptor.
    scratch_ = packagestaging::MakeScratch(op_, downloadsFd_.get(), scratchPath_);
}

bool BaseStaging::Stage(const TRemoteBase &base, ProgressBarView *bar)
{
    bool ok = false;
    // A package archive takes precedence over a plain database file; with neither, only a log line
    // is written and false is returned.
    if (!base.InstallArchivePath.isEmpty() && QFileInfo::exists(base.InstallArchivePath)) {
        const platform::FileDescriptor package =
            packagestaging::OpenVerifiedPackage(op_, base, downloads_, base.InstallArchivePath, Scratch());
        // Extraction is attempted only when the verified package opened.
        ok = package.IsOpen()
            && op_.ExtractArchiveInto(base.InstallArchivePath, package.get(), Scratch(), bar, bar);
    } else if (!base.InstallDatabasePath.isEmpty() && QFileInfo::exists(base.InstallDatabasePath)) {
        if (bar) {
            // Here the bar counts bytes, with InstallSize as its range, and it goes back to 0
            // after the copy.
            bar->SetRange(0, base.InstallSize);
            bar->SetValue(0);
        }
        ok = packagestaging::CopyChecked(
            op_, downloads_, base.InstallDatabasePath, Scratch(), [&base](int copy) { return base.VerifyOpen(copy); },
            [bar](int64_t done) {
                if (bar)
                    bar->SetValue(double(done));
            });
        if (bar)
            bar->SetValue(0);
    } else {
        op_.Log(QStringLiteral("Brak pobranej bazy ") + base.Name);
    }
    // The ini is copied only after the data succeeded; a missing ini is not a failure.
    if (ok && !base.InstallIniPath.isEmpty() && QFileInfo::exists(base.InstallIniPath))
        ok = packagestaging::CopyChecked(
            op_, downloads_, base.InstallIniPath, Scratch(), [&base](int copy) { return base.IsIniIntactOpen(copy); }, {});
    return ok;
}

// Only what the package does not overwrite under the same name goes.
QStringList BaseStaging::NotInPackage(const QStringList &files) const
{
    QStringList stale;
    for (const QString &file : files) {
        struct stat status {};
        // Only the file's base name is looked up in the scratch folder, with no link followed; any
        // stat failure, not just absence, lists the file.
        if (::fstatat(Scratch(), QFile::encodeName(QFileInfo(file).fileName()).constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            stale.append(file);
    }
    return stale;
}

void BaseStaging::Remove()
{
    // The scratch folder is removed by its name under the download folder's descriptor, with the
    // held scratch descriptor passed along.
    atfolder::RemoveHeldFolder(downloadsFd_.get(), QFile::encodeName(QFileInfo(scratchPath_).fileName()), Scratch());
}
