/*
 * Checks how the download manager's message list records separators: a number of zero or more sits
 * between two dash runs, -1 gives plain dashes, the file's name follows each separator with a
 * leading space, and a null file adds no line at all.
 */
#include "connection/remote_file.h"
#include "tests/install/download_manager_fixture.h"

#include <gtest/gtest.h>

namespace installtest {
namespace {

using MessageListTest = DownloadManagerFixture;

TEST_F(MessageListTest, SeparatorsNumberTheListedFilesAndJoinWithoutANumber)
{
    TRemoteFile file;
    file.Name = QStringLiteral("Kafelki.exe");
    manager_->AddMessage(QStringLiteral("pliki do pobrania"));
    manager_->LogSeparator(&file, 3);
    manager_->LogSeparator(&file, -1);
    // The expected list has five entries and ends with the second name, so this call adds neither
    // dashes nor a name.
    manager_->LogSeparator(nullptr, 4);
    const QStringList expected {QStringLiteral("pliki do pobrania"),
                                QStringLiteral("--------- 3 ---------"),
                                QStringLiteral(" Kafelki.exe"),
                                QStringLiteral("------------------"),
                                QStringLiteral(" Kafelki.exe")};
    EXPECT_EQ(manager_->Messages(), expected);
}

} // namespace
} // namespace installtest
