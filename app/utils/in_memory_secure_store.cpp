/*
 * Keeps the values in a hash. Each operation checks the availability flag before touching it, so a
 * refused write or remove changes neither values nor count; removing an absent key still counts
 * and answers true.
 */
#include "app/utils/in_memory_secure_store.h"

QCoro::Task<SecureStore::ReadResult> InMemorySecureStore::read(QString key)
{
    if (!m_available)
        co_return ReadResult{Status::Unavailable, {}};
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return ReadResult{Status::NotFound, {}};
    co_return ReadResult{Status::Found, *it};
}

QCoro::Task<bool> InMemorySecureStore::write(QString key, QString value)
{
    if (!m_available)
        co_return false;
    ++m_writes;
    m_values.insert(key, value);
    co_return true;
}

QCoro::Task<bool> InMemorySecureStore::remove(QString key)
{
    if (!m_available)
        co_return false;
    ++m_writes;
    m_values.remove(key);
    co_return true;
}
