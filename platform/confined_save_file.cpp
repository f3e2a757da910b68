#include "platform/confined_save_file.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace platform {

ConfinedSaveFile::ConfinedSaveFile(const ConfinedFolder &folder, const QString &target)
    : folder_(folder), target_(target)
{
}

ConfinedSaveFile::~ConfinedSaveFile()
{
    Cancel();
}

QString ConfinedSaveFile::TemporaryName(const QString &fileName)
{
    const QString tag = QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    return QStringLiteral(".%1.%2.part").arg(fileName, tag);
}

bool ConfinedSaveFile::Failed()
{
    error_ = folder_.Error();
    metLink_ = folder_.MetLink();
    return false;
}

bool ConfinedSaveFile::Open()
{
    Cancel();
    const int fd = folder_.CreateBeside(target_, TemporaryName, temporary_);
    if (fd < 0)
        return Failed();
    if (!file_.open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        folder_.Remove(temporary_);
        temporary_.clear();
        error_ = file_.errorString();
        return false;
    }
    return true;
}

bool ConfinedSaveFile::Commit()
{
    if (temporary_.isEmpty() || !file_.isOpen())
        return false;
    // On the disk before it takes the target's name, as QSaveFile does: a
    // machine that stops just after the rename must not leave an empty file.
    const bool flushed = file_.flush() && file_.error() == QFileDevice::NoError;
    const bool written = flushed && ::fsync(file_.handle()) == 0;
    const QString why = flushed ? QString::fromLocal8Bit(std::strerror(errno)) : file_.errorString();
    file_.close();
    if (!written) {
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
    return true;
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
    const bool saved = file.Open() && file.Device().write(bytes) == bytes.size() && file.Commit();
    if (!saved && error)
        *error = file.Error().isEmpty() ? file.Device().errorString() : file.Error();
    return saved;
}

} // namespace platform
