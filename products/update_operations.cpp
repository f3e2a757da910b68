// The products' update counts. The program-file check is in
// file_update_check.cpp, the kitchen products' appliance databases in
// appliance_bases.cpp, the second generation's tile databases in
// tile_database_check.cpp, the first tile product's price databases in
// tile_price_check.cpp, downloads in program_file_download.cpp,
// installations in program_file_install.cpp and second_generation_install.cpp.

#include "products/tile_products.h"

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
