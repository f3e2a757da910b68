/*
 * Checks that GetInstance keeps returning one object until FreeInstance, that a second
 * FreeInstance does no harm, and that a later GetInstance builds a new one. Also checks that
 * GetExeDir ends with a slash and contains this test executable.
 */
#include "install/download_manager.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

TEST(DownloadManager, OneInstanceUntilFreedAndTheExecutablesFolder)
{
    TDownloadManager *first = TDownloadManager::GetInstance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(TDownloadManager::GetInstance(), first);
    TDownloadManager::FreeInstance();
    TDownloadManager::FreeInstance();
    EXPECT_NE(TDownloadManager::GetInstance(), nullptr);
    TDownloadManager::FreeInstance();

    const QString folder = TDownloadManager::GetExeDir();
    EXPECT_TRUE(folder.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("quillon_app_tests")));
}
