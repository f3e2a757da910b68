#pragma once

#include "tests/connection/ruv_dm_fixture.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace conntest {

// A connection module whose URL table points at the test server, run from a
// current folder of its own (<temp>/work), where the self-update puts its
// files.
class ServerOfferFixture : public RuvDMFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Ends the module and starts a new one on the same folders, as the next
    // run of the program would; the hooks carry over.
    void Restart();
    QString WorkFile(const QString &name) const { return work_ + QLatin1Char('/') + name; }
    std::size_t RequestsTo(const char *path) const { return server_.RequestsTo(path).size(); }

    QString work_;

private:
    QString oldCurrent_;
    QString oldUrls_[3];
};

// The one non-zero byte that XOR-ed with every byte of `plain` gives
// `stored`; nullopt when there is none.
std::optional<char> XorKey(const QByteArray &plain, const QByteArray &stored);

} // namespace conntest
