#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <functional>
#include <source_location>

#include <qcoro/qcorotask.h>

#include "app/desktop/desktop_diagnostics.h"
#include "app/http/base_response.h"
#include "app/provider/authed_info.h"
#include "app/views/auth/entity/login_info.h"

// A successful login reply whose data cannot be read: it does not decrypt to JSON, or a member is not
// what it must be. The message names the problem only, never the reply's content (it holds credentials).
class LoginReplyError : public TracedError {
public:
    explicit LoginReplyError(QString detail, std::source_location where = std::source_location::current());
    QString typeName() const override { return QStringLiteral("LoginReplyError"); }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

// The stored account list cannot be decoded; nothing is written over it.
class AccountListError : public TracedError {
public:
    explicit AccountListError(QString detail, std::source_location where = std::source_location::current());
    QString typeName() const override { return QStringLiteral("AccountListError"); }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

// The client of the service's login area: the one login request behind password login, SMS-code login,
// registration and the launch page's silent re-login, and the code, phone and password requests. It turns
// a successful login into a signed-in client (headers, kept login, account list, current user, chat bubble,
// IM connection, home page, waiting call) and a rejected silent re-login into a clean signed-out client.
// One instance per process; it holds no state.
class ApiLogin {
public:
    // After a successful login: the home page replaces the login page this much later, and the latest
    // waiting call is looked up this much after that. A rejected silent re-login shows the login page this
    // much after signing out. All run on ui_clock.
    static constexpr std::chrono::milliseconds kHomePageDelay{1000};
    static constexpr std::chrono::milliseconds kWaitingCallDelay{300};
    static constexpr std::chrono::milliseconds kRejectedLoginPageDelay{1000};
    // The service's statuses that sign the client out wherever they answer.
    static constexpr std::int64_t kSignedOutFirst = 40003;
    static constexpr std::int64_t kSignedOutLast = 40009;

    static ApiLogin &instance();

    // POST "io-user/api/system/loginAndUpdate". `context` is the page that asked: its navigator takes the
    // next page, and a destroyed context counts as no longer mounted. `background` (the launch page's
    // re-login) turns the overlay and the error toast off and keeps a transport failure from signing out.
    // Completes with the service's response, or with status 500 when no device code could be had or the
    // reply carried no complete user record. Throws LoginReplyError when a successful reply cannot be read.
    QCoro::Task<BaseResponse> login(QPointer<QWidget> context, LoginInfo info, bool background = false);

    // The SMS code for `modelKey` ("login", "register", "password_change", "tel_change", "update_pay_pwd").
    QCoro::Task<BaseResponse> getCode(QString phone, QString modelKey);
    QCoro::Task<BaseResponse> checkCode(QString code, QString phone);
    QCoro::Task<BaseResponse> checkPhoneSmsCode(QString code, QString phone);
    // For the signed-in user.
    QCoro::Task<BaseResponse> changePhone(QString code, QString newPhone);
    // `uid` is the signed-in user's id, null when nobody is signed in (the reset before login).
    QCoro::Task<BaseResponse> resetPsw(QString phone, QString code, QString password);
    // The SMS step of registration: the code checked for the phone (keys phone, then code), with the error
    // toast and without the loading overlay.
    QCoro::Task<BaseResponse> checkRegisterSmsCode(QString phone, QString code);
    // The invite code of a registration, sent plain (not in the envelope), with the error toast and without
    // the loading overlay.
    QCoro::Task<BaseResponse> checkRegisterInvite(QString invitCode);

    // Makes `record` the last and only checked entry of the stored account list (one entry per user id).
    // Throws AccountListError, writing nothing, when the stored list cannot be decoded.
    QCoro::Task<void> saveAccount(AuthedInfo record);

    // Starts the IM connection for `record` (which must have a user id), or keeps the current one when it
    // has the same identity.
    void _connectIm(const AuthedInfo &record);

    // The one sign-out of this installation's session that a failed login, an account cancellation and an
    // account switch share: disconnects IM, empties the conversations, friends, groups and the people
    // picker, resets the current user and forgets the stored login. Everything is cleared before the first
    // suspension; the task then completes once the keychain has taken the forgetting, so a caller that opens
    // the next page after awaiting it never meets the previous login there. The request headers and the
    // account list stay as they are.
    static QCoro::Task<void> clearSignedInState();

    // The build number of a package version "x.y.z+build"; empty when the version has none.
    static QString buildNumber(const QString &packageVersion);

    // Opens the latest waiting call after a login (CallWaitingService by default; tests count the calls).
    static std::function<QCoro::Task<void>()> &waitingCallOpener();

private:
    ApiLogin() = default;
    // Replaces every page of the context's navigator by Login after kRejectedLoginPageDelay, unless the
    // context is gone by then.
    static void showLoginAloneLater(QPointer<QWidget> context);
};
