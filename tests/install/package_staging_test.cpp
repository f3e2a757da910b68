// A downloaded package opened for the archiver as the bytes checked: a way
// it fails says why in the log.
#include "connection/remote_base.h"
#include "install/package_staging.h"
#include "platform/confined_folder.h"
#include "tests/install/file_op_fixture.h"
#include "tests/support/confined_changes.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace installtest {
namespace {

using PackageStagingTest = FileOpFixture;

// For its scope the standard three descriptors are closed and no descriptor
// above them can be had: whatever is opened gets one of the three. They come
// back at the end.
class StandardThreeOnly {
public:
    StandardThreeOnly()
    {
        for (int fd = 0; fd < 3; ++fd)
            saved_[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
        ::getrlimit(RLIMIT_NOFILE, &old_);
        rlimit three = old_;
        three.rlim_cur = 3;
        for (int fd = 0; fd < 3; ++fd)
            ::close(fd);
        set_ = ::setrlimit(RLIMIT_NOFILE, &three) == 0;
    }
    ~StandardThreeOnly()
    {
        ::setrlimit(RLIMIT_NOFILE, &old_);
        for (int fd = 0; fd < 3; ++fd) {
            ::dup2(saved_[fd], fd);
            ::close(saved_[fd]);
        }
    }
    StandardThreeOnly(const StandardThreeOnly &) = delete;
    StandardThreeOnly &operator=(const StandardThreeOnly &) = delete;
    bool IsSet() const { return set_; }

private:
    int saved_[3] = {-1, -1, -1};
    rlimit old_ {};
    bool set_ = false;
};

// The archiver's child replaces the standard three descriptors, so a
// package checked on one of them cannot be handed to it: it is refused,
// and the log says why.
TEST_F(PackageStagingTest, APackageThatCannotBeHeldAboveTheStandardThreeIsRefusedWithAReason)
{
    const QByteArray bytes = "the package's bytes";
    const QString path = Write(QStringLiteral("dl/pakiet.7z"), bytes);
    TRemoteBase base;
    base.Name = QStringLiteral("pakiet.7z");
    base.Size = bytes.size();
    base.MD5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    const platform::ConfinedFolder downloads(Path(QStringLiteral("dl")));
    const platform::FileDescriptor downloadsFd(
        ::open(QFile::encodeName(Path(QStringLiteral("dl"))).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const platform::FileDescriptor scratch =
        packagestaging::MakeScratch(op_, downloadsFd.get(), Path(QStringLiteral("dl/unpack")));
    ASSERT_TRUE(scratch.IsOpen());
    {
        const platform::FileDescriptor package =
            packagestaging::OpenVerifiedPackage(op_, base, downloads, path, scratch.get());
        EXPECT_GT(package.get(), 2);
    }
    const qsizetype lines = op_.LogLines().size();
    bool limited = false;
    bool held = true;
    {
        const StandardThreeOnly three;
        limited = three.IsSet();
        held = packagestaging::OpenVerifiedPackage(op_, base, downloads, path, scratch.get()).IsOpen();
    }
    ASSERT_TRUE(limited);
    EXPECT_FALSE(held);
    ASSERT_EQ(op_.LogLines().size(), lines + 1);
    EXPECT_TRUE(op_.LogLines().last().contains(QStringLiteral("cannot hold '%1' open").arg(path)))
        << op_.LogLines().last().toStdString();
}

} // namespace
} // namespace installtest
