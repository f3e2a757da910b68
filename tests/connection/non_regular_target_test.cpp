// Where a program file goes, something that is no file (a FIFO, a link to
// one, a device) is looked at, never opened and waited on: the install
// refuses it with a line in the log and goes on.
#include "connection/local_file_ops.h"
#include "connection/remote_file.h"
#include "tests/connection/remote_file_fixture.h"
#include "tests/support/confined_changes.h"
#include "tests/support/non_regular_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <unistd.h>

namespace conntest {
namespace {

using NonRegularTargetTest = RemoteFileFixture;

// Runs `work` on a thread of its own. Should it still wait after a generous
// limit, a writer opens the FIFO, which lets a blocked open return, and the
// test fails instead of hanging.
bool EndsWithoutWaiting(const std::function<bool()> &work, const QString &fifo)
{
    std::future<bool> done = std::async(std::launch::async, work);
    if (done.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return done.get();
    ADD_FAILURE() << "still waiting on " << fifo.toStdString();
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0)
        ::close(writer);
    return done.get();
}

TEST_F(NonRegularTargetTest, IsRefusedNotWaitedOn)
{
    const struct {
        const char *what;
        const char *link;   // at the target, to the stand-in beside it; none when empty
        testsupport::StandIn standIn;
        const char *logged;
    } cases[] = {
        {"a FIFO", "", testsupport::StandIn::Fifo, "a FIFO is there"},
        {"a link to a FIFO inside the product", "fifo", testsupport::StandIn::Fifo, "a FIFO is there"},
        // A device lies outside the product, so the link is refused as one
        // leading out, before anything looks at what it leads to.
        {"a link to a device", "", testsupport::StandIn::LinkToDevZero, "a symbolic link leads out of"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const bool linked = *c.link != '\0';
        const QString standIn = linked ? Installed(QString::fromLatin1(c.link)) : Installed();
        testsupport::MakeStandIn(standIn, c.standIn);
        if (linked) {
            ASSERT_TRUE(QFile::link(QString::fromLatin1(c.link), Installed()));
        }
        TRemoteFile file = Offered("v2");
        ASSERT_TRUE(file.DownloadDirect(Base(), true));

        EXPECT_FALSE(EndsWithoutWaiting([&] { return localfile::IsInUse(Installed()); }, standIn));
        EXPECT_FALSE(EndsWithoutWaiting([&] { return localfile::OpenExclusive(Installed()); }, standIn));
        EXPECT_FALSE(EndsWithoutWaiting([&] { return file.Install(QString()); }, standIn));
        EXPECT_FALSE(file.IsInstalled());
        EXPECT_TRUE(testsupport::HoldsStandIn(standIn, c.standIn));
        const QString expected = QStringLiteral("Install: refused '%1': %2").arg(Installed(), QLatin1String(c.logged));
        EXPECT_FALSE(dm_->ProgramLogLines().filter(expected).isEmpty()) << dm_->ProgramLogLines().join(u'\n').toStdString();
        testsupport::Remove(Installed(QString()));
    }
}

// A regular file held by a running program is still in use, and one that
// nobody holds is not.
TEST_F(NonRegularTargetTest, ARegularFileIsStillCheckedForUse)
{
    testsupport::WriteFile(Installed(), "v1");
    EXPECT_FALSE(localfile::IsInUse(Installed()));
    FileInUse running(Installed());
    EXPECT_TRUE(localfile::IsInUse(Installed()));
}

} // namespace
} // namespace conntest
