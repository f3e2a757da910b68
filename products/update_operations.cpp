// The products' update checks, downloads and installations. Until the update
// lists are built here, a check finds nothing newer, so there is nothing to
// download or install; asking for either is a programming error and throws.

#include "platform/exceptions.h"
#include "products/interiors_product.h"
#include "products/kitchen_products.h"
#include "products/tile_products.h"

namespace {

[[noreturn]] void NotAvailable()
{
    throw Exception(QStringLiteral("not available yet"));
}

} // namespace

bool TAplikacja::DownloadUpdates(int)
{
    NotAvailable();
}

bool TAplikacja::InstallUpdates(const TStatusText &)
{
    NotAvailable();
}

bool TAplikacja2::InstallUpdates(const TStatusText &)
{
    NotAvailable();
}

bool TAplikacja::CanInstallUpdates()
{
    return false;
}

int TAplikacja::GetUpdateCount()
{
    size_t count = FilesToUpdate.size();
    for (const Quillon::TRBazaDanych &group : DatabaseGroups)
        count += group.UpdateFiles.size();
    return int(count);
}

int TAplikacja::GetFileCopyCount()
{
    int count = 0;
    for (const TRemoteFile &file : FilesToUpdate)
        count += file.RunFile ? 0 : 1;
    return count;
}

int TZorvLumio::GetUpdateCount()
{
    return TAplikacja::GetUpdateCount();
}

int TZorvLumio2::GetUpdateCount()
{
    return TAplikacja::GetUpdateCount();
}

bool TZorvVantor::CheckForUpdates()
{
    return false;
}

bool TZorvVantor6::CheckForUpdates()
{
    return false;
}

bool TZorvVantor7::CheckForUpdates()
{
    return false;
}

bool TZorvLumio::CheckForUpdates()
{
    return false;
}

bool TZorvLumio2::CheckForUpdates()
{
    return false;
}

bool TZorvLumio3::CheckForUpdates()
{
    return false;
}

bool TZorvFerrin::CheckForUpdates()
{
    return false;
}

bool TAplikacja2::CheckForUpdates()
{
    return false;
}
