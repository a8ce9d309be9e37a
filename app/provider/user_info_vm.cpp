/*
 * Keeps the signed-in user's record in memory and runs the requests that change it. A whole record
 * comes in through getUserInfo, which hands it to updateUserInfo; that replaces the record, runs
 * the user-changed hooks and then emits changed. Accepted edits of the profile or the signature
 * leave the record alone and start a detached reload that takes the same path. The real-name flag,
 * the avatar stamp and the add-friend switches are written in place instead. The record can be
 * replaced while a request is suspended, so the switch code compares the user id before it applies
 * an answer.
 */
#include "app/provider/user_info_vm.h"

#include <QDateTime>

#include <stdexcept>

#include "app/api/api_my_info.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "app/utils/server_resource_access_help.h"
#include "engine/process_state.h"

namespace {

// Gives startDetached a task without a result: the response is dropped, and an exception from
// getUserInfo ends in this task, not in the request that started it.
QCoro::Task<void> refreshDetached()
{
    co_await UserInfoVm::instance().getUserInfo();
}

} // namespace

UserInfoVm &UserInfoVm::instance()
{
    // Created on first use and never deleted, so no destructor runs at exit while other static
    // objects go down.
    static auto *vm = new UserInfoVm();
    return *vm;
}

namespace {
PROCESS_STATE_RESET("UserInfoVm", [] {
    UserInfoVm &vm = UserInfoVm::instance();
    vm.resetState();
});
} // namespace

// Unlike logout, this runs no hooks, emits nothing, and also forgets the avatar stamp and the
// pending switch requests.
void UserInfoVm::resetState()
{
    m_currentUser = AuthedInfo();
    m_avatarStamp.reset();
    m_verifyRequests.clear();
}

OrderedHooks<void()> &UserInfoVm::logoutHooks()
{
    static OrderedHooks<void()> hooks("UserInfoVm.logout");
    return hooks;
}

OrderedHooks<void(std::optional<QString>)> &UserInfoVm::userChangedHooks()
{
    static OrderedHooks<void(std::optional<QString>)> hooks("UserInfoVm.userChanged");
    return hooks;
}

void UserInfoVm::patchCurrentUser(const std::function<void(AuthedInfo &)> &edit, bool notify)
{
    // The edit works on the live record, so its changes are in place before changed is emitted.
    edit(m_currentUser);
    if (notify)
        emit changed();
}

void UserInfoVm::logout()
{
    // The avatar stamp stays: the picture cached under the old address must not come back after the
    // next login.
    m_currentUser = AuthedInfo();
    // The record is emptied first, so a hook that reads currentUser already sees nobody signed in;
    // listeners of changed come after the hooks.
    logoutHooks().run();
    emit changed();
}

void UserInfoVm::updateUserInfo(AuthedInfo record)
{
    // The record is in place before the hooks run, so a hook may read currentUser. The id passed
    // on is absent when the record has none.
    m_currentUser = std::move(record);
    userChangedHooks().run(m_currentUser.user_uid);
    emit changed();
}

QCoro::Task<BaseResponse> UserInfoVm::getUserInfo()
{
    BaseResponse response = co_await ApiMyInfo::instance().getUserInfo();
    const auto record = response.read<AuthedInfo>(ReadMode::strict, Decrypt::yes);
    // There are three outcomes: a parsed record becomes current, a refused request keeps the old
    // record and shows only in the returned response, and another read error throws.
    if (record)
        updateUserInfo(*record);
    else if (record.error != ApiReadError::notSuccess)
        throw std::runtime_error(("the own user record does not parse: " + record.detail).toStdString());
    co_return response;
}

QCoro::Task<BaseResponse> UserInfoVm::updateUserInfoApi(std::optional<QString> nickName,
                                                        std::optional<QString> sex,
                                                        std::optional<QString> birthday)
{
    // Only an absent value is filled in from the record; an empty text counts as given and is sent
    // as it is.
    if (!nickName)
        nickName = m_currentUser.nickname;
    if (!sex)
        sex = m_currentUser.user_sex;
    if (!birthday)
        birthday = m_currentUser.birthday;
    // The API call takes the birthday before the nickname and the sex, unlike this method's own
    // parameters.
    BaseResponse response =
        co_await ApiMyInfo::instance().updateUserInfo(m_currentUser.accountNumber, birthday, nickName, sex);
    // The reload is not awaited, so the caller may continue while currentUser still holds the old
    // values.
    if (response.isSuccess())
        startDetached(refreshDetached(), "userInfo.refresh");
    co_return response;
}

QCoro::Task<BaseResponse> UserInfoVm::updateUserSignature(QString text)
{
    BaseResponse response = co_await ApiMyInfo::instance().updateUserSignature(text);
    if (response.isSuccess())
        startDetached(refreshDetached(), "userInfo.refresh");
    co_return response;
}

// The flag may come as a boolean, an integer or a text: 1, "1" and "TRUE" give true, while 2,
// "yes" and null give false.
bool UserInfoVm::realNameFlagOf(const Json &data)
{
    if (data.is_boolean())
        return data.get<bool>();
    if (data.is_number_integer())
        return data.get<std::int64_t>() == 1;
    if (data.is_string()) {
        const QString text = QString::fromStdString(data.get_ref<const std::string &>());
        return text == QLatin1String("1") || text.toLower() == QLatin1String("true");
    }
    return false;
}

QCoro::Task<bool> UserInfoVm::refreshRealNameAuthenticationFlag()
{
    const BaseResponse response = co_await ApiMyInfo::instance().checkRealNameAuthentication();
    if (response.isSuccess()) {
        const bool flag = realNameFlagOf(response.data);
        updateRealNameAuthenticationFlag(flag);
        co_return flag;
    }
    // A refused request changes nothing and answers the last known flag, or false when there is
    // none.
    co_return m_currentUser.realNameAuthenticationFlag.value_or(false);
}

void UserInfoVm::updateRealNameAuthenticationFlag(bool flag)
{
    m_currentUser.realNameAuthenticationFlag = flag;
    emit changed();
}

QCoro::Task<void> UserInfoVm::updateUserAvatar(QString path, std::function<void(const QString &)> onDone)
{
    const BaseResponse response = co_await ApiMyInfo::instance().uploadChatImage(path);
    if (!response.isSuccess())
        co_return;
    const QString uid = m_currentUser.uid();
    co_await ServerResourceAccessHelp::updateUserAvatarCache(uid);
    // Strictly later than the last one, so two changes within one millisecond still refetch.
    const std::int64_t now = app_clock::nowMs();
    // With a last stamp of 1000, a clock at 1000 or set back to 990 gives 1001, and a clock at
    // 1005 gives 1005.
    m_avatarStamp = m_avatarStamp && *m_avatarStamp >= now ? *m_avatarStamp + 1 : now;
    emit changed();
    if (onDone)
        onDone(QString());
}

// The result is a pointer to member, so one lookup serves both the page's record and the current
// one. Kinds are compared case-sensitively.
std::optional<QString> AuthedInfo::*UserInfoVm::addFriendVerifyField(const QString &kind)
{
    struct KindField {
        const char *kind;
        std::optional<QString> AuthedInfo::*field;
    };
    static constexpr KindField kinds[] = {
        {"account", &AuthedInfo::allowNicknameSearch},
        {"phone", &AuthedInfo::allowPhoneSearch},
        {"group", &AuthedInfo::addMethodGroup},
        {"card", &AuthedInfo::addMethodCard},
        {"qr", &AuthedInfo::addMethodQr},
    };
    for (const KindField &row : kinds) {
        if (kind == QLatin1String(row.kind))
            return row.field;
    }
    return nullptr;
}

QCoro::Task<bool> UserInfoVm::updateUserAddFriendVerify(AuthedInfo record, int status, QString kind)
{
    // Only the switched field is taken from the page's record: anything else may have been reloaded since
    // the page read it.
    const auto field = addFriendVerifyField(kind);
    // Remembered so that an answer arriving after a logout or a change of account can be told
    // apart.
    const std::optional<QString> user = m_currentUser.user_uid;
    std::uint64_t change = 0;
    if (field) {
        VerifyRequests &requests = m_verifyRequests[kind];
        // Counters left by another user are replaced, so numbering starts again from zero.
        if (requests.user != user)
            requests = VerifyRequests{.user = user};
        // The first change of a quiet switch: what the record holds is what the service last took.
        if (requests.inFlight == 0)
            requests.confirmed = m_currentUser.*field;
        ++requests.inFlight;
        // The number gives the order of sending, because answers may arrive in another order.
        change = ++requests.sent;
        m_currentUser.*field = record.*field;
    }
    auto sending = ApiMyInfo::instance().setAddFriendVerify(status, kind); // docs/coroutines.md
    const BaseResponse response = co_await std::move(sending);
    // The entry is looked up again because the hash may have changed or been cleared during the
    // wait, so a reference from before it must not be used. An unknown kind only reports the
    // service's answer.
    if (!field || m_currentUser.user_uid != user || !m_verifyRequests.contains(kind) ||
        m_verifyRequests[kind].user != user || m_verifyRequests[kind].inFlight == 0)
        co_return response.isSuccess();
    VerifyRequests &requests = m_verifyRequests[kind];
    --requests.inFlight;
    // If changes 1 and 2 are both accepted but 2 is answered first, confirmedChange is 2 and the
    // late answer to 1 no longer overwrites the confirmed value.
    if (response.isSuccess() && change > requests.confirmedChange) {
        requests.confirmed = record.*field;
        requests.confirmedChange = change;
    }
    // Once nothing is on its way, the switch shows what the service last confirmed.
    if (requests.inFlight == 0 && m_currentUser.*field != requests.confirmed) {
        m_currentUser.*field = requests.confirmed;
        emit addFriendVerifyReverted(kind);
    }
    co_return response.isSuccess();
}
