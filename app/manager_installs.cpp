/*
 * Supplies the update run's file installation: the download manager's current product is marked
 * selected and installs its updates, handing each status text to RuvDM while it exists.
 */
#include "app/manager_installs.h"

#include "connection/ruv_dm.h"
#include "install/download_manager.h"
#include "products/aplikacja.h"
#include "ui/update_operations.h"

void InstallManagerInstalls(TManagerUpdateOperations &operations)
{
    operations.installFiles = [] {
        TAplikacja *product = TDownloadManager::GetInstance()->GetCurrentApplication();
        if (!product)
            return;
        product->Selected = true;
        product->InstallUpdates([](const QString &text) {
            if (RuvDM)
                RuvDM->SetStatusText(text);
        });
    };
}
