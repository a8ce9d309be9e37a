#pragma once

#include <QString>

#include <cstdint>

// The shop's address for the signed-in user: the shop base address with the user's shop token and what to
// show. The address carries that credential, so callers keep it in memory only and never log it.
namespace shop_address {

enum class Target { productPicker, wallet, goodDetail };

// Every value is percent-encoded (a token holding "&", "=", "+" or spaces cannot add or change keys);
// productId only for goodDetail.
QString build(Target target, const QString &productId = QString());
// The same from a given base and token.
QString build(const QString &base, const QString &token, Target target, const QString &productId = QString());

// The goods a live room sells, as its audience sees them: merchant `merId`, the room's code and number.
QString liveGoodsListAudience(std::int64_t merId, const QString &liveRoomCode, const QString &liveRoomNo);
QString liveGoodsListAudience(const QString &base, const QString &token, std::int64_t merId,
                              const QString &liveRoomCode, const QString &liveRoomNo);

} // namespace shop_address
