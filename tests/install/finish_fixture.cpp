/*
 * Sets up a download manager for finishing tests. A shell sandbox serves as home, and the text
 * library and delivered database go into the program folder before the manager is recreated, so
 * the connection module finds its texts. Helpers create program files, read the installation log
 * and list files.
 */
#include "tests/install/finish_fixture.h"

#include "environment/general_mod.h"
#include "tests/support/environment/environment_fixture.h"

#include <QDir>
#include <QDirIterator>

namespace installtest {

void FinishFixture::SetUp()
{
    DownloadManagerFixture::SetUp();
    home_ = std::make_unique<ShellSandbox>(env_.Path());
    const QString folder = envtest::ProgramFolder(env_);
    envtest::InstallTextLibrary(folder);
    envtest::InstallDeliveredDatabase(folder);
    // The connection module loads its texts when it starts.
    Recreate(FixtureSetup());
    RuvDM = dm_.get();
    // Setup stops here when the text library did not open, since the tests compare link names
    // built from its texts.
    ASSERT_TRUE(TLUM && TLUM->IsOpen);
}

void FinishFixture::TearDown()
{
    DownloadManagerFixture::TearDown();
    home_.reset();
}

QString FinishFixture::Touch(const QString &relative)
{
    const QString path = Program() + relative;
    testsupport::WriteFile(path, "MZ");
    return path;
}

QStringList FinishFixture::InstallationLog() const
{
    return GeneralMod->InstallationLog.Lines();
}

// Paths are relative to the folder and sorted, so tests can compare them with a fixed list.
QStringList FinishFixture::FilesBelow(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files += QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

} // namespace installtest
