#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// The one record of a user of the service: the signed-in user's own record and other users' records
// alike. Every field is optional; a new record has every field absent. Field names are the service's
// JSON keys. Records are mutable: owners change single fields in place after a successful request.
class AuthedInfo {
public:
    using Text = std::optional<QString>;
    using Flag = std::optional<bool>;
    using Integer = std::optional<std::int64_t>;

    // Number of JSON keys toJson writes.
    static constexpr int kKeyCount = 63;

    Text accountNumber;
    Text addMethodCard;
    Text addMethodGroup;
    Text addMethodQr;
    Text allowNicknameSearch;
    Text allowPhoneSearch;
    Text automaticReplyContent;
    Text automaticReplyStatus;
    Text entering;
    Flag hasPayPwd;
    Text invitCode;
    Text latest_login_ip;
    Text latest_login_time;
    Integer liveStatus;
    Text lockStatus;
    Flag man;
    Text maxFriend;
    Text messageReadStatus;
    Text messageRoamingDuration;
    Text messageVibrate;
    Text multipleDeviceLogin;
    Text mustVersion4A;
    Text mustVersionDesc4A;
    // The display name: the remark when one is set, else the user's own nickname.
    Text nickname;
    Flag online;
    Text phone;
    Text publicPersonalLocation;
    Flag realNameAuthenticationFlag;
    Text register_time;
    Text token;
    Text userAvatarFileName;
    Text userGoodNumber;
    Text userPsw;
    Text userType;
    Text userVip;
    Text user_mail;
    Text user_sex;
    Text user_uid;
    // Marks the signed-in entry of the saved account list; fromJson gives false for missing/null.
    Flag check;
    Text shopToken;
    Text whatsUp;
    Text friendRemark;
    Text friendMobileNum;
    Text friendMoreDesc;
    Text isBlackmail;
    Text oppositeBlackmail;
    // The text form of whatever the service sent ("1", "0", "true", "null" for missing).
    Text isStar;
    Text ex1;
    Text ex10;
    Text satoken;
    Flag isEmployee;
    Text birthday;
    Integer age;
    Text myBackgroundUrl;
    Text merId;
    Integer shopId;
    Text headFrameUrl;
    Text nobilityUrl;
    Text danUrl;
    // Chat bubble id; fromJson gives -1 for missing/null.
    Integer bubble;
    Text vehicle;
    Text vehicleGif;
    Text userVipEndTime;

    // Index letter of the display name (derived by fromJson, never written to JSON).
    QString firstLetter;

    AuthedInfo() = default;

    // Builds a record from a decoded JSON object. A value of another kind than the key's (or a missing
    // display name) is a format error: none results and `error` (when given) names the key.
    static std::optional<AuthedInfo> fromJson(const Json &json, QString *error = nullptr);
    // Parses JSON text first; text that is not a JSON object is a format error too.
    static std::optional<AuthedInfo> fromJsonText(const QString &text, QString *error = nullptr);

    // All 63 keys in the service's order, absent fields as null.
    Json toJson() const;
    QString toJsonText() const;

    // Convenience for the many callers that need the id/token as plain text ("" when absent).
    QString uid() const { return user_uid.value_or(QString()); }

    bool operator==(const AuthedInfo &other) const = default;
};
