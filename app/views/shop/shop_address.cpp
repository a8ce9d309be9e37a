/*
 * Builds shop addresses by appending an encoded query to a base address. The overloads without a
 * base read it from the settings and the token from the current user, then forward to the ones
 * that work from their arguments alone. Those put the token first, under "param", then the keys
 * that choose what to show.
 */
#include "app/views/shop/shop_address.h"

#include <QUrl>
#include <QUrlQuery>

#include "app/provider/user_info_vm.h"
#include "engine/settings.h"

namespace shop_address {

namespace {

// Values go in already encoded, including the characters a query would otherwise leave as they are
// ("=", "+", "/"), so every reader of the address gets the token back unchanged.
void addEncoded(QUrlQuery &query, const QString &key, const QString &value)
{
    // An empty value still writes "key=" (a null one would drop the "=").
    const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(value));
    // Encoding comes before the item is added, so "a&b" enters the query as "a%26b" and stays one
    // value.
    query.addQueryItem(key, encoded.isNull() ? QStringLiteral("") : encoded);
}

} // namespace

QString build(Target target, const QString &productId)
{
    // A user without a shop token still gets an address, with an empty "param=".
    return build(Settings::shopBaseUrl(), UserInfoVm::instance().currentUser().shopToken.value_or(QString()),
                 target, productId);
}

QString build(const QString &base, const QString &token, Target target, const QString &productId)
{
    QUrlQuery query;
    const auto add = [&query](const QString &key, const QString &value) { addEncoded(query, key, value); };
    add(QStringLiteral("param"), token);
    // There is no default case: a new Target without its own case would yield an address holding
    // only the token.
    switch (target) {
    case Target::productPicker:
        add(QStringLiteral("toProduct"), QStringLiteral("1"));
        break;
    case Target::wallet:
        add(QStringLiteral("toWallet"), QStringLiteral("1"));
        break;
    case Target::goodDetail:
        add(QStringLiteral("toGoodDetail"), QStringLiteral("1"));
        // The id is written even when empty, as "productId=", so callers must pass one for this
        // target.
        add(QStringLiteral("productId"), productId);
        break;
    }
    // FullyEncoded keeps the escapes, where the default form may decode some. The "?" is added
    // unconditionally, so the base must not carry a query. Token "a+b" and product "7" for
    // goodDetail end in "?param=a%2Bb&toGoodDetail=1&productId=7".
    return base + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

QString liveGoodsListAudience(std::int64_t merId, const QString &liveRoomCode, const QString &liveRoomNo)
{
    return liveGoodsListAudience(Settings::shopBaseUrl(),
                                 UserInfoVm::instance().currentUser().shopToken.value_or(QString()), merId,
                                 liveRoomCode, liveRoomNo);
}

QString liveGoodsListAudience(const QString &base, const QString &token, std::int64_t merId,
                              const QString &liveRoomCode, const QString &liveRoomNo)
{
    QUrlQuery query;
    addEncoded(query, QStringLiteral("param"), token);
    addEncoded(query, QStringLiteral("toLivePage"), QStringLiteral("1"));
    // QString::number writes plain digits without locale grouping, so 12345 goes out as "12345".
    addEncoded(query, QStringLiteral("merId"), QString::number(merId));
    addEncoded(query, QStringLiteral("liveRoomCode"), liveRoomCode);
    addEncoded(query, QStringLiteral("liveRoomNo"), liveRoomNo);
    return base + QLatin1Char('?') + query.toString(QUrl::FullyEncoded);
}

} // namespace shop_address
