#pragma once

#include <QHash>

#include "app/utils/secure_store.h"

// A secure store that lives in memory: for tests, and to stand in for an unreachable keychain
// (setAvailable(false) makes every operation report the store as unavailable).
class InMemorySecureStore : public SecureStore {
public:
    QCoro::Task<ReadResult> read(QString key) override;
    QCoro::Task<bool> write(QString key, QString value) override;
    QCoro::Task<bool> remove(QString key) override;

    void setAvailable(bool available) { m_available = available; }
    bool contains(const QString &key) const { return m_values.contains(key); }
    QString value(const QString &key) const { return m_values.value(key); }
    int writeCount() const { return m_writes; }

private:
    QHash<QString, QString> m_values;
    bool m_available = true;
    int m_writes = 0;
};
