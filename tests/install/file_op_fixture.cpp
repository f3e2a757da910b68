/*
 * Test support for the file operations and for finishing an installation. FileOpFixture keeps a
 * private work folder, counts each call of the file operation's pump and moves files out of a
 * source folder that it first opens as a descriptor. The free helpers list folder trees, run 7zz
 * and read its archive listings. They also run work in a forked child that kills itself at a
 * chosen pump turn, and list this process's children from /proc.
 */
#include "tests/install/file_op_fixture.h"

#include "platform/file_descriptor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace installtest {

// The work folder is created here, before any test writes into it. The pump adds to pumps_ before
// it calls onPump_, so the callback gets 1 on the first pump.
FileOpFixture::FileOpFixture()
{
    QDir().mkpath(Path(QString()));
    op_.SetPump([this] {
        ++pumps_;
        if (onPump_)
            onPump_(pumps_);
    });
}

QString FileOpFixture::Write(const QString &name, const QByteArray &bytes) const
{
    testsupport::WriteFile(Path(name), bytes);
    return Path(name);
}

bool FileOpFixture::Exists(const QString &name) const
{
    // A link to nothing still counts: exists() follows the link and fails, but isSymLink() looks
    // at the entry itself.
    return QFileInfo(Path(name)).exists() || QFileInfo(Path(name)).isSymLink();
}

QStringList FileOpFixture::Tree(const QString &name) const
{
    return TreeOf(Path(name));
}

QStringList TreeOf(const QString &folder)
{
    QStringList names;
    const QDir root(folder);
    // Hidden and System let dot files, links, FIFOs and sockets show up too. The sort afterwards
    // makes the result independent of the order the directory gives.
    QDirIterator it(root.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        names.append(root.relativeFilePath(path) + (it.fileInfo().isDir() ? QStringLiteral("/") : QString()));
    }
    names.sort();
    return names;
}

bool FileOpFixture::MoveFrom(const QString &source, const QString &target, const QString &pattern, bool picked)
{
    // O_NOFOLLOW makes the open fail when the source itself is a link, and O_DIRECTORY makes it
    // fail when the source is no folder.
    const platform::FileDescriptor folder(
        ::open(QFile::encodeName(source).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    EXPECT_TRUE(folder.IsOpen()) << source.toStdString();
    return picked ? op_.MoveMatchingFilesFrom(folder.get(), source, target, pattern)
                  : op_.MoveFolderFrom(folder.get(), source, target, pattern);
}

void FileOpFixture::SevenZip(const QStringList &arguments, const QString &folder) const
{
    RunSevenZip(arguments, Path(folder));
}

QStringList FileOpFixture::ArchivePaths(const QString &archive) const
{
    return ListArchivePaths(archive);
}

void RunSevenZip(const QStringList &arguments, const QString &folder)
{
    QProcess tool;
    tool.setWorkingDirectory(folder);
    // Input comes from the null device, so a 7zz prompt reads end of file rather than waiting on
    // the test.
    tool.setStandardInputFile(QProcess::nullDevice());
    tool.start(QStringLiteral("7zz"), arguments);
    // A failing ASSERT returns from this function only; the caller goes on unless it checks for a
    // fatal failure.
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

QStringList ListArchivePaths(const QString &archive)
{
    QProcess tool;
    tool.setStandardInputFile(QProcess::nullDevice());
    // -slt prints one "Key = value" line per property and -ba drops the headers. mid(7) drops the
    // seven characters of "Path = ", so "Path = a/b.txt" gives "a/b.txt".
    tool.start(QStringLiteral("7zz"), {QStringLiteral("l"), QStringLiteral("-slt"), QStringLiteral("-ba"), archive});
    EXPECT_TRUE(tool.waitForFinished(60000));
    QStringList paths;
    for (const QByteArray &line : tool.readAllStandardOutput().split('\n')) {
        if (line.startsWith("Path = "))
            paths.append(QString::fromUtf8(line.mid(7)));
    }
    paths.sort();
    return paths;
}

ChildEnd RunInChildKilledAtPump(MyFileOp &op, int turn, const std::function<void()> &work)
{
    int turns = 0;
    // The counter lives on this frame and is used only while RunInChildKilledWhen runs. With turn
    // 3 the child dies on its third pump.
    return RunInChildKilledWhen(op, [&turns, turn] { return ++turns == turn; }, work);
}

ChildEnd RunInChildKilledWhen(MyFileOp &op, const std::function<bool()> &dieNow, const std::function<void()> &work)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only the forked child sets this pump, so the parent's op keeps its own pump. _exit ends
        // the child without running the test framework's teardown a second time.
        op.SetPump([&dieNow] {
            if (dieNow())
                ::raise(SIGKILL);
        });
        work();
        ::_exit(0);
    }
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, 0) != pid)
        return ChildEnd::Other;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return ChildEnd::Killed;
    // SIGKILL gives Killed; any other signal, a non-zero exit, a failed fork or a failed wait
    // gives Other.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::Finished : ChildEnd::Other;
}

std::vector<QByteArray> ChildCommandLines()
{
    std::vector<QByteArray> lines;
    const QByteArray parent = QByteArray::number(qint64(::getpid()));
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid ...": the name may hold spaces and brackets.
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() < 2 || rest[1] != parent)
            continue;
        QFile cmdline(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (cmdline.open(QIODevice::ReadOnly))
            lines.push_back(cmdline.readAll().replace('\0', ' '));
    }
    return lines;
}

} // namespace installtest
