/*
 * Signs the user in, handles the phone-code, password and invitation requests, and keeps the list
 * of accounts to switch between. login() gathers device data, sends the request and then either
 * sets up the session (request headers, stored login, current user, socket, home page) or clears
 * it and shows the login page. Slow follow-up work runs detached, so a failed write does not undo
 * a sign-in. The current user in UserInfoVm is shared state that can change at each await, which
 * is why login() compares it before acting on a reply.
 */
#include "app/api/api_login.h"

#include <QCoreApplication>
#include <QList>

#include "app/app_init_config.h"
#include "app/desktop/desktop_device_code.h"
#include "app/desktop/f_tab_bar.h"
#include "app/http/api_call.h"
#include "app/http/forced_logout.h"
#include "app/im/im_client_platform.h"
#include "app/im/im_login_info.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/im/web_socket_manager.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/sp_util.h"
#include "app/utils/ui_clock.h"
#include "app/utils/utils.h"
#include "app/views/auth/entity/login_entity.h"
#include "app/views/auth/login.h"
#include "app/views/bubble/bubble_notifier.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "app/views/meeting/call_waiting_service.h"
#include "app/views/message/session_vm.h"
#include "engine/process_state.h"
#include "l10n/s.h"

namespace {

// `quiet` switches off the error toast and the overlay together: endpoint(path) gives true, true
// and endpoint(path, true) gives false, false. The row stores the pointer, so `path` must outlive
// it, as string literals do.
constexpr ApiEndpoint endpoint(const char *path, bool quiet = false)
{
    return {path, ApiEndpoint::Method::post, ApiEndpoint::Body::envelope, !quiet, !quiet};
}

// Just the path, because the row for the login is built per call: whether it is quiet depends on
// `background`.
constexpr const char *kLoginPath = "io-user/api/system/loginAndUpdate";
constexpr ApiEndpoint kGetCode = endpoint("io-user/api/system/getPhoneCode");
constexpr ApiEndpoint kCheckCode = endpoint("io-user/api/system/checkPhoneCode");
constexpr ApiEndpoint kCheckPhoneSmsCode = endpoint("io-user/api/system/checkPhoneSmsCode");
constexpr ApiEndpoint kChangePhone = endpoint("io-user/api/user/updatePhone");
constexpr ApiEndpoint kResetPsw = endpoint("io-user/api/user/userUpdatePassword");
// The registration's checks show the service's refusal but no overlay: the pages show their own busy state.
constexpr ApiEndpoint kCheckRegisterSmsCode = {"io-user/api/system/checkPhoneSmsCode",
                                               ApiEndpoint::Method::post, ApiEndpoint::Body::envelope, true,
                                               false};
constexpr ApiEndpoint kCheckRegisterInvite = {"io-user/api/system/checkRegisterInvite",
                                              ApiEndpoint::Method::post, ApiEndpoint::Body::plain, true,
                                              false};

QCoro::Task<void> defaultWaitingCallOpener()
{
    auto opening = CallWaitingService::instance().tryOpenLatestWaitingCall(); // docs/coroutines.md
    co_await std::move(opening);
}

// Puts the default opener back, so that a replacement set through waitingCallOpener() does not
// outlive a process reset.
PROCESS_STATE_RESET("ApiLogin", [] { ApiLogin::waitingCallOpener() = &defaultWaitingCallOpener; });

bool hasText(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

// A toast needs the app root's overlay host; without one (the root is going away) there is nobody to tell.
QCoro::Task<void> showToastIfPossible(QString text)
{
    if (!IMToast::overlayHost())
        co_return;
    auto toast = IMToast::showToast(std::move(text)); // docs/coroutines.md
    co_await std::move(toast);
}

// Deciphers and reads the reply, then builds the entity from it. Either step can fail, and both
// report it as a LoginReplyError that carries the reason, so the caller never sees a half-filled
// entity.
LoginEntity readLoginEntity(const BaseResponse &response)
{
    const ApiResult<Json> data = response.read<Json>(ReadMode::strict, Decrypt::yes);
    if (!data)
        throw LoginReplyError(data.detail.isEmpty() ? QStringLiteral("the login reply has no readable data")
                                                    : data.detail);
    QString why;
    auto entity = LoginEntity::fromJson(*data, &why);
    if (!entity)
        throw LoginReplyError(why);
    return std::move(*entity);
}

// A failed or rejected login clears at once; the keychain's write follows on its own.
void runClearSteps()
{
    // The signed-in state is gone when this returns, because the task runs up to its first await
    // straight away and the clearing comes before that await.
    startDetached(ApiLogin::clearSignedInState(), "ApiLogin.clearSignedInState");
}

// Keeps the login for the next start. The session of this run does not depend on it: when the keychain
// refuses, the user is told once that the next start asks again.
QCoro::Task<void> keepLogin(QString recordJson)
{
    auto saving = SpUtil::saveUserLoginInfo(std::move(recordJson)); // docs/coroutines.md
    const bool kept = co_await std::move(saving);
    if (!kept)
        SpUtil::noticeLoginNotKept();
}

void openWaitingCallLater()
{
    // The opener is looked up when the timer fires, not when it is set, so a replacement made in
    // between is the one that runs.
    ui_clock::singleShot(ApiLogin::kWaitingCallDelay, nullptr,
                         [] { startDetached(ApiLogin::waitingCallOpener()(), "ApiLogin.waitingCall"); });
}

} // namespace

LoginReplyError::LoginReplyError(QString detail, std::source_location where)
    : TracedError(where), m_what(QStringLiteral("unreadable login reply: %1").arg(detail).toStdString())
{
}

AccountListError::AccountListError(QString detail, std::source_location where)
    : TracedError(where), m_what(QStringLiteral("stored account list: %1").arg(detail).toStdString())
{
}

ApiLogin &ApiLogin::instance()
{
    static ApiLogin api;
    return api;
}

std::function<QCoro::Task<void>()> &ApiLogin::waitingCallOpener()
{
    static std::function<QCoro::Task<void>()> opener = &defaultWaitingCallOpener;
    return opener;
}

// Returns what follows the first plus sign: "1.4.0+27" gives "27". A version without a plus gives
// a null string, and one that ends in a plus gives an empty one.
QString ApiLogin::buildNumber(const QString &packageVersion)
{
    const qsizetype plus = packageVersion.indexOf(QLatin1Char('+'));
    return plus < 0 ? QString() : packageVersion.mid(plus + 1).trimmed();
}

// With `background` set this is a silent re-login: no toast, no overlay and no home page. The
// arguments are taken by value because the coroutine uses them after its awaits, and the context
// is a QPointer because its widget may be destroyed meanwhile.
QCoro::Task<BaseResponse> ApiLogin::login(QPointer<QWidget> context, LoginInfo info, bool background)
{
    // A copy, not a reference: it has to keep the value from before the awaits for the comparison
    // after the reply.
    const std::optional<QString> startingUser = UserInfoVm::instance().currentUser().user_uid;
    // The host sets the package version before the app is loaded.
    const QString version = QCoreApplication::applicationVersion();
    info.osType = QStringLiteral("2");
    info.deviceType = QStringLiteral("pc");

    std::optional<QString> deviceCode;
    // An exception while reading the device code is treated like a missing code, so both end in
    // the branch below.
    try {
        auto reading = DesktopDeviceCode::get(); // docs/coroutines.md
        deviceCode = co_await std::move(reading);
    } catch (...) {
        deviceCode.reset();
    }
    if (!deviceCode) {
        if (!background && context)
            startDetached(showToastIfPossible(S::current()->login_device_code_failed()),
                          "ApiLogin.deviceCodeToast");
        // This 500 is made here, without a request. The session is left as it is, since the
        // service has refused nothing.
        co_return BaseResponse(500, std::nullopt);
    }
    info.deviceCode = *deviceCode;
    info.clientVersion = buildNumber(version);

    const ApiEndpoint row = endpoint(kLoginPath, background);
    const Json params = info.toJson();
    BaseResponse response = co_await api_call::call(row, params);

    // A late answer to a re-login must not touch a sign-in that changed while it ran. A refusal with a
    // "signed out" status has already signed this user out in the request pipeline (which opened Login over
    // the pages); as long as nobody signed in since, the refusal still ends on the login page alone.
    if (background && UserInfoVm::instance().currentUser().user_uid != startingUser) {
        // A reply without a status counts as 0.
        const std::int64_t status = response.status.value_or(0);
        // Two conditions: the status lies in the signed-out range, both ends included, and nobody
        // is signed in now. If another user has signed in since, the second one fails and that
        // user's pages stay.
        const bool signedOutByThisReply = status >= kSignedOutFirst && status <= kSignedOutLast &&
                                          !hasText(UserInfoVm::instance().currentUser().user_uid);
        if (signedOutByThisReply && info.loginType == QStringLiteral("3"))
            showLoginAloneLater(context);
        // Even a successful reply is dropped here: nothing is stored and no connection is opened
        // for the earlier user.
        co_return response;
    }

    if (response.isSuccess()) {
        // An unreadable reply throws out of login() at this point, before any of the state below
        // has been changed.
        const LoginEntity entity = readLoginEntity(response);
        const std::optional<AuthedInfo> &record = entity.authed_info;
        // Success without a uid or a token cannot carry a session, so it is handled as a failed
        // login: the state is cleared and the caller gets a 500 instead of the service's success.
        if (!record || !hasText(record->user_uid) || !hasText(record->token)) {
            runClearSteps();
            if (context)
                RouterManager::open(context, new Login());
            co_return BaseResponse(500, std::nullopt);
        }

        // The uid and token go into the base map before the work below starts, so that requests
        // made by it belong to the new user.
        AppInitConfig::instance().updateBaseMap(record->user_uid, record->token);
        // Both saves run detached on their own data: this one gets the JSON text and saveAccount a
        // copy of the record. Neither can hold up or fail the login.
        startDetached(keepLogin(record->toJsonText()), "ApiLogin.keepLogin");
        startDetached(saveAccount(*record), "ApiLogin.saveAccount");
        UserInfoVm::instance().updateUserInfo(*record);
        startDetached(BubbleNotifier::instance().load(), "BubbleNotifier.load");
        _connectIm(*record);

        // Not cancelled by anything: a page that is gone by then simply gets no home page.
        ui_clock::singleShot(kHomePageDelay, nullptr, [context, background] {
            // A background login skips the home page because the user is already somewhere in the
            // app. The step after it runs in both cases, so a waiting call opens kHomePageDelay
            // plus kWaitingCallDelay after the login.
            if (!background && context)
                RouterManager::open(context, new FTabBar(), true);
            openWaitingCallLater();
        });
        co_return response;
    }

    const AuthedInfo &current = UserInfoVm::instance().currentUser();
    // No usable reply means the request itself failed, for example without a network. That says
    // nothing about the credential, so it must not lead to a sign-out.
    const bool noUsableReply = background && response.error;
    // The socket is connected with the uid and token already held, so messages can still arrive
    // although the re-login did not get through.
    if (noUsableReply && hasText(current.user_uid) && hasText(current.token))
        _connectIm(current);
    // Just a real refusal of login type "3" goes on from here. A type "3" background login that
    // failed on the network returns here and the user stays signed in; a refusal of another type
    // leaves the state alone and the caller handles it.
    if (info.loginType != QStringLiteral("3") || noUsableReply)
        co_return response;

    // The service refused the stored credential: sign out now, show the login page alone a moment later.
    runClearSteps();
    showLoginAloneLater(context);
    co_return response;
}

void ApiLogin::showLoginAloneLater(QPointer<QWidget> context)
{
    // The context may be destroyed during the delay; the QPointer is then null and nothing is
    // shown.
    ui_clock::singleShot(kRejectedLoginPageDelay, nullptr, [context] {
        if (!context)
            return;
        // The page is created after the navigator has been found, so no ownerless Login is left
        // behind when there is none. The other pages are removed, so the user cannot go back to
        // them.
        if (Navigator *navigator = Navigator::of(context))
            navigator->pushAndRemoveAllPage(new Login());
    });
}

QCoro::Task<BaseResponse> ApiLogin::getCode(QString phone, QString modelKey)
{
    Json params = Json::object();
    params["phone"] = phone;
    params["modelKey"] = modelKey;
    BaseResponse response = co_await api_call::call(kGetCode, params);
    co_return response;
}

// Takes the same parameters as checkPhoneSmsCode but asks a different endpoint, so the two are not
// interchangeable.
QCoro::Task<BaseResponse> ApiLogin::checkCode(QString code, QString phone)
{
    Json params = Json::object();
    params["code"] = code;
    params["phone"] = phone;
    BaseResponse response = co_await api_call::call(kCheckCode, params);
    co_return response;
}

QCoro::Task<BaseResponse> ApiLogin::checkPhoneSmsCode(QString code, QString phone)
{
    Json params = Json::object();
    params["code"] = code;
    params["phone"] = phone;
    BaseResponse response = co_await api_call::call(kCheckPhoneSmsCode, params);
    co_return response;
}

QCoro::Task<BaseResponse> ApiLogin::changePhone(QString code, QString newPhone)
{
    Json params = Json::object();
    params["newPhone"] = newPhone;
    params["code"] = code;
    // This reference into the current user is read before the await and not after it, so a later
    // change of user cannot affect the request.
    const std::optional<QString> &uid = UserInfoVm::instance().currentUser().user_uid;
    params["userId"] = uid ? Json(*uid) : Json(nullptr);
    BaseResponse response = co_await api_call::call(kChangePhone, params);
    co_return response;
}

QCoro::Task<BaseResponse> ApiLogin::resetPsw(QString phone, QString code, QString password)
{
    Json params = Json::object();
    params["psw"] = password;
    params["phone"] = phone;
    params["code"] = code;
    const std::optional<QString> &uid = UserInfoVm::instance().currentUser().user_uid;
    // The key is sent as null when nobody is signed in, so the request can also be made from
    // outside a session.
    params["uid"] = uid ? Json(*uid) : Json(nullptr);
    BaseResponse response = co_await api_call::call(kResetPsw, params);
    co_return response;
}

// Same path and parameters as checkPhoneSmsCode; the row differs in leaving out the overlay.
QCoro::Task<BaseResponse> ApiLogin::checkRegisterSmsCode(QString phone, QString code)
{
    Json params = Json::object();
    params["phone"] = phone;
    params["code"] = code;
    BaseResponse response = co_await api_call::call(kCheckRegisterSmsCode, params);
    co_return response;
}

// Its row is plain, so the invitation code is not put into an envelope as the other requests here
// are.
QCoro::Task<BaseResponse> ApiLogin::checkRegisterInvite(QString invitCode)
{
    Json params = Json::object();
    params["invitCode"] = invitCode;
    BaseResponse response = co_await api_call::call(kCheckRegisterInvite, params);
    co_return response;
}

// Reads the stored list, changes it in memory and writes it back as the last step, so an exception
// on the way leaves the stored list as it was. With A marked and B signing in, the result is A
// unmarked followed by B marked.
QCoro::Task<void> ApiLogin::saveAccount(AuthedInfo record)
{
    auto reading = SpUtil::getSwitchAccount(); // docs/coroutines.md
    const std::optional<QString> stored = co_await std::move(reading);

    QList<AuthedInfo> entries;
    // Nothing stored yet is no error: the new list then holds just this record.
    if (!Utils::isEmpty(stored)) {
        const std::optional<Json> list = json_util::parse(*stored);
        if (!list || !list->is_array())
            throw AccountListError(QStringLiteral("not a JSON array"));
        for (const Json &element : *list) {
            QString why;
            std::optional<AuthedInfo> entry = AuthedInfo::fromJson(element, &why);
            // One unreadable entry stops the whole save. Skipping it would drop that account from
            // the list when it is written back.
            if (!entry)
                throw AccountListError(why);
            // Cleared on each old entry so that the record added at the end is the one that is
            // marked.
            entry->check = false;
            // An older entry of the same user is left out and replaced by the new record, which
            // brings the current token and avoids a duplicate. The account moves to the end of the
            // list.
            if (entry->user_uid != record.user_uid)
                entries.append(std::move(*entry));
        }
    }
    record.check = true;
    entries.append(std::move(record));

    Json list = Json::array();
    for (const AuthedInfo &entry : entries)
        list.push_back(entry.toJson());
    auto saving = SpUtil::saveSwitchAccount(json_util::dump(list));
    co_await std::move(saving);
}

QCoro::Task<void> ApiLogin::clearSignedInState()
{
    // The forced log-out's clear steps, without its login page: the request headers and the account list
    // stay; the friend, group and picker caches go, so the next account never sees them.
    ForcedLogout::clear();
    // Waits until the pending secure writes are done, so a caller that awaits this knows the
    // clearing has reached the store.
    auto flushing = SpUtil::flushSecureWrites(); // docs/coroutines.md
    co_await std::move(flushing);
}

void ApiLogin::_connectIm(const AuthedInfo &record)
{
    ImLoginInfo identity;
    // The socket uses a session id derived from the uid for the desktop platform, not the bare
    // uid.
    identity.loginUserId = ImClientPlatform::desktop.sessionIdFor(record.uid());
    // A missing token becomes an empty text. Both calls in login() test the token first, so they
    // do not get this far without one.
    identity.loginToken = record.token.value_or(QString());
    identity.firstLoginTime = 0;
    // Each connection gets a listener of its own, handed over as a shared pointer.
    WebSocketManager::create(identity, std::make_shared<ChatMessageEventListener>());
}
