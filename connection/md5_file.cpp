#include "connection/md5_file.h"
#include "connection/file_read_ahead.h"
#include "platform/bound_library.h"
#include "platform/debug_trace.h"
#include "platform/file_descriptor.h"

#include <QFile>

#include <openssl/evp.h>

#include <fcntl.h>
#include <memory>
#include <utility>
#include <mutex>
#include <unistd.h>

namespace {

// Four blocks keep the hash fed; eight or sixteen measured no faster. The
// reader refills them two at a time (FileReadAhead), so it wakes less often.
constexpr size_t kReadBlock = 1 << 20;
constexpr size_t kBlocksAhead = 4;

// OpenSSL's digest functions, opened with the first file hashed: the
// program's start need not wait for the library.
struct DigestFunctions {
    decltype(&::EVP_MD_CTX_new) ctx_new = nullptr;
    decltype(&::EVP_MD_CTX_free) ctx_free = nullptr;
    decltype(&::EVP_md5) md5 = nullptr;
    decltype(&::EVP_DigestInit_ex) init = nullptr;
    decltype(&::EVP_DigestUpdate) update = nullptr;
    decltype(&::EVP_DigestFinal_ex) final = nullptr;

    bool Bind(platform::LazyLibrary &l)
    {
        return l.Resolve(ctx_new, "EVP_MD_CTX_new") && l.Resolve(ctx_free, "EVP_MD_CTX_free")
            && l.Resolve(md5, "EVP_md5") && l.Resolve(init, "EVP_DigestInit_ex")
            && l.Resolve(update, "EVP_DigestUpdate") && l.Resolve(final, "EVP_DigestFinal_ex");
    }
};

const DigestFunctions *Digest()
{
    static TBoundLibrary<DigestFunctions> library("OpenSSL's digest library", "libcrypto.so.3");
    const DigestFunctions *functions = library.Functions();
    if (!functions) {
        static std::once_flag traced;
        std::call_once(traced, [] { DebugTrace(QUILLON_TRACE_UNIT, __LINE__, QStringLiteral("MD5 cannot be computed: ") + library.Error()); });
    }
    return functions;
}

} // namespace

Md5Stream::Md5Stream()
{
    const DigestFunctions *digest = Digest();
    ctx_ = digest ? digest->ctx_new() : nullptr;
    ok_ = ctx_ && digest->init(ctx_, digest->md5(), nullptr) == 1;
}

Md5Stream::~Md5Stream()
{
    if (ctx_)
        Digest()->ctx_free(ctx_);
}

bool Md5Stream::Add(const void *data, size_t size)
{
    ok_ = ok_ && Digest()->update(ctx_, data, size) == 1;
    return ok_;
}

QString Md5Stream::Hex()
{
    unsigned char hash[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok_ = ok_ && Digest()->final(ctx_, hash, &length) == 1;
    if (!std::exchange(ok_, false))
        return {};
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(hash), int(length)).toHex().toUpper());
}

// OpenSSL's digest measured 10-15 % faster than QCryptographicHash on a 1 GB
// file, so it does the work. A serial read-then-hash loop spends about a tenth
// of its time in read(); reading ahead on a second thread hides that time.
QString Md5HexOfFile(const QString &path)
{
    const platform::FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    return fd.get() < 0 ? QString() : Md5HexOfOpenFile(fd.get());
}

QString Md5HexOfOpenFile(int fd)
{
    Md5Stream md5;
    FileReadAhead reader(fd, kReadBlock, kBlocksAhead);
    for (;;) {
        const auto block = reader.Next();
        if (!block)
            return {};
        if (block->empty())
            return md5.Hex();
        if (!md5.Add(block->data(), block->size()))
            return {};
    }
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
