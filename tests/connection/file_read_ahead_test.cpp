/*
 * Checks FileReadAhead, which reads a descriptor ahead of its consumer in blocks of a given size,
 * held in a given number of buffers, and hands them out through Next. Next gives a span for each
 * block, an empty span at the end and after it, and no value on a read error or after Stop. The
 * tests feed it regular files, a folder and pipes. For the pipe cases ThreadReading scans /proc
 * for the thread blocked in read(), so a test acts only once the reader really waits.
 */
#include "connection/file_read_ahead.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// Block size given to every reader; ReadToEnd also checks that no block handed out is larger.
constexpr size_t kBlock = 4096;

// Closes its descriptor when it leaves scope; -1 marks none, so an end already closed is not
// closed again.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Pipe {
    Fd read {-1};
    Fd write {-1};
    Pipe()
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        // pipe() returns the read end first and the write end second.
        read.fd = fds[0];
        write.fd = fds[1];
    }
    // Closing the write end gives the reader end-of-file; the -1 keeps ~Fd from closing it a
    // second time.
    void CloseWriteEnd()
    {
        ::close(write.fd);
        write.fd = -1;
    }
};

// Each byte depends on its position, and the pattern shifts every 251 bytes, so a block handed out
// in the wrong place or order shows as a mismatch.
QByteArray Pattern(qsizetype size)
{
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + i / 251);
    return bytes;
}

// Everything Next hands out up to the end; fails the test on an error.
QByteArray ReadToEnd(FileReadAhead &reader)
{
    QByteArray all;
    for (;;) {
        const auto block = reader.Next();
        EXPECT_TRUE(block.has_value());
        // An empty block is the end; no value is an error, which the EXPECT above has already
        // reported.
        if (!block || block->empty())
            return all;
        EXPECT_LE(block->size(), kBlock);
        all.append(reinterpret_cast<const char *>(block->data()), qsizetype(block->size()));
    }
}

// The thread of this process that sits in read() on fd, waited for.
pid_t ThreadReading(int fd)
{
    // The start of a task's syscall file while it blocks in read on fd: the read call number in
    // decimal, then fd in hex as first argument. The trailing space keeps fd 0x5 from matching
    // 0x50.
    const QString wanted = QStringLiteral("%1 0x%2 ").arg(SYS_read).arg(fd, 0, 16);
    // Polls every millisecond for up to 30 seconds, and returns -1 if no thread ever blocks there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const QString &task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile syscall(QStringLiteral("/proc/self/task/%1/syscall").arg(task));
            if (syscall.open(QIODevice::ReadOnly) && QString::fromLatin1(syscall.readAll()).startsWith(wanted))
                return pid_t(task.toInt());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

// Does nothing, so SIGUSR1 only interrupts the read instead of ending the process.
void Ignore(int) {}

} // namespace

TEST(FileReadAhead, HandsOutTheFileInOrderThenTheEnd)
{
    testsupport::TestEnvironment env;
    const struct {
        qsizetype size;
        // The number of buffers the reader may fill ahead of the consumer.
        size_t blocks;
    } cases[] = {
        {0, 2},
        {kBlock, 2},             // exactly one block: the end comes with the next read
        {3 * kBlock + 17, 1},    // one block passed back and forth
        {40 * kBlock + 1, 3},    // the reader waits for room many times
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        const QString path = env.FilePath(QStringLiteral("f.bin"));
        const QByteArray bytes = Pattern(c.size);
        testsupport::WriteFile(path, bytes);
        const Fd file {::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)};
        ASSERT_GE(file.fd, 0);
        FileReadAhead reader(file.fd, kBlock, c.blocks);
        EXPECT_EQ(ReadToEnd(reader), bytes);
        // Past the end, Next keeps giving the empty block rather than an error.
        const auto again = reader.Next();
        ASSERT_TRUE(again.has_value());
        EXPECT_TRUE(again->empty());
    }
}

TEST(FileReadAhead, AReadErrorEndsWithNothing)
{
    testsupport::TestEnvironment env;
    // A folder opens for reading but cannot be read.
    const Fd folder {::open(QFile::encodeName(env.Path()).constData(), O_RDONLY | O_CLOEXEC)};
    ASSERT_GE(folder.fd, 0);
    FileReadAhead reader(folder.fd, kBlock, 2);
    // read() on a directory fails, so the first Next reports the error and the later one does too.
    EXPECT_FALSE(reader.Next().has_value());
    EXPECT_FALSE(reader.Next().has_value());
}

TEST(FileReadAhead, StopReleasesAReaderWaitingForRoom)
{
    testsupport::TestEnvironment env;
    const QString path = env.FilePath(QStringLiteral("f.bin"));
    testsupport::WriteFile(path, Pattern(64 * kBlock));
    const Fd file {::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)};
    ASSERT_GE(file.fd, 0);
    {
        // With two buffers of one block each, the reader fills them and waits for room long before
        // the 64 blocks are read.
        FileReadAhead reader(file.fd, kBlock, 2);
        ASSERT_TRUE(reader.Next().has_value());
        reader.Stop();
        EXPECT_FALSE(reader.Next().has_value());
    } // the reader thread has ended, or this would not return
    // The file offset shows that the reader read part of the file but not all of it before it
    // stopped.
    EXPECT_GT(::lseek(file.fd, 0, SEEK_CUR), 0);
    EXPECT_LT(::lseek(file.fd, 0, SEEK_CUR), off_t(64 * kBlock));
}

TEST(FileReadAhead, StopReleasesAConsumerWaitingForBytes)
{
    Pipe pipe;
    FileReadAhead reader(pipe.read.fd, kBlock, 2);
    // Starts with a value, so a value missing afterwards proves that Next returned none.
    std::optional<std::span<const unsigned char>> block = std::span<const unsigned char>();
    // Next blocks on this thread while the reader thread sits in read() on the empty pipe; Stop
    // must release it with no value.
    std::thread consumer([&] { block = reader.Next(); });
    const pid_t waiting = ThreadReading(pipe.read.fd); // nothing comes through the pipe
    reader.Stop();
    consumer.join();
    EXPECT_GT(waiting, 0);
    EXPECT_FALSE(block.has_value());
    pipe.CloseWriteEnd(); // lets the reader's read return so it can end
}

TEST(FileReadAhead, ASignalDuringAReadIsNoError)
{
    struct sigaction ignore {}, old {};
    ignore.sa_handler = Ignore; // without SA_RESTART: the read returns EINTR
    sigemptyset(&ignore.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &ignore, &old), 0);
    Pipe pipe;
    const QByteArray bytes = Pattern(100);
    FileReadAhead reader(pipe.read.fd, kBlock, 2);
    // Waits until the reader thread is blocked in read, so the signal arrives in the middle of the
    // read.
    const pid_t thread = ThreadReading(pipe.read.fd);
    EXPECT_GT(thread, 0);
    if (thread > 0) {
        // tgkill sends the signal to that one thread; a signal to the process could be taken by
        // any thread.
        EXPECT_EQ(::syscall(SYS_tgkill, ::getpid(), thread, SIGUSR1), 0);
    }
    // The bytes arrive only after the interrupted read, so getting all of them proves the reader
    // read again instead of ending.
    EXPECT_EQ(::write(pipe.write.fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    pipe.CloseWriteEnd();
    EXPECT_EQ(ReadToEnd(reader), bytes);
    // Puts back the earlier SIGUSR1 disposition for later tests.
    sigaction(SIGUSR1, &old, nullptr);
}
