#include "connection/md5_file.h"
#include "connection/file_read_ahead.h"
#include "platform/file_descriptor.h"

#include <QFile>

#include <openssl/evp.h>

#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

// Four blocks keep the hash fed; eight or sixteen measured no faster. The
// reader refills them two at a time (FileReadAhead), so it wakes less often.
constexpr size_t kReadBlock = 1 << 20;
constexpr size_t kBlocksAhead = 4;

struct EvpContextDeleter {
    void operator()(EVP_MD_CTX *ctx) const { EVP_MD_CTX_free(ctx); }
};

// Leaving early stops the reader and waits for it (FileReadAhead's destructor).
bool HashFile(int fd, EVP_MD_CTX *ctx)
{
    FileReadAhead reader(fd, kReadBlock, kBlocksAhead);
    for (;;) {
        const auto block = reader.Next();
        if (!block)
            return false;
        if (block->empty())
            return true;
        if (EVP_DigestUpdate(ctx, block->data(), block->size()) != 1)
            return false;
    }
}

} // namespace

// OpenSSL's digest measured 10-15 % faster than QCryptographicHash on a 1 GB
// file, so it does the work. A serial read-then-hash loop spends about a tenth
// of its time in read(); reading ahead on a second thread hides that time.
QString Md5HexOfFile(const QString &path)
{
    const platform::FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return {};
    std::unique_ptr<EVP_MD_CTX, EvpContextDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 || !HashFile(fd.get(), ctx.get()))
        return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1)
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex().toUpper());
}

TCheckMd5Thread::~TCheckMd5Thread()
{
    WaitFor();
}

void TCheckMd5Thread::Resume()
{
    if (thread_.joinable() || Finished())
        return;
    thread_ = std::thread([this] { Execute(); });
}

void TCheckMd5Thread::WaitFor()
{
    if (thread_.joinable())
        thread_.join();
}

void TCheckMd5Thread::Execute()
{
    result_ = Md5HexOfFile(fileName_);
    finished_.store(true, std::memory_order_release);
}
