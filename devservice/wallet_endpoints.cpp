#include "devservice/wallet_endpoints.h"

#include "app/http/base_response.h"
#include "devservice/account_endpoints.h"
#include "devservice/page_window.h"

#include <algorithm>

namespace {

constexpr std::int64_t kWalletOk = 10000;
constexpr std::int64_t kWalletRefused = 10001;

struct CoinPath {
    const char *path;
    WalletEndpoints::Coin which;
};
// The coin paths differ only in which seeded data they read, so one loop in handle() serves them
// all.
constexpr CoinPath kCoinPaths[] = {
    {"io-user/api/ios/coin/balance", WalletEndpoints::Coin::balance},
    {"io-user/api/ios/coin/recharge/list", WalletEndpoints::Coin::recharges},
    {"io-user/api/ios/coin/consume/list", WalletEndpoints::Coin::consumes},
};

const QString kBillPath = QStringLiteral("io-user/api/custAccountRecord/queryRecord");
const QString kPayCardsPath = QStringLiteral("io-user/api/payCards/queryList");
const QString kBalancePath = QStringLiteral("io-user/api/custAccount/getCustAccountByUserId");

// Year and month are numbers here, so a request's "03" and a seeded 3 meet in the same key, for
// example "u1", a newline, then "2024-3".
QString monthKey(const QString &userId, int year, int month)
{
    return QStringLiteral("%1\n%2-%3").arg(userId).arg(year).arg(month);
}

} // namespace

WalletEndpoints &WalletEndpoints::of(DevService &dev)
{
    // The constructor makes the instance a child of dev, which is how later calls find it again
    // and why it is deleted together with dev.
    auto *existing = dev.findChild<WalletEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new WalletEndpoints(dev);
}

WalletEndpoints::WalletEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

// The number of the coin kind comes first, so one user's balance, recharges and consumes sit side
// by side in m_coin.
QString WalletEndpoints::key(Coin which, const QString &userId)
{
    return QString::number(int(which)) + QLatin1Char('\n') + userId;
}

void WalletEndpoints::setCoin(Coin which, const QString &userId, const Json &data, bool enciphered)
{
    m_coin.insert(key(which, userId), Seeded{data, enciphered, std::nullopt});
}

void WalletEndpoints::setCoinFailure(Coin which, const QString &userId, std::int64_t status)
{
    // Data and failure share one slot per key, so whichever was set last wins; a later setCoin()
    // ends the failure.
    m_coin.insert(key(which, userId), Seeded{Json(), false, status});
}

void WalletEndpoints::setBillRows(const QString &userId, int year, int month, const QList<Json> &rows)
{
    m_bills.insert(monthKey(userId, year, month), rows);
}

void WalletEndpoints::setBillsFailure(const QString &userId, std::int64_t status)
{
    // Kept apart from the rows and keyed by user alone, so it covers all months, and setting rows
    // afterwards does not lift it.
    m_billFailures.insert(userId, status);
}

void WalletEndpoints::setPayCards(const QString &userId, const Json &data, bool enciphered)
{
    m_payCards.insert(userId, Seeded{data, enciphered, std::nullopt});
}

void WalletEndpoints::setPayCardsFailure(const QString &userId, std::int64_t status)
{
    m_payCards.insert(userId, Seeded{Json(), false, status});
}

void WalletEndpoints::setBalance(const QString &userId, const Json &data, bool enciphered)
{
    m_balances.insert(userId, Seeded{data, enciphered, std::nullopt});
}

void WalletEndpoints::setBalanceFailure(const QString &userId, std::int64_t status)
{
    m_balances.insert(userId, Seeded{Json(), false, status});
}

// The failure is tested first, so data and enciphered do not matter once a status is set.
DevService::Reply WalletEndpoints::answer(const Seeded &seeded) const
{
    if (seeded.failure)
        return DevService::plainReply(*seeded.failure, nullptr, QStringLiteral("查询失败"));
    if (!seeded.enciphered)
        return DevService::plainReply(kWalletOk, seeded.data);
    // A JSON text is enciphered without its quotes. dump() would turn abc into "abc" with the
    // quotes as part of the plain text.
    const QString plain = seeded.data.is_string() ? BaseResponse::textOf(seeded.data)
                                                  : QString::fromStdString(seeded.data.dump());
    return DevService::plainReply(kWalletOk, Json(m_dev.encrypt(plain)));
}

DevService::Reply WalletEndpoints::billPage(const DevService::Request &request, const QString &userId) const
{
    // Comes before the parameters are read, so a seeded failure is answered even when the page
    // parameters are bad.
    if (const auto failure = m_billFailures.constFind(userId); failure != m_billFailures.constEnd())
        return DevService::plainReply(*failure, nullptr, QStringLiteral("查询失败"));
    const Json params = request.params();
    // toInt() gives 0 for missing or unreadable text, so such a request looks up month "0-0" and
    // gets an empty list unless rows were seeded there.
    const int year = DevService::paramText(params, "year").toInt();
    const int month = DevService::paramText(params, "month").toInt();
    const auto window = devservice_page::pageOf(params, {.noKey = "pageNum", .defaultSize = 1, .largestSize = 100});
    if (!window)
        return DevService::plainReply(kWalletRefused, nullptr, QStringLiteral("参数错误"));
    const QString status = DevService::paramText(params, "status");
    const QString priceType = DevService::paramText(params, "priceType");
    QList<Json> matching;
    for (const Json &row : m_bills.value(monthKey(userId, year, month))) {
        // An empty parameter switches its filter off; when both are given, a row must match both.
        if (!status.isEmpty() && json_util::text(row, "status") != status)
            continue;
        if (!priceType.isEmpty() && json_util::text(row, "priceType") != priceType)
            continue;
        matching.append(row);
    }
    // Paging follows filtering, so pages count matching rows only: with 5 rows of which 2 match,
    // the window is cut from those 2.
    const Json list = window->of(matching);
    // The month is padded here, unlike in the lookup key: March 2024 reads "2024-03".
    const Json page{{"in", "0.00"},
                    {"out", "0.00"},
                    {"date", QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0'))},
                    {"list", list}};
    return answer(Seeded{page, m_billsEnciphered, std::nullopt});
}

// Each branch checks the caller before it looks at seeded data, so a refused caller cannot tell
// whether the user has any.
std::optional<DevService::Reply> WalletEndpoints::handle(const DevService::Request &request)
{
    if (request.path == kBalancePath) {
        const QString userId = DevService::paramText(request.params(), "uid");
        if (userId.isEmpty() || AccountEndpoints::of(m_dev).callerOf(request, userId) != userId)
            return DevService::plainReply(kWalletRefused, nullptr, QStringLiteral("无权限"));
        const auto it = m_balances.constFind(userId);
        return it == m_balances.constEnd()
                   ? DevService::plainReply(kWalletOk, Json{{"amount", "0"}, {"income", "0"}})
                   : answer(*it);
    }
    if (request.path == kBillPath || request.path == kPayCardsPath) {
        // Both paths share the caller check but name the user differently in their parameters.
        const bool bills = request.path == kBillPath;
        const QString userId = DevService::paramText(request.params(), bills ? "loginUid" : "userId");
        if (userId.isEmpty() || AccountEndpoints::of(m_dev).callerOf(request, userId) != userId)
            return DevService::plainReply(kWalletRefused, nullptr, QStringLiteral("无权限"));
        if (bills)
            return billPage(request, userId);
        const auto it = m_payCards.constFind(userId);
        return it == m_payCards.constEnd() ? DevService::plainReply(kWalletOk, Json::array()) : answer(*it);
    }
    for (const CoinPath &row : kCoinPaths) {
        if (request.path != QLatin1String(row.path))
            continue;
        const QString userId = DevService::paramText(request.params(), "userId");
        if (userId.isEmpty() || AccountEndpoints::of(m_dev).callerOf(request, userId) != userId)
            return DevService::plainReply(kWalletRefused, nullptr, QStringLiteral("无权限"));
        const auto it = m_coin.constFind(key(row.which, userId));
        if (it == m_coin.constEnd()) {
            // With nothing seeded the reply keeps the kind's usual shape: an object for the
            // balance, an array for the two lists.
            const Json none = row.which == Coin::balance ? Json{{"coinBalance", "0"}} : Json::array();
            return DevService::plainReply(kWalletOk, none);
        }
        return answer(*it);
    }
    // No value means the path is not one of the wallet's, which differs from a refusal, a real
    // reply with status 10001.
    return std::nullopt;
}
