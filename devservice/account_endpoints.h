#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

#include "devservice/dev_service.h"

// The accounts of the stand-in service: users who can sign in, with their phone, password and the tokens
// handed out to them. One instance per DevService, made on first use.
class AccountEndpoints : public QObject {
    Q_OBJECT
public:
    struct Account {
        QString uid;
        QString phone;
        QString password;
        QString nickname;
        QStringList tokens; // every token handed out, oldest first; all stay valid
    };

    static AccountEndpoints &of(DevService &dev);

    // Answers the account endpoints; none for any other path.
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // Adds (or replaces) an account and hands out its first token, which is answered.
    QString addUser(const QString &uid, const QString &phone, const QString &password, const QString &nickname);
    // A new token for a known user (empty for an unknown one).
    QString issueToken(const QString &uid);
    std::optional<Account> account(const QString &uid) const;
    bool hasAccount(const QString &uid) const { return m_accounts.contains(uid); }
    // Whether `token` is one of the tokens handed out to `uid`.
    bool tokenValid(const QString &uid, const QString &token) const;

private:
    explicit AccountEndpoints(DevService &dev);

    DevService &m_dev;
    QHash<QString, Account> m_accounts;
    int m_nextToken = 0;
};
