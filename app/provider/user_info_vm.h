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
    // service took it. Once no change of that kind is on its way any more, the field holds the value the
    // service last confirmed (a refused change goes back to it; an answer for another user changes
    // nothing), and addFriendVerifyReverted is emitted whenever that moves the field. Never fails.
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
    // Per privacy kind: the requests on their way and the value the service last confirmed (the record's
    // value when the first of them started, then that of the latest change it took).
    struct VerifyRequests {
        std::optional<QString> user;
        int inFlight = 0;
        std::uint64_t sent = 0;
        std::uint64_t confirmedChange = 0;
        std::optional<QString> confirmed;
    };
    QHash<QString, VerifyRequests> m_verifyRequests;
};
