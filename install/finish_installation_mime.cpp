/*
 * Registers a file extension as a MIME type for the current user. It writes a shared-mime-info
 * package and a desktop handler entry under the generic data location, both named from one stem so
 * they stay paired. Each write is compared with the file already there, so registering again
 * touches nothing and skips the database rebuild.
 */
#include "install/finish_installation_mime.h"

#include "install/shell_ops_entry.h"
#include "platform/regular_file.h"
#include "platform/spawn.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamWriter>

namespace filetype {

namespace {

// An existing file that is not read whole within this limit counts as different and is rewritten.
constexpr qint64 kMaxOwnFile = 64 * 1024;
// The database of a user's few packages builds in well under a second.
constexpr int kUpdateTimeoutMs = 30000;

QString UserDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString FileStem(const QString &programId)
{
    // For example, programId "My App" gives "application/x-my-app", and dropping the prefix leaves
    // the stem "quillon-my-app".
    return QStringLiteral("quillon-") + MimeTypeName(programId).mid(QStringLiteral("application/x-").size());
}

QByteArray MimePackage(const QString &extension, const QString &programId)
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("mime-info"));
    writer.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    writer.writeStartElement(QStringLiteral("mime-type"));
    writer.writeAttribute(QStringLiteral("type"), MimeTypeName(programId));
    writer.writeTextElement(QStringLiteral("comment"), programId);
    writer.writeEmptyElement(QStringLiteral("glob"));
    // The extension is appended as given, so ".abc" gives the glob "*.abc".
    writer.writeAttribute(QStringLiteral("pattern"), QLatin1Char('*') + extension);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

enum class Written { Same, Changed, Failed };

// A file the same as `bytes` is left alone, so that registering again
// changes nothing.
Written WriteIfDifferent(const QString &path, const QByteArray &bytes, bool launcher)
{
    const platform::RegularFile old = platform::ReadRegularFile(path, kMaxOwnFile);
    if (old.status == platform::FileRead::Read && old.whole && old.bytes == bytes)
        return Written::Same;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return Written::Failed;
    if (launcher)
        return desktopentry::WriteEntryFile(path, bytes) ? Written::Changed : Written::Failed;
    // QSaveFile replaces the target only on commit, so a failed write leaves the old file in
    // place.
    QSaveFile file(path);
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
    return saved ? Written::Changed : Written::Failed;
}

void UpdateMimeDatabase(const QString &mimeFolder)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
    if (tool.isEmpty())
        return;
    platform::SpawnRequest request;
    request.program = tool;
    request.arguments = {mimeFolder};
    platform::ChildProcess child = platform::Spawn(request);
    int exitCode = 0;
    // A tool that is absent or fails to start is skipped silently. One still running past the
    // timeout is killed and then waited on so it is reaped. The exit code is ignored.
    if (child.Started() && !child.WaitFor(kUpdateTimeoutMs, exitCode)) {
        child.Kill();
        child.Wait();
        qWarning("update-mime-database did not finish");
    }
}

} // namespace

QString MimeTypeName(const QString &programId)
{
    QString name = programId.toLower();
    // The name is lower-cased first, so capitals survive as letters. Anything else outside a-z,
    // 0-9, '.', '+' and '-' becomes '-', so "My App_2" gives "application/x-my-app-2".
    for (QChar &c : name) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'+'
            || c == u'-';
        if (!allowed)
            c = u'-';
    }
    return QStringLiteral("application/x-") + name;
}

QString MimePackagePath(const QString &programId)
{
    return UserDataFolder() + QStringLiteral("/mime/packages/") + FileStem(programId) + QStringLiteral(".xml");
}

QString HandlerEntryPath(const QString &programId)
{
    return UserDataFolder() + QStringLiteral("/applications/") + FileStem(programId) + QStringLiteral(".desktop");
}

bool RegisterMimeType(const QString &extension, const QString &programId, const QString &exePath)
{
    if (UserDataFolder().isEmpty())
        return false;
    const Written package = WriteIfDifferent(MimePackagePath(programId), MimePackage(extension, programId), false);
    const Written handler = WriteIfDifferent(
        HandlerEntryPath(programId),
        desktopentry::ComposeHandler(programId, exePath, MimeTypeName(programId)), true);
    // Only a changed package needs the database rebuilt. The result is true unless a write failed,
    // so Same counts as success.
    if (package == Written::Changed)
        UpdateMimeDatabase(UserDataFolder() + QStringLiteral("/mime"));
    return package != Written::Failed && handler != Written::Failed;
}

} // namespace filetype
