#pragma once

#include "environment/translation.h"
#include "products/aplikacja.h"
#include "tests/install/download_manager_fixture.h"
#include "tests/install/shell_sandbox.h"

#include <memory>

namespace installtest {

// A download manager whose program folder is the current product's, with
// the delivered user texts and a home of its own for links and file types.
class FinishFixture : public DownloadManagerFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the product of the program's folder the current product.
    template <class T, class... Args>
    std::shared_ptr<T> AddProduct(Args &&...args)
    {
        auto product = std::make_shared<T>(Program(), std::forward<Args>(args)...);
        dm_->Products.push_back(product);
        return product;
    }
    static QString Program() { return TDownloadManager::GetExeDir(); }
    // A file of the program's folder, created with a few bytes.
    static QString Touch(const QString &relative);
    QStringList InstallationLog() const;
    // Files below a folder, relative and sorted.
    static QStringList FilesBelow(const QString &folder);

    std::unique_ptr<ShellSandbox> home_;
};

} // namespace installtest
