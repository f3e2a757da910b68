#pragma once

#include "install/progress_bar_view.h"
#include "platform/confined_folder.h"
#include "platform/file_descriptor.h"
#include "platform/file_identity.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/stat.h>

struct ArchiveEntry;
struct ArchiverOutcome;

// The file and archive operations of the download manager: journalled rename
// and delete, two block copies that keep the file date, folder listings, a
// recursive folder copy, removal of empty folders, the tidying of an
// installed tile-database folder, and 7-Zip archives.
//
// Everything runs on the caller's thread. Long work calls the caller's pump
// between blocks and items, so a window stays alive meanwhile; the two stop
// flags may be set from the pump or from another thread. Symbolic links are
// never followed when deleting, copying or walking.
class MyFileOp {
public:
    enum Operation : int32_t { kRenamed = 2, kDeleted = 3 };
    struct OpsStruct {
        QString from;
        QString to; // empty for a delete
        int32_t operation = 0;
        QString time;
    };

    explicit MyFileOp(bool logging);
    MyFileOp(const MyFileOp &) = delete;
    MyFileOp &operator=(const MyFileOp &) = delete;

    // Every system this program runs on is supported.
    static bool CheckSystemVersion() { return true; }

    // The caller's message pump. By default the application's event queue
    // is pumped when the operation runs on its thread, and nothing otherwise.
    void SetPump(std::function<void()> pump) { pump_ = std::move(pump); }
    // Tests: runs once a file to be moved has been checked on its
    // descriptor, before it leaves the source folder.
    void SetMoveCheckedHookForTests(std::function<void(const QString &source)> hook) { moveChecked_ = std::move(hook); }
    // Tests: runs just before the archiver starts to extract or build, its
    // package checked and its private folder made.
    void SetArchiverStartingHookForTests(std::function<void()> hook) { archiverStarting_ = std::move(hook); }

    // Folders below which every path written, renamed, removed or re-moded
    // is resolved from the folder's own descriptor, no link that leads out
    // followed (the installed product, the download cache). A path under none of them is
    // resolved from the folder the operation works in: a copied folder's
    // top, a file's own folder. Each is opened here once and held: a root
    // inside another is reached from that one's descriptor with no link
    // followed on the way (a download cache below the product), any other
    // as given.
    void SetRoots(const QStringList &roots);
    // The held root named `root` (another handle on it); not open when it
    // is none of them or could not be reached, Error() saying why.
    platform::ConfinedFolder HeldRoot(const QString &root) const;
    // The folder (and those above it, up to its base) made without
    // following a link out; false and a log line when one is met.
    bool MakeFolders(const QString &folder);
    // The bytes as the whole file at `path`, through a temporary file.
    bool WriteFile(const QString &path, const QByteArray &bytes);
    // The same below an explicit base folder, which must hold `path`, for
    // the work outside an installation's roots.
    bool WriteFileBelow(const QString &base, const QString &path, const QByteArray &bytes);
    // Deletes the file (or the link itself) at `path` below `base`, never
    // through a link on the way; false and a log line when it stays.
    bool RemoveFileBelow(const QString &base, const QString &path);
    // A hard link `to` of the file `from`, both in the same base.
    bool HardLink(const QString &from, const QString &to);

    // Renaming onto an existing entry is refused. `quiet` asked the Windows
    // shell for no questions; nothing here asks any.
    bool Rename(const QString &from, const QString &to, bool quiet);
    // A file, or a folder with everything in it. A path ending in "/" loses
    // the folder's contents and keeps the folder.
    bool Delete(const QString &path, bool quiet);
    // Anything at the path, a dangling link too.
    bool PathExists(const QString &path) const;

    // Both copies write a temporary file beside the target and rename it over
    // the target once complete, so a copy cut short (the stop flag, an error)
    // gives false and leaves the target as it was. The copy gets the source's
    // date and is writable; in place of a file it keeps that file's
    // permission bits and owner (where this process may give a file away),
    // never its set-user or set-group bit, which is dropped and logged. A source that is a link, and a source that is the
    // target itself, are refused; so is a target in use.
    // Bars, when given, move by bytes from the value they had.
    bool CopyFileWithProgress(const QString &source, const QString &target, ProgressBarView *mainBar,
                              ProgressBarView *secondBar);
    // Without `overwrite` an existing target stays and the result is true.
    bool CopyFileStream(const QString &source, const QString &target, bool overwrite);

    // Full paths of the folder's files (not folders) whose names match the
    // Windows mask, in directory order.
    QStringList ListFiles(const QString &folder, const QString &pattern);
    QString FirstMatchingFile(const QString &folder, const QString &pattern);
    // Real subfolders only; a link to a folder is not one.
    QStringList ListSubfolders(const QString &folder);
    // True when every file of the tree was copied; a file that cannot be
    // copied, or the stop flag, ends the walk with false. Each file goes in
    // through a temporary file and a rename, so it is either the old or the
    // new one. Links and special files are not copied; an entry that cannot
    // be typed (gone meanwhile) fails the copy. The files of the
    // top folder that match the Windows mask `leaveOut` are not copied;
    // CopyMatchingFiles takes just those, so they can go in later.
    bool CopyFolder(const QString &source, const QString &target, const QString &leaveOut = QString());
    // The files of the top folder of `source` that match the Windows mask,
    // into the existing folder `target`, each as CopyFolder copies it.
    bool CopyMatchingFiles(const QString &source, const QString &target, const QString &pattern);
    // The same two, but each file leaves `source`: renamed into place where
    // both folders lie on one file system (no byte is copied, and the
    // target is the old or the new file at every moment), copied as above
    // elsewhere. A moved file gets the mode and owner a copy would get; its
    // date is its own. A move that fails puts the file back under its name
    // in `source`. A file with other links or of another owner is copied, and a
    // link or special file fails the move: the folders moved hold files and
    // folders only.
    bool MoveFolder(const QString &source, const QString &target, const QString &leaveOut = QString());
    bool MoveMatchingFiles(const QString &source, const QString &target, const QString &pattern);
    // The same two from a source folder held open (named `sourcePath` in
    // logs), whatever stands under its name by then: the installation's
    // way. The four by path open the source once and place from there too.
    bool MoveFolderFrom(int source, const QString &sourcePath, const QString &target, const QString &leaveOut);
    bool MoveMatchingFilesFrom(int source, const QString &sourcePath, const QString &target, const QString &pattern);
    // What runs killed while they placed files left in the tree of
    // `folder`: every file named as a copy of ours is named while it is
    // written (TemporaryCopyName), and nothing else.
    void ClearCutCopies(const QString &folder);
    // Removes every folder of the tree that holds no file; true when the
    // tree holds at least one.
    bool RemoveEmptyFolders(const QString &folder);
    // Gathers the pictures of an installed tile database into its folder,
    // drops emptied subfolders and names the folder after its database
    // (BAZA of its ini file).
    void FixTileBaseFolder(const QString &folder);
    // Files in the tree whose path ends in "jpg" (lower case) after any
    // character.
    QStringList FindPictures(const QString &folder);

    // The password of the packages from the server: a setting of the
    // program. It never goes to a log.
    static QString GetArchivePassword();
    // Number of entries; 0 when the file is missing or cannot be listed. The
    // count of the last archive listed (by an extraction too) is taken again
    // while the file is unchanged.
    int GetArchiveItemCount(const QString &archive);
    // Extracts the open file `package` (named `archive` in logs), as it is
    // now, into the open folder `folder`, which is private (mode 0700, ours)
    // and new: the archiver reads that very file through its descriptor, so
    // bytes a caller checked on it are the bytes extracted, and works in
    // that very folder, which nobody else can add a link to. An archive with
    // an entry that could land outside the folder (absolute, "..", a link,
    // a device) is refused whole before anything is written. Bars show
    // percent.
    bool ExtractArchiveInto(const QString &archive, int package, int folder, ProgressBarView *overallBar,
                            ProgressBarView *itemBar);
    // The same from the file at `archive` into `folder` (created when
    // missing), which others may write and which may hold files already:
    // through a private hidden folder made inside it, from which each entry
    // then moves into place. An existing target that cannot be replaced (a
    // read-only or used file, a folder, a FIFO) is skipped; the others are
    // written and the result stays true. A failed or cancelled extraction
    // writes nothing.
    bool ExtractArchive(const QString &archive, const QString &folder, ProgressBarView *overallBar,
                        ProgressBarView *itemBar);
    // Files go in under their own names, each folder's contents at the root
    // (direct files named in `exclusions` left out). Built under a temporary
    // name and renamed over `archive` when complete; a failed or cancelled
    // build leaves nothing. The bar shows percent.
    bool CompressArchive(const QString &archive, const QStringList &files, const QStringList &folders,
                         const QStringList &exclusions, const QString &password, ProgressBarView *bar);
    bool CompressFiles(const QString &archive, ProgressBarView *bar, const QStringList &files);
    bool CompressFolder(const QString &archive, const QString &folder, ProgressBarView *bar);

    // The close routine's request; the running archive operation stops at
    // its next progress call. Cleared when an extraction or build starts.
    void CancelArchive() { archiveCancel_ = true; }
    bool IsArchiveCancelled() const { return archiveCancel_; }
    // Stops the copies; nothing clears it.
    void StopCopies() { copyStop_ = true; }

    // The archive being extracted: its number of entries and the entries
    // done so far; both 0 between extractions. Read from any thread.
    int32_t GetItemCount() const { return itemCount_; }
    int32_t GetCurrentItem() const { return currentItem_; }

    const std::vector<OpsStruct> &Journal() const { return journal_; }
    const QStringList &LogLines() const { return log_; }
    // The name a copy to `fileName` has while it is written, and the reverse:
    // the target's name (ConfinedSaveFile::TemporaryStem of it, for a name
    // too long to be kept whole) when `entryName` is such a copy, else empty.
    static QString TemporaryCopyName(const QString &fileName);
    static QString CutCopyTarget(const QString &entryName);
    void Log(const QString &text);

private:
    enum class CopyEnd { Done, Stopped, Failed };
    // Whether a folder's files go in as copies or leave their source.
    enum class Placement { Copy, Move };
    // An open source file that is a regular file itself, not a link. Opening
    // does not wait: a FIFO at the name is refused at once.
    struct CopySource {
        platform::FileDescriptor fd;
        struct stat status {};
        // `name` in the open folder `folder`, or a path with AT_FDCWD.
        bool Open(int folder, const QByteArray &name);
    };
    struct ListedArchive {
        QString path;
        std::optional<platform::FileIdentity> identity; // as it was listed; none: list again
        int count = 0;
    };

    // The mode, and owner, that new bytes at a target take from what they
    // replace.
    struct NewBytesMode {
        bool replacing = false; // a regular file
        mode_t mode = 0;
        uid_t owner = 0;
        gid_t group = 0;
        // Owner and mode onto the open new file, whose status is `now`.
        bool GiveTo(int fd, const struct stat &now) const;
    };
    static NewBytesMode NewBytesModeFor(const struct stat &replaced, const QString &target);

    void Pump();
    // Whether the entry at `target` may be replaced: nothing there, a link
    // (replaced itself), or a regular file that is not in use, not `source`
    // and, with `readOnlyBlocks`, not read-only.
    static bool CanReplace(const QString &target, bool readOnlyBlocks, const struct stat *source);
    // The same for the entry `name` of an open folder.
    // `found` (when given) gets what stands there.
    static bool CanReplaceAt(int folder, const QByteArray &name, bool readOnlyBlocks, const struct stat *source = nullptr,
                             struct stat *found = nullptr);
    // The copies report and pump once in this many blocks.
    static bool IsProgressBlock(int block);
    int AddJournalEntry(const QString &from, const QString &to, Operation operation);
    // The base a path is written under: the deepest root holding it, else
    // the folder it lies in.
    platform::ConfinedFolder BaseOf(const QString &path) const;
    const QString *RootOf(const QString &path) const;
    platform::ConfinedFolder OpenRoot(qsizetype index,
                                      const std::vector<std::optional<platform::ConfinedFolder>> &held) const;
    // Another handle on the root roots_[index].
    platform::ConfinedFolder HeldBase(qsizetype index) const;
    // The base for work inside `folder`: the deepest root holding it, else
    // the folder itself; `make` makes the folder first.
    platform::ConfinedFolder BaseInside(const QString &folder, bool make);
    // Logs why the base refused, and gives false.
    bool Refused(const platform::ConfinedFolder &base);
    CopyEnd CopyThroughTemporary(const platform::ConfinedFolder &base, const QString &source, const QString &target,
                                 const std::function<void(int block, qint64 done)> &afterBlock);
    // Copies the open, checked file to `target` through a temporary file.
    CopyEnd CopyOpenFile(const platform::ConfinedFolder &base, const CopySource &from, const QString &source,
                         const QString &target, const std::function<void(int block, qint64 done)> &afterBlock);
    // The entries of the open folder `from` (named `source` in logs): the
    // top folder's files that match the mask (`picked`) or everything else in
    // it (subfolders whole).
    bool PlaceEntries(const platform::ConfinedFolder &base, int from, const QString &source, const QString &target,
                      const QString &pattern, bool picked, Placement placement);
    bool PlaceSubfolder(const platform::ConfinedFolder &base, int from, const QByteArray &name, const QString &source,
                        const QString &target, Placement placement);
    // The file `name` of the open folder `from`; a move (`into`: the target's
    // folder open) renames it into place where it can.
    bool PlaceFile(const platform::ConfinedFolder &base, int from, int into, const QByteArray &name,
                   const QString &source, const QString &target);
    // The checked, open file `name` of the folder `from` moved into the
    // folder `to`; nothing when it is to be copied instead (another file
    // system, other links to it, another owner).
    // `replaced` is what stood at the target when the file was checked (no
    // regular file there: st_mode 0).
    std::optional<CopyEnd> MoveFile(const CopySource &file, int from, int to, const QByteArray &name,
                                    const QString &source, const QString &target, const struct stat &replaced);
    // Logs why (when given) and that the placement failed; false.
    bool PlacementFailed(const QString &source, const QString &target, const char *why);
    // The folder at `source` as PlaceHeldFolder places a held one.
    bool PlaceFolder(const QString &source, const QString &target, const QString &pattern, bool picked,
                     Placement placement);
    // The picked files go into an existing folder; the rest make it.
    bool PlaceHeldFolder(int source, const QString &sourcePath, const QString &target, const QString &pattern,
                         bool picked, Placement placement);
    // What dead runs left of copies to these files of `folder`.
    void RemoveCutCopies(const platform::ConfinedFolder &base, const QString &folder, const QStringList &fileNames);
    void ClearCutCopiesIn(int folder, const QString &path);
    bool RemoveEmptyFoldersIn(const platform::ConfinedFolder &base, const QString &folder);
    void MovePicturesUp(const QString &folder);
    void NameAfterDatabase(const QString &folder);
    // Archives (my_file_op_archive.cpp).
    // From the open file `package` when given (named `archive` in logs).
    bool ListArchive(const QString &archive, std::vector<ArchiveEntry> &entries, int package = -1);
    // The listing of the open file, with every entry vetted.
    bool ListAndVet(const QString &archive, int package, std::vector<ArchiveEntry> &entries);
    // The vetted archive into the open private folder.
    bool ExtractListed(const QString &archive, int package, int itemCount, int folder, ProgressBarView *overallBar,
                       ProgressBarView *itemBar);
    bool CollectFolderInputs(const QStringList &folders, const QStringList &exclusions, QStringList &inputs);
    ArchiverOutcome RunWithProgress(const QStringList &arguments, const QByteArray &input,
                                    const std::function<void(int percent, int filesDone)> &onProgress,
                                    int workingFolder = -1, int sharedFile = -1);
    void UpdateExtractProgress(int percent, int filesDone);
    // From one open folder into another; `toPath` names the target in logs.
    bool PlaceExtracted(int from, int to, const QString &toPath);
    bool PlaceItem(int from, int to, const QByteArray &name, const QString &target);

    // The totals may count on another thread than the one that extracts.
    std::mutex listedLock_;
    ListedArchive lastListed_;
    std::vector<OpsStruct> journal_;
    bool logging_ = false;
    ProgressBarView *itemBar_ = nullptr;
    ProgressBarView *overallBar_ = nullptr;
    std::atomic<int32_t> itemCount_ {0};
    std::atomic<int32_t> currentItem_ {0};
    std::atomic<bool> archiveCancel_ {false};
    std::atomic<bool> copyStop_ {false};
    QStringList log_;
    QStringList roots_;
    std::vector<platform::ConfinedFolder> heldRoots_; // as roots_, in its order
    std::function<void()> pump_;
    std::function<void(const QString &source)> moveChecked_;
    std::function<void()> archiverStarting_;
};
