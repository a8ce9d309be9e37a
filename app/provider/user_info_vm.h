#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"
#include "app/provider/authed_info.h"
#include "app/utils/ordered_hooks.h"

// The signed-in user: the record and the avatar change stamp, and the operations that refresh or
// change the own profile. Signed out, currentUser is an empty record (no user_uid).
class UserInfoVm : public QObject {
    Q_OBJECT
public:
    static UserInfoVm &instance();
    static UserInfoVm &userInfoVm() { return instance(); }

    const AuthedInfo &currentUser() const { return m_currentUser; }
    // Account actions need a signed-in user: a current record with a phone number (a visitor's record has
    // none).
    bool isSignedIn() const { return !m_currentUser.phone.value_or(QString()).isEmpty(); }
    // Epoch milliseconds of the last successful avatar change in this process.
    std::optional<std::int64_t> avatarStamp() const { return m_avatarStamp; }

    // Screens patch single fields after their own successful requests; no notification unless asked.
    void patchCurrentUser(const std::function<void(AuthedInfo &)> &edit, bool notify = false);

    // Empties the record and the conversation list; notifies.
    void logout();
    // The record becomes current; the conversation list switches to its user (not awaited); notifies.
    void updateUserInfo(AuthedInfo record);
    // Refreshes the record from the service. Throws when the returned record does not parse.
    QCoro::Task<BaseResponse> getUserInfo();
    // Missing values are taken from the current record.
    QCoro::Task<BaseResponse> updateUserInfoApi(std::optional<QString> nickName = std::nullopt,
                                                std::optional<QString> sex = std::nullopt,
                                                std::optional<QString> birthday = std::nullopt);
    QCoro::Task<BaseResponse> updateUserSignature(QString text);
    QCoro::Task<bool> refreshRealNameAuthenticationFlag();
    void updateRealNameAuthenticationFlag(bool flag);
    // Calls onDone with the empty text after a successful change only.
    QCoro::Task<void> updateUserAvatar(QString path, std::function<void(const QString &)> onDone);
    // One privacy switch: `record` is the current record with the field of `kind` (see
    // addFriendVerifyField) set to the new value by the page. That field, and only that field, becomes the
    // current record's at once; then `status` (1 allowed, 2 not) is sent for `kind`. Answers whether the
    // service took it. When it did not, the field goes back to the value it held before this call, unless a
    // later call for the same kind has changed it since or another user has signed in, and
    // addFriendVerifyReverted is emitted so that the switch shows what the service keeps. Never fails.
    QCoro::Task<bool> updateUserAddFriendVerify(AuthedInfo record, int status, QString kind);
    // The field of the record that a privacy kind ("account", "phone", "group", "card", "qr") switches;
    // nullptr for any other kind.
    static std::optional<QString> AuthedInfo::*addFriendVerifyField(const QString &kind);

    // The conversation list follows the user (installed by the app root): logout runs the first list
    // (the list empties), updateUserInfo the second with the new user's id (its list is restored, not
    // awaited).
    static OrderedHooks<void()> &logoutHooks();
    static OrderedHooks<void(std::optional<QString> userId)> &userChangedHooks();

    // Turns the plain real-name data of the service into a flag.
    static bool realNameFlagOf(const Json &data);

    // The process reset (tests): no user, no stamp.
    void resetState();

signals:
    void changed();
    // A privacy switch of `kind` was put back after the service refused the change.
    void addFriendVerifyReverted(const QString &kind);

private:
    UserInfoVm() = default;

    AuthedInfo m_currentUser;
    std::optional<std::int64_t> m_avatarStamp;
    // Per privacy kind, the number of the latest change: an answer to an older one never undoes it.
    QHash<QString, std::uint64_t> m_verifyChanges;
};
