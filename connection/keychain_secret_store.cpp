/*
 * Keeps the proxy password in the desktop keyring through QtKeychain jobs, under one service name
 * and a key made of "proxy:" and the user name. Each method builds its job on the stack and runs
 * it to its end in RunJob, which waits a bounded time. A time-out or job error becomes false from
 * Store and nullopt from Load, and is ignored by Remove.
 */
#include "connection/keychain_secret_store.h"

#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

const QString kService = QStringLiteral("Quillon");

QString KeyFor(const QString &user)
{
    return QStringLiteral("proxy:") + user;
}

// The jobs report through signals; wait for one with a bound, so a keyring
// that never answers cannot hang the program.
bool RunJob(QKeychain::Job &job, int timeoutMs)
{
    // The job lives on the caller's stack, so it must not delete itself once it has finished.
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    QEventLoop loop;
    // Set by the finished handler. A time-out leaves it false, so RunJob reports failure even when
    // the keyring had no error.
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job.start();
    // A job that finished inside start() has already called quit, which does nothing before exec;
    // entering the loop then would wait out the whole time-out.
    if (!finished)
        loop.exec();
    return finished && job.error() == QKeychain::NoError;
}

} // namespace

bool KeychainSecretStore::Store(const QString &user, const QString &password)
{
    QKeychain::WritePasswordJob job(kService);
    job.setKey(KeyFor(user));
    job.setTextData(password);
    return RunJob(job, timeoutMs_);
}

std::optional<QString> KeychainSecretStore::Load(const QString &user)
{
    QKeychain::ReadPasswordJob job(kService);
    job.setKey(KeyFor(user));
    if (!RunJob(job, timeoutMs_))
        return std::nullopt;
    // A stored empty password comes back as an empty text, not as nullopt.
    return job.textData();
}

void KeychainSecretStore::Remove(const QString &user)
{
    QKeychain::DeletePasswordJob job(kService);
    job.setKey(KeyFor(user));
    // The outcome is dropped: a key that is missing or cannot be deleted looks the same to the
    // caller.
    RunJob(job, timeoutMs_);
}
