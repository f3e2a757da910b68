#include "products/product_file.h"

#include "platform/safe_path.h"

#include <QFileInfo>

namespace products {

QString ExistingFile(const QString &folder, const QString &name)
{
    // An empty folder is the current one, as a bare file name would be.
    const auto path = platform::ResolveCaseInsensitive(folder.isEmpty() ? QStringLiteral(".") : folder, name);
    if (!path || !QFileInfo(*path).isFile())
        return {};
    return *path;
}

bool ReadModuleVersion(TFileVersion &version, const QString &folder, const QString &name)
{
    version = TFileVersion();
    const QString path = ExistingFile(folder, name);
    return !path.isEmpty() && ReadFileVersion(version, path);
}

} // namespace products
