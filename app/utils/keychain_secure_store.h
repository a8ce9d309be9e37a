#pragma once

#include "app/utils/secure_store.h"

// The platform keychain (Secret Service on Linux) through QtKeychain, without its insecure fallback.
class KeychainSecureStore : public SecureStore {
public:
    explicit KeychainSecureStore(QString service);

    QCoro::Task<ReadResult> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    QString m_service;
};
