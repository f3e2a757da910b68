#pragma once

#include "connection/ruv_dm.h"

#include <optional>

namespace bench {

// What a benchmark's connection module stands on: a machine that is always
// online and a keyring that holds no proxy password.
class AlwaysOnline : public OnlineWatch {
public:
    bool IsOnline() override { return true; }
};

class NoSecrets : public ProxySecretStore {
public:
    bool Store(const QString &, const QString &) override { return true; }
    std::optional<QString> Load(const QString &) override { return std::nullopt; }
    void Remove(const QString &) override {}
};

} // namespace bench
