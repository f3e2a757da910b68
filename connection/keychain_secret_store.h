#pragma once

#include "connection/proxy_settings.h"

// The proxy password in the desktop's secret service (through QtKeychain).
// Never falls back to a plain file: where no keyring answers, Store fails and
// the caller keeps the password for the run only.
class KeychainSecretStore : public ProxySecretStore {
public:
    explicit KeychainSecretStore(int timeoutMs = 5000) : timeoutMs_(timeoutMs) {}
    bool Store(const QString &user, const QString &password) override;
    std::optional<QString> Load(const QString &user) override;
    void Remove(const QString &user) override;

private:
    int timeoutMs_;
};
