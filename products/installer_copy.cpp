// A checked installer copied from its descriptor into a fresh private folder below the
// environment root, for a launcher that opens it by name.
#include "products/installer_copy.h"

#include "connection/local_file_ops.h"
#include "connection/remote_file.h"
#include "platform/confined_folder.h"
#include "platform/environment_root.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <sys/stat.h>
#include <unistd.h>

namespace installercopy {

std::optional<QString> MakePrivateCopy(const TRemoteFile &file, int source, bool othersWrite, QString &why)
{
    const QString root = platform::EnvironmentRoot();
    const platform::ConfinedFolder environment(root);
    const QString copies = root + QStringLiteral("/installers");
    struct stat status {};
    if (!environment.MakeFolder(copies, 0700) || !environment.Stat(copies, status)) {
        why = environment.Error();
        return std::nullopt;
    }
    // Whoever else could write it could rename our folder in it and put
    // another in its place.
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & (S_IWGRP | S_IWOTH))) {
        why = QStringLiteral("'%1' is no folder of this user's alone").arg(copies);
        return std::nullopt;
    }
    const QString folder =
        copies + QLatin1Char('/') + QString::number(QRandomGenerator::global()->generate64(), 16);
    if (!environment.MakeFolder(folder, 0700, true)) {
        why = environment.Error();
        return std::nullopt;
    }
    const QString copy = folder + QLatin1Char('/') + QFileInfo(file.Name).fileName();
    QString error;
    if (localfile::CopyOver(folder, source, copy, {}, &error, file.CopyCheck(othersWrite)))
        return copy;
    environment.RemoveTree(folder);
    why = error.isEmpty() ? QStringLiteral("cannot copy it to '%1'").arg(copy) : error;
    return std::nullopt;
}

} // namespace installercopy
