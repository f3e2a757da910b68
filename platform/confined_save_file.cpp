// ConfinedSaveFile, a whole new file below a ConfinedFolder written to a hidden file beside the
// target (".<name>.<8 hex digits>.part", the name cut short with "~" and 8 hex digits of its MD5
// where that would pass NAME_MAX) and renamed over it at Commit, as QSaveFile does: the new file
// has the replaced file's permission bits (and owner, where the process may set it), a new one the
// umask's mode; a full disk is named in its error. WriteConfined writes given bytes so in one
// call.
#include "platform/confined_save_file.h"

#include "platform/file_descriptor.h"
#include "platform/new_bytes_mode.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// ".", the stem, ".", 8 digits, ".part".
constexpr qsizetype kNameAround = 15;
// "~" and 8 digits that stand for the rest of a name cut short.
constexpr qsizetype kCutMark = 9;

QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The longest start of `name` whose encoding takes at most `bytes` bytes,
// cut between characters.
QString StartWithin(const QString &name, qsizetype bytes)
{
    qsizetype length = 0;
    qsizetype used = 0;
    while (length < name.size()) {
        const qsizetype next = length + (name.at(length).isHighSurrogate() && length + 1 < name.size() ? 2 : 1);
        const qsizetype size = QFile::encodeName(name.mid(length, next - length)).size();
        if (used + size > bytes)
            break;
        used += size;
        length = next;
    }
    return name.left(length);
}

} // namespace

ConfinedSaveFile::ConfinedSaveFile(const ConfinedFolder &folder, const QString &target)
    : folder_(folder), target_(target)
{
}

ConfinedSaveFile::~ConfinedSaveFile()
{
    Cancel();
}

QString ConfinedSaveFile::TemporaryStem(const QString &fileName)
{
    if (QFile::encodeName(fileName).size() + kNameAround <= NAME_MAX)
        return fileName;
    const QByteArray digest = QCryptographicHash::hash(QFile::encodeName(fileName), QCryptographicHash::Md5);
    return StartWithin(fileName, NAME_MAX - kNameAround - kCutMark) + QLatin1Char('~')
         + QString::fromLatin1(digest.toHex().left(8));
}

QString ConfinedSaveFile::TemporaryName(const QString &fileName)
{
    const QString tag = QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    return QStringLiteral(".%1.%2.part").arg(TemporaryStem(fileName), tag);
}

bool ConfinedSaveFile::Failed()
{
    error_ = folder_.Error();
    metLink_ = folder_.MetLink();
    return false;
}

// The hidden file is its owner's alone while it is written, so the new
// bytes of a private file are never readable by others meanwhile; it takes
// its mode at Commit: the replaced file's, never its set-user or set-group
// bit (ModeForNewBytes), or a new file's under the umask.
void ConfinedSaveFile::FindModeAtCommit()
{
    struct stat replaced {};
    replacing_ = folder_.Stat(target_, replaced) && S_ISREG(replaced.st_mode);
    replaced_ = {replaced.st_uid, replaced.st_gid};
    modeAtCommit_ = (replacing_ ? ModeForNewBytes(replaced.st_mode, target_) : ModeForNewFile()) & allowed_;
}

// The owner where this process may give the file away (root), else the
// group at least where this user is in it; then the mode, with what the
// writer added to the hidden file's since (a downloaded program's run bit),
// which a change of owner may have cut.
bool ConfinedSaveFile::GiveModeAndOwner(int fd)
{
    struct stat mine {};
    if (::fstat(fd, &mine) == 0) {
        const mode_t mode = (modeAtCommit_ | (mine.st_mode & 07777 & ~mode_t(S_IRUSR | S_IWUSR))) & allowed_;
        if (replacing_ ? KeepOwnerAndMode(fd, mine, replaced_.owner, replaced_.group, mode)
                       : ((mine.st_mode & 07777) == mode || ::fchmod(fd, mode) == 0))
            return true;
    }
    error_ = QStringLiteral("cannot give '%1' its mode: %2").arg(target_, ErrnoText());
    return false;
}

// Whom the folder keeps out (no search bit) gets nothing of the file.
bool ConfinedSaveFile::FindAllowedMode()
{
    allowed_ = 07777;
    if (!asPrivateAsFolder_)
        return true;
    const QString folder = QDir::cleanPath(target_).section(QLatin1Char('/'), 0, -2);
    const FileDescriptor fd = folder_.Open(folder.isEmpty() ? QStringLiteral("/") : folder, O_PATH | O_DIRECTORY);
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0)
        return Failed();
    if (!(status.st_mode & S_IXGRP))
        allowed_ &= ~mode_t(S_IRWXG);
    if (!(status.st_mode & S_IXOTH))
        allowed_ &= ~mode_t(S_IRWXO);
    return true;
}

bool ConfinedSaveFile::Open()
{
    Cancel();
    error_.clear();
    metLink_ = false;
    if (!FindAllowedMode())
        return false;
    FileDescriptor fd = folder_.CreateBeside(target_, TemporaryName, temporary_);
    if (!fd.IsOpen())
        return Failed();
    FindModeAtCommit();
    if (!OpenFileOn(file_, fd, QIODevice::ReadWrite)) {
        if (error_.isEmpty())
            error_ = file_.errorString();
        fd = FileDescriptor();
        folder_.Remove(temporary_);
        temporary_.clear();
        return false;
    }
    return true;
}

bool ConfinedSaveFile::Write(const QByteArray &bytes)
{
    if (!file_.isOpen() || !file_.flush())
        return false;
    if (WriteWhole(file_.handle(), bytes.constData(), bytes.size()))
        return true;
    error_ = QStringLiteral("cannot write '%1': %2").arg(target_, ErrnoText());
    return false;
}

bool ConfinedSaveFile::Commit()
{
    if (temporary_.isEmpty() || !file_.isOpen())
        return false;
    // On the disk before it takes the target's name, as QSaveFile does: a
    // machine that stops just after the rename must not leave an empty file.
    const bool flushed = file_.flush() && file_.error() == QFileDevice::NoError;
    const bool owned = flushed && GiveModeAndOwner(file_.handle());
    const bool written = owned && ::fsync(file_.handle()) == 0;
    const QString why = flushed ? ErrnoText() : file_.errorString();
    file_.close();
    if (!written) {
        if (owned || !flushed)
            error_ = QStringLiteral("cannot write '%1': %2").arg(target_, why);
        Cancel();
        return false;
    }
    if (!folder_.Rename(temporary_, target_, true)) {
        Failed();
        Cancel();
        return false;
    }
    temporary_.clear();
    // The new name itself goes to the disk with its folder.
    return !syncFolder_ || folder_.SyncFolderOf(target_) || Failed();
}

void ConfinedSaveFile::Cancel()
{
    if (file_.isOpen())
        file_.close();
    if (!temporary_.isEmpty())
        folder_.Remove(temporary_);
    temporary_.clear();
}

bool WriteConfined(const ConfinedFolder &folder, const QString &path, const QByteArray &bytes, QString *error)
{
    ConfinedSaveFile file(folder, path);
    const bool saved = file.Open() && file.Write(bytes) && file.Commit();
    if (!saved && error)
        *error = file.Error().isEmpty() ? file.Device().errorString() : file.Error();
    return saved;
}

} // namespace platform
