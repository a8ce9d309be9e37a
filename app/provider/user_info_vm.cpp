#include "app/provider/user_info_vm.h"

#include <QDateTime>

#include <stdexcept>

#include "app/api/api_my_info.h"
#include "app/utils/aes_util.h"
#include "app/utils/detached_task.h"
#include "app/views/message/session_vm.h"

namespace {

QCoro::Task<void> refreshDetached()
{
    co_await UserInfoVm::instance().getUserInfo();
}

} // namespace

UserInfoVm &UserInfoVm::instance()
{
    static auto *vm = new UserInfoVm();
    return *vm;
}

void UserInfoVm::patchCurrentUser(const std::function<void(AuthedInfo &)> &edit, bool notify)
{
    edit(m_currentUser);
    if (notify)
        emit changed();
}

void UserInfoVm::logout()
{
    m_currentUser = AuthedInfo();
    SessionVm::instance().clearAll();
    emit changed();
}

void UserInfoVm::updateUserInfo(AuthedInfo record)
{
    m_currentUser = std::move(record);
    startDetached(SessionVm::instance().restoreForUser(m_currentUser.user_uid), "userInfo.restoreSessions");
    emit changed();
}

QCoro::Task<BaseResponse> UserInfoVm::getUserInfo()
{
    BaseResponse response = co_await ApiMyInfo::instance().getUserInfo();
    if (response.isSuccess()) {
        QString error;
        auto record = AuthedInfo::fromJsonText(response.getData(), &error);
        if (!record)
            throw std::runtime_error(("the own user record does not parse: " + error).toStdString());
        updateUserInfo(std::move(*record));
    }
    co_return response;
}

QCoro::Task<BaseResponse> UserInfoVm::updateUserInfoApi(std::optional<QString> nickName, std::optional<QString> sex,
                                                       std::optional<QString> birthday)
{
    if (!nickName)
        nickName = m_currentUser.nickname;
    if (!sex)
        sex = m_currentUser.user_sex;
    if (!birthday)
        birthday = m_currentUser.birthday;
    BaseResponse response =
        co_await ApiMyInfo::instance().updateUserInfo(m_currentUser.accountNumber, birthday, nickName, sex);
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
    if (avatarCacheEvictor)
        co_await avatarCacheEvictor(m_currentUser.uid());
    // Strictly later than the last one, so two changes within one millisecond still refetch.
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    m_avatarStamp = m_avatarStamp && *m_avatarStamp >= now ? *m_avatarStamp + 1 : now;
    emit changed();
    if (onDone)
        onDone(QString());
}

QCoro::Task<void> UserInfoVm::updateUserAddFriendVerify(AuthedInfo record, int status, QString kind)
{
    const BaseResponse response = co_await ApiMyInfo::instance().setAddFriendVerify(status, kind);
    if (response.isSuccess())
        m_currentUser = std::move(record);
}
