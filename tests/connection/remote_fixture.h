#pragma once

#include "connection/remote_base.h"
#include "connection/remote_file.h"
#include "tests/connection/ruv_dm_fixture.h"
#include "tests/server/range_store.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace conntest {

// Bytes that gzip cannot shrink, the same for the same seed.
std::string PseudoRandomBytes(std::size_t size, std::uint32_t seed);

// A gzip member of exactly `packedSize` bytes (stored blocks, padded in its
// header) holding pseudo-random bytes, which land in `plain`.
std::string StoredGzipOfSize(std::size_t packedSize, std::uint32_t seed, std::string &plain);

// A connection module, installed as RuvDM, whose download scripts are the
// test server's, with short pauses between repeated ranges.
class RemoteFixture : public RuvDMFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // A program file whose gzip copy has exactly `packedSize` bytes, kept on
    // disk below the store's folder; its content lands in `plain`.
    testserver::StoredFile AddPackedOfSize(std::size_t packedSize, std::uint32_t seed, std::string &plain);
    // Records as the file list and the database list describe them.
    TRemoteFile ProgramRecord(const testserver::StoredFile &stored, const QString &name = QStringLiteral("a.dll"),
                              const QString &dir = QStringLiteral("Bin")) const;
    TRemoteBase BaseRecord(const testserver::StoredFile &stored, const QString &remoteDir, const QString &name) const;
    // A database package of pseudo-random bytes (landing in `bytes`) kept in
    // the store's memory, and its record.
    TRemoteBase AddBase(std::size_t size, std::string &bytes, const QString &name = QStringLiteral("plytki.fdb"));
    // Where a download puts the file `name` of the record folder `dir`.
    QString Target(const QString &name, const QString &dir) const
    {
        return Base() + QLatin1Char('/') + dir + QLatin1Char('/') + name;
    }

    // The "range" values asked for, in order; only those sent to `path` when given.
    std::vector<std::string> RangesAsked(std::string_view path = {}) const;
    std::vector<std::string> PathsAsked() const;

    // Where downloads go: <program>/TEMP/TFILES.
    QString Base() const { return dm_->CacheFolder; }
    QString DiskRoot() const { return env_.FilePath(QStringLiteral("store")); }

private:
    QString savedHost_;
    QString savedServer_;
    TRangeRetryPolicy savedPolicy_;
};

} // namespace conntest
