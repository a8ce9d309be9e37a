#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

// Protected per-user storage for secrets (the cached login, the saved account list). Implementations
// never fall back to a plain file.
class SecureStore {
public:
    enum class Status { Found, NotFound, Unavailable };
    struct ReadResult {
        Status status = Status::NotFound;
        QString value;
    };

    virtual ~SecureStore() = default;

    virtual QCoro::Task<ReadResult> read(QString key) = 0;
    // True when the value is stored; false when the store is unreachable or refused it.
    virtual QCoro::Task<bool> write(QString key, QString value) = 0;
    virtual QCoro::Task<bool> remove(QString key) = 0;
};
