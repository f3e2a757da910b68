/*
 * Third-generation base. The constructor builds EditionFolder from a name that comes from the
 * server, falling back to the default edition folder when JoinUnder refuses that name. The
 * overrides report no updated edition and always the default edition folder.
 */
#include "products/aplikacja3.h"

#include "platform/debug_trace.h"
#include "platform/safe_path.h"
#include "products/module_files.h"

TAplikacja3::TAplikacja3(const QString &productFolder, const QString &editionName, const QString &sectionName)
    : TAplikacja2(productFolder, sectionName), EditionFolder(MakeEditionFolder(productFolder, editionName))
{
}

QString TAplikacja3::MakeEditionFolder(const QString &productFolder, const QString &editionName)
{
    auto folder = platform::JoinUnder(productFolder, editionName);
    // A refused name is traced and replaced by the default, so EditionFolder is never built from
    // it.
    if (!folder) {
        DebugTrace("class_aplikacja", __LINE__, QStringLiteral("Refused edition folder '%1'").arg(editionName));
        folder = platform::JoinUnder(productFolder, products::DefaultEditionFolder);
    }
    return platform::WithTrailingSlash(*folder);
}

bool TAplikacja3::CheckForUpdates()
{
    // Only the program files already listed in FilesToUpdate count here.
    return !FilesToUpdate.empty();
}

bool TAplikacja3::InstallUpdates(const TStatusText &status)
{
    return TAplikacja2::InstallUpdates(status);
}

bool TAplikacja3::IsUpdatedEdition() const
{
    return false;
}

QString TAplikacja3::GetEditionDir() const
{
    return products::DefaultEditionFolder;
}
