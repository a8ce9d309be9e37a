#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// A topic or a circle (the service uses one record for both). Its JSON form is also the body of the circle
// card chat message (type 19), so a card from a peer must keep opening: an "id" sent as a text of digits
// reads as that integer.
struct TopicEntity {
    std::optional<std::int64_t> id;
    std::optional<QString> name;
    Json description; // as sent
    Json parentId;    // the parent category, as sent
    std::optional<std::int64_t> browses;
    Json img; // as sent
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<std::int64_t> postCount;
    QString image; // null reads as ""
    QString icon;  // null reads as ""
    std::optional<std::int64_t> subscribes;
    // The current user follows the circle: false until read, then the flag sent or null.
    std::optional<bool> isSubscribe = false;
    std::optional<QString> circleName;
    std::optional<QString> notice;
    std::optional<std::int64_t> circleLevel;
    std::optional<QString> profile;
    std::optional<QString> introduce;
    // Text forms of whatever was sent, "null" when absent; circlePlace "1" leader, "2" sub-leader.
    QString todayActive = QStringLiteral("null");
    QString circlePlace = QStringLiteral("null");
    std::optional<QString> showInfo;
    std::optional<std::int64_t> isCanApply;
    std::optional<QString> avatar;
    bool isSign = false; // signed in today; null reads as false
    std::optional<std::int64_t> level;
    // Read only, never written.
    QString circleMasterId = QStringLiteral("null");
    std::optional<std::int64_t> status;

    bool operator==(const TopicEntity &) const = default;

    // The picture and the description as the circle card shows them: a text as it is, a number or flag as
    // its JSON text, anything else "".
    QString imgText() const { return shownText(img); }
    QString descriptionText() const { return shownText(description); }

    // None (with `error`) for a value of another kind in a key, an "id" text that is not an integer included.
    static std::optional<TopicEntity> fromJson(const Json &json, QString *error = nullptr);
    // In the service's order, without "circleMasterId".
    Json toJson() const;

private:
    static QString shownText(const Json &value);
};
