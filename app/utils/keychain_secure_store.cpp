#include "app/utils/keychain_secure_store.h"

#include <qt6keychain/keychain.h>

#include <qcoro/qcorosignal.h>

namespace {

// Errors that mean there is no keychain to talk to (rather than a missing entry).
bool isUnavailable(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::AccessDenied || error == QKeychain::AccessDeniedByUser ||
           error == QKeychain::OtherError || error == QKeychain::CouldNotDeleteEntry;
}

template <class JobT> QCoro::Task<void> runJob(JobT *job)
{
    // Keychain secrets must never land in a plain file, not even when no keychain is running.
    job->setInsecureFallback(false);
    job->setAutoDelete(false);
    // Listen before starting: a backend may report at once.
    auto finished = qCoro(job, &QKeychain::Job::finished);
    job->start();
    co_await std::move(finished);
}

} // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<SecureStore::ReadResult> KeychainSecureStore::read(QString key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::NoError)
        co_return ReadResult{Status::Found, job->textData()};
    if (job->error() == QKeychain::EntryNotFound)
        co_return ReadResult{Status::NotFound, {}};
    co_return ReadResult{isUnavailable(job->error()) ? Status::Unavailable : Status::NotFound, {}};
}

QCoro::Task<bool> KeychainSecureStore::write(QString key, QString value)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job.get());
    co_return job->error() == QKeychain::NoError;
}

QCoro::Task<bool> KeychainSecureStore::remove(QString key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    co_await runJob(job.get());
    co_return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}
