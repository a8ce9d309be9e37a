#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// One duration of a VIP level as the price list sends it. Each kept key is null when it is missing or
// null, else the text form of its value (numbers as written).
struct VipCategoryKpModel {
    using Text = std::optional<QString>;

    Text id;
    Text name;
    Text money;
    Text categoryId;
    Text vipPrice;
    Text vipTimeName;
    Text ext1; // the price in coins
    Text ext2; // the group member limit
    Text ext3; // the friend limit

    static VipCategoryKpModel fromJson(const Json &object);

    // Not null, not "" and not "null".
    static bool isPresent(const Text &value);

    // The coin price: ext1 when present; else vipPrice when not null (even ""); else money when not null;
    // else "0".
    QString iosCoinPrice() const;
    // ext2 when present, else "".
    QString groupMemberLimit() const;
    // ext3 when present, else "".
    QString friendLimit() const;
};
