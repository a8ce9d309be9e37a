#include "devservice/account_endpoints.h"

#include <QUuid>

AccountEndpoints &AccountEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<AccountEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new AccountEndpoints(dev);
}

AccountEndpoints::AccountEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

std::optional<DevService::Reply> AccountEndpoints::handle(const DevService::Request &request)
{
    Q_UNUSED(request);
    return std::nullopt;
}

QString AccountEndpoints::addUser(const QString &uid, const QString &phone, const QString &password,
                                  const QString &nickname)
{
    m_accounts.insert(uid, Account{uid, phone, password, nickname, {}});
    return issueToken(uid);
}

QString AccountEndpoints::issueToken(const QString &uid)
{
    auto it = m_accounts.find(uid);
    if (it == m_accounts.end())
        return QString();
    // Unguessable, and distinct per sign-in so that an old token can be told from a new one.
    const QString token = QStringLiteral("tk%1-%2").arg(++m_nextToken).arg(
        QUuid::createUuid().toString(QUuid::Id128));
    it->tokens.append(token);
    return token;
}

std::optional<AccountEndpoints::Account> AccountEndpoints::account(const QString &uid) const
{
    auto it = m_accounts.find(uid);
    if (it == m_accounts.end())
        return std::nullopt;
    return *it;
}

bool AccountEndpoints::tokenValid(const QString &uid, const QString &token) const
{
    auto it = m_accounts.find(uid);
    return it != m_accounts.end() && !token.isEmpty() && it->tokens.contains(token);
}
