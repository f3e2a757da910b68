/*
 * Implements TRegistry and TRegistryBatch over one text file per root. Every read goes through
 * ReadStore, which parses the file afresh, or hands back the tree of this thread's open batch for
 * that root. Every change goes through EditStore: it takes the store's lock, re-reads the file,
 * applies a change function and, only when that reports Changed, commits. A commit moves a damaged
 * file aside, clears stale temporaries and renames a freshly written temporary over the store. The
 * thread-local tBatches table redirects both paths to an open batch, and it enforces that locks
 * are taken in root order.
 */
#include "platform/registry.h"

#include "platform/environment_root.h"
#include "platform/file_descriptor.h"
#include "platform/registry_file.h"
#include "platform/regular_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileDescriptor;
using platform::RegistryKey;
using platform::RegistryValue;

// toStdString and fromStdString both use UTF-8, so Message() returns the text given here.
ERegistryException::ERegistryException(const QString &message)
    : std::runtime_error(message.toStdString())
{
}

namespace platform {

QString RegistryRootName(HKEY_ROOT root)
{
    // HKEY_CURRENT_USER leaves the switch and reaches the shared return, so every path of the
    // function returns a name.
    switch (root) {
    case HKEY_CLASSES_ROOT:
        return QStringLiteral("HKEY_CLASSES_ROOT");
    case HKEY_LOCAL_MACHINE:
        return QStringLiteral("HKEY_LOCAL_MACHINE");
    case HKEY_CURRENT_USER:
        break;
    }
    return QStringLiteral("HKEY_CURRENT_USER");
}

QString RegistryFilePath(HKEY_ROOT root)
{
    // For HKEY_LOCAL_MACHINE this gives <EnvironmentRoot()>/registry/HKEY_LOCAL_MACHINE.reg. The
    // lock, temporary and damaged copies are named by appending to this path.
    return EnvironmentRoot() + QStringLiteral("/registry/") + RegistryRootName(root) +
           QStringLiteral(".reg");
}

} // namespace platform

namespace {

// A larger store file is taken as damaged rather than read into memory.
constexpr qsizetype kMaxFileBytes = 16 * 1024 * 1024;

QString ErrorText()
{
    // Reads errno, so it must be called right after the failing call, before anything else can
    // change errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Ok also covers a missing file. Damaged means the file was read but not parsed, or not read
// whole. Unreadable means ReadRegularFile reported anything other than Read or Missing.
enum class LoadStatus { Ok, Damaged, Unreadable };

struct LoadedFile {
    RegistryKey tree;
    LoadStatus status = LoadStatus::Ok;
    QString problem;
    // Joined with the path, it keys WarnOnce's set.
    QString identity; // tells one version of the file from another
};

// A missing file is an empty store; one that cannot be parsed reads as empty
// too, marked damaged. Anything but a regular file (a FIFO, a device) is
// refused unread.
LoadedFile LoadFile(const QString &path, HKEY_ROOT root)
{
    LoadedFile file;
    const platform::RegularFile read = platform::ReadRegularFile(path, kMaxFileBytes);
    if (read.status == platform::FileRead::Missing)
        return file;
    file.problem = read.problem;
    file.identity = read.identity;
    if (read.status != platform::FileRead::Read) {
        file.status = LoadStatus::Unreadable;
        return file;
    }
    // A read that is not whole is treated like a parse failure: it becomes Damaged and is set
    // aside at the next change.
    if (read.whole && platform::ParseRegistryText(read.bytes, platform::RegistryRootName(root),
                                                  &file.tree, &file.problem))
        return file;
    file.status = LoadStatus::Damaged;
    // The parser may have filled part of the tree before failing, so it is reset. A damaged store
    // therefore reads and edits as empty.
    file.tree = RegistryKey();
    return file;
}

// Reads happen all the time; one warning per version of a bad file is enough.
void WarnOnce(const QString &path, const LoadedFile &file)
{
    // Shared by all threads. The key is path plus identity, so a new version of a bad file warns
    // again, and the set grows by one entry per distinct version.
    static QMutex mutex;
    static QSet<QString> warned;
    const QMutexLocker locker(&mutex);
    if (warned.contains(path + file.identity))
        return;
    warned.insert(path + file.identity);
    if (file.status == LoadStatus::Damaged)
        qWarning("Registry file %s is damaged (%s); reading it as empty", qUtf8Printable(path),
                 qUtf8Printable(file.problem));
    else
        qWarning("Cannot read registry file %s: %s", qUtf8Printable(path),
                 qUtf8Printable(file.problem));
}

} // namespace

QString platform::RegistryStoreProblem(HKEY_ROOT root)
{
    // Loads without warning. Ok, including a missing file, gives an empty result; otherwise the
    // result is the path and the problem text, or "damaged" when the parser gave none.
    const LoadedFile file = LoadFile(platform::RegistryFilePath(root), root);
    if (file.status == LoadStatus::Ok)
        return {};
    return platform::RegistryFilePath(root) + QStringLiteral(": ")
         + (file.problem.isEmpty() ? QStringLiteral("damaged") : file.problem);
}

namespace {

// Temporary files are named after the store with this tail and six letters
// or digits from mkostemp.
const QByteArray kTemporaryTail = ".tmp.";
// The number of X characters that mkostemp requires at the end of its template.
constexpr int kTemporaryLetters = 6;

bool ReplaceFile(const QString &path, const QByteArray &bytes)
{
    // For example <store>.reg.tmp.XXXXXX. It sits in the store's own folder, so the rename below
    // stays within one file system. mkostemp overwrites the X's in this buffer, so rename and
    // unlink use the real name.
    QByteArray temporary =
        QFile::encodeName(path) + kTemporaryTail + QByteArray(kTemporaryLetters, 'X');
    bool ok = false;
    {
        // The descriptor closes at the end of this block, before the rename. fsync runs before the
        // rename so the file that replaces the store already holds its data on disk.
        const FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
        ok = fd.get() >= 0 && ::fchmod(fd.get(), 0600) == 0
          && platform::WriteWhole(fd.get(), bytes.constData(), bytes.size()) && ::fsync(fd.get()) == 0;
    }
    // The rename happens only if every earlier step succeeded. On any failure the temporary is
    // unlinked and the old store stays in place.
    ok = ok && ::rename(temporary.constData(), QFile::encodeName(path).constData()) == 0;
    if (!ok) {
        qWarning("Cannot write registry file %s: %s", qUtf8Printable(path),
                 qUtf8Printable(ErrorText()));
        ::unlink(temporary.constData());
    }
    return ok;
}

// Temporary files exist only while a writer holds the lock, so the ones found
// by the lock holder were left by a writer that was killed. Only our own
// regular files of exactly our naming are removed.
void ClearStaleTemporaries(const QString &path)
{
    const QFileInfo store(path);
    const QString prefix = store.fileName() + QLatin1String(kTemporaryTail);
    // The program's start writes the store on its first run: a pattern
    // compiled here cost it more than the listing.
    const auto ours = [&prefix](const QString &name) {
        // Matches only the prefix followed by exactly six ASCII letters or digits. For example
        // HKEY_CURRENT_USER.reg.tmp.a1B2c3 matches, but HKEY_CURRENT_USER.reg.tmp.ab does not.
        return name.size() == prefix.size() + kTemporaryLetters && name.startsWith(prefix)
            && std::all_of(name.cbegin() + prefix.size(), name.cend(), [](QChar letter) {
                   const char16_t c = letter.unicode();
                   return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
               });
    };
    const QDir folder = store.dir();
    // Hidden and system entries are listed too, so no matching name is skipped.
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QByteArray stale = QFile::encodeName(folder.filePath(name));
        struct stat info {};
        // lstat does not follow links, so a link with a matching name is left alone, as is any
        // file not owned by the effective user.
        if (!ours(name) || ::lstat(stale.constData(), &info) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (::unlink(stale.constData()) == 0)
            qInfo("Removed %s, left by an interrupted registry write", stale.constData());
    }
}

// Damaged files stay beside the new one for whoever wants to look at them:
// the first as <store>.bad, later ones as <store>.bad.1, .bad.2 and so on,
// up to a bound that keeps a file damaged again and again from filling the
// disk.
constexpr int kMaxDamagedCopies = 100;

// Picks the first free name. For example, when .bad and .bad.1 exist, it picks .bad.2. An lstat
// error other than ENOENT counts as taken. A false result makes CommitStore skip the write, so the
// damaged file stays in place.
bool SetAside(const QString &path, const LoadedFile &file)
{
    QString bad;
    for (int n = 0; n < kMaxDamagedCopies && bad.isEmpty(); ++n) {
        const QString name = path + QStringLiteral(".bad") +
                             (n == 0 ? QString() : QStringLiteral(".%1").arg(n));
        struct stat info {};
        // Free names are taken under the store's lock, so no writer races us.
        if (::lstat(QFile::encodeName(name).constData(), &info) != 0 && errno == ENOENT)
            bad = name;
    }
    if (bad.isEmpty()) {
        qWarning("Registry file %s is damaged (%s) and %d damaged copies are kept already; "
                 "not writing it",
                 qUtf8Printable(path), qUtf8Printable(file.problem), kMaxDamagedCopies);
        return false;
    }
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(bad).constData()) != 0) {
        qWarning("Cannot move damaged registry file %s aside: %s", qUtf8Printable(path),
                 qUtf8Printable(ErrorText()));
        return false;
    }
    qWarning("Registry file %s was damaged (%s); kept it as %s and started afresh",
             qUtf8Printable(path), qUtf8Printable(file.problem), qUtf8Printable(bad));
    return true;
}

bool LockExclusive(int fd)
{
    // flock is retried when a signal interrupts the wait. The lock belongs to the open descriptor
    // and ends when the FileDescriptor closes it.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// Unchanged and Refused come from the change function and cause no write. Failed covers lock
// order, locking, an unreadable file and a failed commit.
enum class Edit { Unchanged, Changed, Refused, Failed };

// The store's lock, held from reading the file to renaming its successor
// into place, so that concurrent writers see each other's changes.
FileDescriptor LockStore(HKEY_ROOT root)
{
    // The lock is taken on a separate .lock file rather than on the store, because the store is
    // replaced by rename and a lock on it would stay with the old file.
    const QString path = platform::RegistryFilePath(root);
    const QString folder = platform::EnvironmentRoot() + QStringLiteral("/registry");
    FileDescriptor lock(platform::MakePrivateFolder(folder)
                            ? ::open(QFile::encodeName(path + QStringLiteral(".lock")).constData(),
                                     O_RDWR | O_CREAT | O_CLOEXEC, 0600)
                            : -1);
    // A failure is warned about once here, and callers only test for the -1 descriptor.
    if (lock.get() < 0 || !LockExclusive(lock.get())) {
        qWarning("Cannot lock registry file %s: %s", qUtf8Printable(path),
                 qUtf8Printable(ErrorText()));
        return FileDescriptor(-1);
    }
    return lock;
}

// Replaces the store with `file`'s changed tree; the caller holds the lock.
bool CommitStore(HKEY_ROOT root, const LoadedFile &file)
{
    const QString path = platform::RegistryFilePath(root);
    // Unreadable files never get here, because EditStore and the batch constructor stop before
    // committing.
    if (file.status == LoadStatus::Damaged && !SetAside(path, file))
        return false;
    ClearStaleTemporaries(path);
    const QByteArray text = platform::SerializeRegistry(file.tree, platform::RegistryRootName(root));
    return ReplaceFile(path, text);
}

// The batches open on this thread, at most one per root (see TRegistryBatch).
struct OpenBatch {
    HKEY_ROOT root;
    LoadedFile file;
    bool changed = false;
};
// Three roots with enum values 0 to 2.
constexpr int kRootCount = HKEY_LOCAL_MACHINE + 1;
// Per thread, a pointer into a live batch's State, or null when that root has no batch on this
// thread.
thread_local std::array<OpenBatch *, kRootCount> tBatches{};

OpenBatch *BatchOf(HKEY_ROOT root)
{
    return tBatches[size_t(root)];
}

// Every thread and process takes the stores' locks in the order of the roots
// (classes root, current user, local machine), so that two holders of
// batches never wait for each other in a circle. The batch this thread holds
// of a root after `root`, which forbids taking `root`'s lock now.
const OpenBatch *LaterBatch(HKEY_ROOT root)
{
    // Example: with a batch of HKEY_LOCAL_MACHINE (2) open, a call for HKEY_CURRENT_USER (1)
    // checks index 2, finds the batch and returns it.
    for (int later = int(root) + 1; later < kRootCount; ++later) {
        if (tBatches[size_t(later)])
            return tBatches[size_t(later)];
    }
    return nullptr;
}

QString OrderProblem(HKEY_ROOT root, const OpenBatch &later)
{
    return QStringLiteral("the store of %1 cannot be locked inside a batch of %2: locks are taken "
                          "in the order HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE")
        .arg(platform::RegistryRootName(root), platform::RegistryRootName(later.root));
}

// The writer renames a complete file into place, so reading needs no lock.
// Within a batch the tree is the batch's own, which outlives the read.
std::shared_ptr<RegistryKey> ReadStore(HKEY_ROOT root)
{
    // The aliasing constructor with an empty owner owns nothing; it stays valid only while the
    // batch lives, and callers drop it before returning.
    if (OpenBatch *batch = BatchOf(root))
        return std::shared_ptr<RegistryKey>(std::shared_ptr<void>(), &batch->file.tree);
    const QString path = platform::RegistryFilePath(root);
    LoadedFile file = LoadFile(path, root);
    // Damaged or unreadable stores warn once and then read as the empty tree.
    if (file.status != LoadStatus::Ok)
        WarnOnce(path, file);
    return std::make_shared<RegistryKey>(std::move(file.tree));
}

// Applies `change` to the file as it is now, under the store's lock.
Edit EditStore(HKEY_ROOT root, const std::function<Edit(RegistryKey &)> &change)
{
    if (OpenBatch *batch = BatchOf(root)) {
        // Inside a batch nothing is written now. Once set, the changed flag stays set until the
        // batch commits at its end.
        const Edit edit = change(batch->file.tree);
        batch->changed = batch->changed || edit == Edit::Changed;
        return edit;
    }
    // Checked before locking, so this thread never waits for an earlier root's lock while holding
    // a later one.
    if (const OpenBatch *later = LaterBatch(root)) {
        qWarning("Registry change refused: %s", qUtf8Printable(OrderProblem(root, *later)));
        return Edit::Failed;
    }
    const FileDescriptor lock = LockStore(root);
    if (lock.get() < 0)
        return Edit::Failed;
    const QString path = platform::RegistryFilePath(root);
    LoadedFile file = LoadFile(path, root);
    // A damaged file goes on with an empty tree, and the commit sets it aside. An unreadable one
    // is never overwritten.
    if (file.status == LoadStatus::Unreadable) {
        WarnOnce(path, file);
        return Edit::Failed;
    }
    const Edit edit = change(file.tree);
    // Returning here releases the lock without a write.
    if (edit != Edit::Changed)
        return edit;
    return CommitStore(root, file) ? Edit::Changed : Edit::Failed;
}

ERegistryException SetFailed(const QString &name)
{
    return ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

ERegistryException GetFailed(const QString &name)
{
    return ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
}

ERegistryException InvalidType(const QString &name)
{
    return ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

bool IsText(quint32 type)
{
    return type == platform::kRegSz || type == platform::kRegExpandSz;
}

template <typename T>
QByteArray LittleEndianBytes(T value)
{
    // For example, qint32 1 gives the bytes 01 00 00 00.
    QByteArray bytes(sizeof(T), '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace

// The lock stays held for the batch's whole life. Because State sits behind a unique_ptr, the
// batch's address, which tBatches stores, stays fixed.
struct TRegistryBatch::State {
    FileDescriptor lock;
    OpenBatch batch;
};

// When this constructor returns early, state_ stays null and the destructor does nothing. For a
// nested batch of the same root, the outer batch then commits.
TRegistryBatch::TRegistryBatch(HKEY_ROOT root)
{
    // A batch inside another of the same root adds to the outer one.
    if (BatchOf(root))
        return;
    if (const OpenBatch *later = LaterBatch(root))
        throw ERegistryException(QStringLiteral("Registry batch refused: ") + OrderProblem(root, *later));
    FileDescriptor lock = LockStore(root);
    if (lock.get() < 0)
        return;
    LoadedFile file = LoadFile(platform::RegistryFilePath(root), root);
    if (file.status == LoadStatus::Unreadable)
        return;
    // Moving the lock into State keeps it held until the destructor finishes.
    state_.reset(new State {std::move(lock), OpenBatch {root, std::move(file)}});
    tBatches[size_t(root)] = &state_->batch;
}

TRegistryBatch::~TRegistryBatch()
{
    if (!state_)
        return;
    // The table entry is cleared first. The commit's result is not checked, since SetAside and
    // ReplaceFile warn on their own, and the lock is released when state_ is destroyed.
    tBatches[size_t(state_->batch.root)] = nullptr;
    if (state_->batch.changed)
        CommitStore(state_->batch.root, state_->batch.file);
}

TRegistry::TRegistry() : TRegistry(HKEY_CURRENT_USER) {}

TRegistry::TRegistry(HKEY_ROOT root) : root_(root) {}

void TRegistry::SetRootKey(HKEY_ROOT root)
{
    CloseKey();
    root_ = root;
}

void TRegistry::CloseKey()
{
    path_.clear();
    readOnly_ = false;
}

bool TRegistry::ResolveKey(const QString &key, QStringList *path, bool *relative) const
{
    *relative = !key.startsWith(u'\\');
    *path = *relative ? path_ : QStringList();
    for (const QString &name : key.split(u'\\', Qt::SkipEmptyParts)) {
        if (!platform::IsValidKeyName(name))
            return false;
        path->append(name);
    }
    return path->size() <= platform::kMaxKeyDepth;
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    QStringList path;
    bool relative = true;
    if (!ResolveKey(key, &path, &relative))
        return false;
    // The lock-free read lets an existing key open without locking.
    if (!ReadStore(root_)->Find(path)) {
        // Only relative keys are refused from a read-only key, so an absolute key may still be
        // created.
        if (!canCreate || (readOnly_ && relative))
            return false;
        const Edit edit = EditStore(root_, [&](RegistryKey &tree) {
            // Checked again under the lock, because another writer may have created the key since
            // the read.
            if (tree.Find(path))
                return Edit::Unchanged;
            tree.Create(path);
            return Edit::Changed;
        });
        if (edit == Edit::Failed)
            return false;
    }
    // Only a successful OpenKey changes the current key; on failure the old one stays open.
    path_ = path;
    readOnly_ = false;
    return true;
}

bool TRegistry::OpenKeyReadOnly(const QString &key)
{
    QStringList path;
    bool relative = true;
    if (!ResolveKey(key, &path, &relative) || !ReadStore(root_)->Find(path))
        return false;
    path_ = path;
    readOnly_ = true;
    return true;
}

bool TRegistry::KeyExists(const QString &key)
{
    QStringList path;
    bool relative = true;
    return ResolveKey(key, &path, &relative) && ReadStore(root_)->Find(path);
}

bool TRegistry::ValueExists(const QString &name)
{
    quint32 type = 0;
    QByteArray data;
    return LookupValue(name, &type, &data);
}

bool TRegistry::DeleteKey(const QString &key)
{
    QStringList path;
    bool relative = true;
    // An empty path would name the root itself, so it is refused.
    if (!ResolveKey(key, &path, &relative) || path.isEmpty() || (readOnly_ && relative))
        return false;
    const QString last = path.takeLast();
    return EditStore(root_, [&](RegistryKey &tree) {
               RegistryKey *parent = tree.Find(path);
               // A missing parent or subkey gives Unchanged, so the call returns false, as it does
               // on Failed.
               return parent && parent->subkeys.Remove(last) ? Edit::Changed : Edit::Unchanged;
           }) == Edit::Changed;
}

bool TRegistry::DeleteValue(const QString &name)
{
    if (readOnly_)
        return false;
    return EditStore(root_, [&](RegistryKey &tree) {
               RegistryKey *key = tree.Find(path_);
               // The value is removed from the current key; a missing key or value gives false.
               return key && key->values.Remove(name) ? Edit::Changed : Edit::Unchanged;
           }) == Edit::Changed;
}

bool TRegistry::LookupValue(const QString &name, quint32 *type, QByteArray *data) const
{
    // Holding the shared_ptr keeps the tree alive while the value is copied out.
    const std::shared_ptr<RegistryKey> tree = ReadStore(root_);
    const RegistryKey *key = tree->Find(path_);
    const RegistryValue *value = key ? key->values.Find(name) : nullptr;
    if (!value)
        return false;
    *type = value->type;
    *data = value->data;
    return true;
}

void TRegistry::WriteValue(const QString &name, quint32 type, const QByteArray &data)
{
    if (readOnly_ || !platform::IsValidValueName(name))
        throw SetFailed(name);
    const RegistryValue wanted{type, data};
    const Edit edit = EditStore(root_, [&](RegistryKey &tree) {
        // Windows refuses writes to a key deleted while it was open.
        RegistryKey *key = tree.Find(path_);
        if (!key)
            return Edit::Refused;
        // Writing an equal value returns Unchanged, so the file is not rewritten.
        RegistryValue &value = key->values.FindOrAdd(name);
        if (value == wanted)
            return Edit::Unchanged;
        value = wanted;
        return Edit::Changed;
    });
    // Unchanged counts as success; only Refused and Failed throw.
    if (edit == Edit::Refused || edit == Edit::Failed)
        throw SetFailed(name);
}

TRegDataType TRegistry::GetDataType(const QString &name)
{
    quint32 type = 0;
    QByteArray data;
    if (!LookupValue(name, &type, &data))
        return rdUnknown;
    // Any other type reads as rdUnknown, the same as a missing value.
    switch (type) {
    case platform::kRegSz:
        return rdString;
    case platform::kRegExpandSz:
        return rdExpandString;
    case platform::kRegDword:
        return rdInteger;
    case platform::kRegBinary:
        return rdBinary;
    default:
        return rdUnknown;
    }
}

int TRegistry::GetDataSize(const QString &name)
{
    quint32 type = 0;
    QByteArray data;
    // The value's stored byte count; -1 when missing.
    return LookupValue(name, &type, &data) ? static_cast<int>(data.size()) : -1;
}

QString TRegistry::ReadString(const QString &name)
{
    quint32 type = 0;
    QByteArray data;
    if (!LookupValue(name, &type, &data))
        return QString();
    // Both plain and expandable strings read as text.
    if (!IsText(type))
        throw InvalidType(name);
    return platform::FromRegistryString(data);
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    WriteValue(name, platform::kRegSz, platform::ToRegistryString(value));
}

void TRegistry::WriteExpandString(const QString &name, const QString &value)
{
    WriteValue(name, platform::kRegExpandSz, platform::ToRegistryString(value));
}

int TRegistry::ReadInteger(const QString &name)
{
    quint32 type = 0;
    QByteArray data;
    if (!LookupValue(name, &type, &data))
        throw GetFailed(name);
    // A dword must be exactly four little-endian bytes.
    if (type != platform::kRegDword || data.size() != 4)
        throw InvalidType(name);
    return qFromLittleEndian<qint32>(data.constData());
}

void TRegistry::WriteInteger(const QString &name, int value)
{
    WriteValue(name, platform::kRegDword, LittleEndianBytes<qint32>(value));
}

bool TRegistry::ReadBool(const QString &name)
{
    return ReadInteger(name) != 0;
}

void TRegistry::WriteBool(const QString &name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

double TRegistry::ReadFloat(const QString &name)
{
    quint32 type = 0;
    QByteArray data;
    if (!LookupValue(name, &type, &data))
        throw GetFailed(name);
    if (type != platform::kRegBinary || data.size() != 8)
        throw InvalidType(name);
    // The eight little-endian bytes are the double's bit pattern, returned unchanged.
    return std::bit_cast<double>(qFromLittleEndian<quint64>(data.constData()));
}

void TRegistry::WriteFloat(const QString &name, double value)
{
    WriteValue(name, platform::kRegBinary, LittleEndianBytes(std::bit_cast<quint64>(value)));
}

TDateTime TRegistry::ReadDateTime(const QString &name)
{
    // Stored as the same eight-byte binary value as a float.
    return ReadFloat(name);
}

void TRegistry::WriteDateTime(const QString &name, TDateTime value)
{
    WriteFloat(name, value);
}

QByteArray TRegistry::BinaryData(const QString &name) const
{
    quint32 type = 0;
    QByteArray data;
    if (!LookupValue(name, &type, &data))
        return QByteArray();
    // Like the VCL, any type but strings and dwords reads as raw bytes.
    if (IsText(type) || type == platform::kRegDword)
        throw InvalidType(name);
    return data;
}

int TRegistry::ReadBinaryData(const QString &name, void *buffer, int bufSize)
{
    const QByteArray data = BinaryData(name);
    // Example: an 8-byte value with bufSize 4 throws and leaves the buffer untouched. Empty data
    // copies nothing, so buffer may then be null.
    if (data.size() > bufSize)
        throw InvalidType(name);
    if (!data.isEmpty())
        std::memcpy(buffer, data.constData(), data.size());
    return static_cast<int>(data.size());
}

QByteArray TRegistry::ReadBinary(const QString &name)
{
    return BinaryData(name);
}

void TRegistry::WriteBinaryData(const QString &name, const void *buffer, int bufSize)
{
    // A null buffer is accepted only with size 0, which writes an empty binary value.
    if (bufSize < 0 || (!buffer && bufSize > 0))
        throw SetFailed(name);
    WriteValue(name, platform::kRegBinary, QByteArray(static_cast<const char *>(buffer), bufSize));
}

QStringList TRegistry::GetKeyNames()
{
    // Read fresh; the result is empty when the current key has been deleted since it was opened.
    const std::shared_ptr<RegistryKey> tree = ReadStore(root_);
    const RegistryKey *key = tree->Find(path_);
    return key ? key->subkeys.Names() : QStringList();
}

QStringList TRegistry::GetValueNames()
{
    const std::shared_ptr<RegistryKey> tree = ReadStore(root_);
    const RegistryKey *key = tree->Find(path_);
    return key ? key->values.Names() : QStringList();
}
