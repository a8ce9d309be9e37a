#include "devservice/wallet_endpoints.h"

#include "app/http/base_response.h"
#include "devservice/account_endpoints.h"

namespace {

constexpr std::int64_t kWalletOk = 10000;
constexpr std::int64_t kWalletRefused = 10001;

struct CoinPath {
    const char *path;
    WalletEndpoints::Coin which;
};
constexpr CoinPath kCoinPaths[] = {
    {"io-user/api/ios/coin/balance", WalletEndpoints::Coin::balance},
    {"io-user/api/ios/coin/recharge/list", WalletEndpoints::Coin::recharges},
    {"io-user/api/ios/coin/consume/list", WalletEndpoints::Coin::consumes},
};

} // namespace

WalletEndpoints &WalletEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<WalletEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new WalletEndpoints(dev);
}

WalletEndpoints::WalletEndpoints(DevService &dev) : QObject(&dev), m_dev(dev) {}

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
    m_coin.insert(key(which, userId), Seeded{Json(), false, status});
}

std::optional<DevService::Reply> WalletEndpoints::handle(const DevService::Request &request)
{
    for (const CoinPath &row : kCoinPaths) {
        if (request.path != QLatin1String(row.path))
            continue;
        const QString userId = DevService::paramText(request.params(), "userId");
        if (userId.isEmpty() || AccountEndpoints::of(m_dev).callerOf(request, userId) != userId)
            return DevService::plainReply(kWalletRefused, nullptr, QStringLiteral("无权限"));
        const auto it = m_coin.constFind(key(row.which, userId));
        if (it == m_coin.constEnd()) {
            const Json none = row.which == Coin::balance ? Json{{"coinBalance", "0"}} : Json::array();
            return DevService::plainReply(kWalletOk, none);
        }
        if (it->failure)
            return DevService::plainReply(*it->failure, nullptr, QStringLiteral("查询失败"));
        if (!it->enciphered)
            return DevService::plainReply(kWalletOk, it->data);
        const QString plain =
            it->data.is_string() ? BaseResponse::textOf(it->data) : QString::fromStdString(it->data.dump());
        return DevService::plainReply(kWalletOk, Json(m_dev.encrypt(plain)));
    }
    return std::nullopt;
}
