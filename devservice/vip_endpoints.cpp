/*
 * Answers the VIP price list request from one of three sources. handle() looks first for a failure
 * set for the vipType, then for a list stored by setPriceList(), and last builds defaultList().
 * The two setters prepare the first two beforehand.
 */
#include "devservice/vip_endpoints.h"

namespace {

const QString kVipPriceListPath = QStringLiteral("io-user/api/usersviptype/selectUsersVipType");

} // namespace

VipEndpoints &VipEndpoints::of(DevService &dev)
{
    auto *existing = dev.findChild<VipEndpoints *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new VipEndpoints(dev);
}

VipEndpoints::VipEndpoints(DevService &dev) : QObject(&dev) {}

void VipEndpoints::setPriceList(const QString &vipType, const Json &data)
{
    // Failures are looked up first, so an old one would hide the new list if it stayed.
    m_failures.remove(vipType);
    m_lists.insert(vipType, data);
}

void VipEndpoints::setPriceListFailure(const QString &vipType, std::int64_t status)
{
    // A list stored earlier is kept but not reached while the failure stands.
    m_failures.insert(vipType, status);
}

Json VipEndpoints::defaultList(const QString &vipType)
{
    struct Level {
        const char *type;
        int monthPrice;
        const char *groupLimit;
        const char *friendLimit;
    };
    static constexpr Level kLevels[] = {
        {"1", 300, "2000", "2000"}, {"2", 600, "5000", "5000"}, {"3", 1200, "10000", "10000"}};
    struct Duration {
        const char *name;
        int months;
    };
    static constexpr Duration kDurations[] = {{"1个月", 1}, {"3个月", 3}, {"12个月", 12}};
    Json list = Json::array();
    for (const Level &level : kLevels) {
        // A vipType other than 1, 2 or 3 matches no level and gets an empty array.
        if (vipType != QLatin1String(level.type))
            continue;
        int index = 0;
        for (const Duration &duration : kDurations) {
            ++index;
            // Twelve months cost 8/10 of the full price: level 1 gives 300 * 12 * 8 / 10 = 2880
            // coins and money "288", while one month gives 300 and "30". Multiplying before
            // dividing keeps the integers exact.
            const int coins = level.monthPrice * duration.months * (duration.months == 12 ? 8 : 10) / 10;
            // The id is the type, a zero and the position, so the third duration of level 1 is
            // "103".
            list.push_back(Json{{"id", std::string(level.type) + "0" + std::to_string(index)},
                                {"name", duration.name},
                                {"vipTimeName", duration.name},
                                {"categoryId", level.type},
                                {"money", std::to_string(coins / 10)},
                                {"vipPrice", std::to_string(coins / 10)},
                                {"ext1", std::to_string(coins)},
                                {"ext2", level.groupLimit},
                                {"ext3", level.friendLimit}});
        }
    }
    return list;
}

std::optional<DevService::Reply> VipEndpoints::handle(const DevService::Request &request)
{
    if (request.path != kVipPriceListPath)
        return std::nullopt;
    const QString vipType = DevService::paramText(request.params(), "vipType");
    if (const auto failure = m_failures.constFind(vipType); failure != m_failures.constEnd())
        return DevService::plainReply(*failure, nullptr, QStringLiteral("查询失败"));
    const auto seeded = m_lists.constFind(vipType);
    // A stored list is sent as it is, even when empty; the default stands in only when none was
    // set.
    return DevService::plainReply(10000, seeded == m_lists.constEnd() ? defaultList(vipType) : *seeded);
}
