// The products' downloads. Until they are built here, asking for a download
// is a programming error and throws. The program-file check is in
// file_update_check.cpp, the kitchen products' appliance databases in
// appliance_bases.cpp, the second generation's tile databases in
// tile_database_check.cpp, the first tile product's price databases in
// tile_price_check.cpp, installations in program_file_install.cpp and
// second_generation_install.cpp.

#include "platform/exceptions.h"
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

int TZorvLumio2::GetUpdateCount()
{
    return TAplikacja::GetUpdateCount();
}
