/*
 * Sets up an installed program against a started test server: the product, its licence and the
 * server's replies go on disk, and three environment variables point the program at the server.
 * ServedProgramOnDisplay prepares the program for the X display and then calls ServeSampleOffer.
 */
#include "tests/app/served_offer.h"

#include <QDir>

#include <gtest/gtest.h>

namespace apptest {

void ServeSampleOffer(const ProgramFolder &program, const testsupport::SampleOffer &offer,
                      testserver::TestServer &server, std::vector<std::unique_ptr<testsupport::ScopedEnv>> &addresses)
{
    const QString root = QDir(program.Path()).filePath(QStringLiteral("../server"));
    // A failed start returns here with no address set, but the constructor still completes, so
    // callers must check HasFatalFailure.
    ASSERT_TRUE(server.Start());
    const QByteArray url = QByteArray::fromStdString(server.BaseUrl());
    offer.WriteProduct(program.Path());
    offer.AcceptLicence(program.Path());
    offer.WriteServer(root, QString::fromLatin1(url));
    server.SetFixtureRoot(root.toStdString());
    for (const char *name : {"QUILLON_UPDATE_SERVER", "QUILLON_STATS_SERVER", "QUILLON_DOWNLOAD_HOST"})
        addresses.push_back(std::make_unique<testsupport::ScopedEnv>(name, url));
}

ServedProgramOnDisplay::ServedProgramOnDisplay(bool unprivileged, int runTimeoutMs)
    : offer(testsupport::SampleOffer::Make())
{
    program.InstallProgram();
    program.SetDisplayPlatform(QStringLiteral("xcb"));
    if (runTimeoutMs > 0)
        program.SetRunTimeout(runTimeoutMs);
    if (unprivileged)
        program.RunUnprivileged();
    ServeSampleOffer(program, offer, server, addresses);
}

} // namespace apptest
