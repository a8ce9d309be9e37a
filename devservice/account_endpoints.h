#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

#include "devservice/dev_service.h"
#include "devservice/sms_codes.h"

// The accounts of the stand-in service: users who can sign in by phone and password, the tokens handed
// out to them, the re-login credentials of their installations, the login endpoint and the IM login's
// token check. One instance per DevService, made on first use.
//
// Secrets are kept the way a real service keeps them: the password only as a salted PBKDF2 hash, tokens
// and re-login credentials only as SHA-256 digests (both are long random texts, so a plain digest is as
// strong as the secret). With a data folder every change is written to a file there and read back by the
// next instance; the file therefore holds no secret in the clear.
class AccountEndpoints : public QObject {
    Q_OBJECT
public:
    struct Account {
        QString uid;
        QString phone;
        QString nickname;
        QString accountNumber;
        // The tokens this instance handed out, oldest first. Every token ever handed out stays valid for the
        // IM login; those of earlier runs are known only by their digests and do not appear here.
        QStringList tokens;
    };

    // How the login endpoint answers, for tests of the client's reactions.
    enum class LoginSwitch {
        normal,
        reject,     // every login is refused with the rejection status and message
        abort,      // the connection is dropped without any reply
        hold,       // the login is handled, its reply waits for DevService::releaseHeld()
        noToken,    // a successful reply whose user record has no token and no satoken
        emptyToken, // a successful reply whose user record has "" as token and satoken
    };

    static constexpr char kLoginPath[] = "io-user/api/system/loginAndUpdate";
    // The control routes live below this prefix; the rest of "devservice/" belongs to other control parts.
    static constexpr char kControlPrefix[] = "devservice/users/";
    static constexpr std::int64_t kRefusedStatus = 10001;
    // The IM login reply code for a wrong token: the client's link ends the session on it instead of
    // idling without heartbeat, which is what a revoked or forged sign-in should lead to.
    static constexpr std::int64_t kImLoginRefused = 1025;
    // The file below the data folder.
    static constexpr char kDataFileName[] = "accounts.json";

    // The seeded demo accounts of the standalone program (also named in the README).
    struct DemoAccount {
        const char *uid;
        const char *phone;
        const char *password;
        const char *nickname;
        const char *accountNumber;
    };
    static const QList<DemoAccount> &demoAccounts();
    // The invite codes a registration is accepted with (also named in the README).
    static const QStringList &inviteCodes();
    // The SMS side: codes sent, checked and spent (the control route devservice/users/sms?phone= shows the
    // latest one to tests).
    SmsCodes &smsCodes() { return m_sms; }

    static AccountEndpoints &of(DevService &dev);
    // Makes `dev`'s IM side accept a login frame only with a token handed out to the user it names (see
    // checkImLogin). The DevService calls it once when it is made.
    static void installImLoginCheck(DevService &dev);

    // Answers the login endpoint and the control routes; none for any other path.
    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // Adds (or replaces) an account and hands out its first token, which is answered.
    QString addUser(const QString &uid, const QString &phone, const QString &password,
                    const QString &nickname);
    // A new token for a known user (empty for an unknown one).
    QString issueToken(const QString &uid);
    std::optional<Account> account(const QString &uid) const;
    bool hasAccount(const QString &uid) const { return m_accounts.contains(uid); }
    int accountCount() const { return int(m_order.size()); }
    // Whether `token` is one of the tokens handed out to `uid`.
    bool tokenValid(const QString &uid, const QString &token) const;
    // The signed-in user the request comes from: the "uid" header when its "satoken" header is one of that
    // user's tokens; empty when the request proves nobody.
    QString signedInCaller(const DevService::Request &request) const;
    // The user a change is made as: signedInCaller(). While the service has no account at all (scripted tests
    // with made-up ids), `named` (the user the parameters name).
    QString callerOf(const DevService::Request &request, const QString &named) const;
    bool passwordMatches(const QString &uid, const QString &password) const;
    // Whether `userPsw` would sign `uid` in again (a login of type "3").
    bool reloginValid(const QString &uid, const QString &userPsw) const;
    // Sets a new password; every re-login credential handed out before is refused from then on. Tokens stay
    // valid. False for an unknown user or an empty password.
    bool changePassword(const QString &uid, const QString &newPassword);

    // Cancels an account for good: its password, tokens and re-login credentials are refused from then on
    // (sign-in, IM login, re-login), and its phone finds no account any more. False for an unknown user.
    bool cancelAccount(const QString &uid);
    bool isCancelled(const QString &uid) const;

    // The answer of the real-name check (io-user/api/realNameAuthentication/verify), scripted by tests
    // through the control route devservice/users/real-name-verdict. `passes` sets the user's real-name flag.
    struct RealNameVerdict {
        std::int64_t status = 10000;
        Json data = Json{{"verified", true}, {"status", "PASS"}};
        QString msg;
        bool passes = true;
    };
    void setRealNameVerdict(const RealNameVerdict &verdict) { m_realNameVerdict = verdict; }

    void setLoginSwitch(LoginSwitch mode) { m_switch = mode; }
    LoginSwitch loginSwitch() const { return m_switch; }
    // What the reject switch answers (status kRefusedStatus and "登录失败，请稍后重试" by default).
    void setRejection(std::int64_t status, const QString &message);

    // The IM login reply text for a login frame on `connection` carrying `loginInfo`. While the service has
    // no account at all every login is accepted (scripted tests log in with made-up ids); after that the
    // frame's session and its loginUserId must name the same user with an account, and loginToken must be one
    // of that user's tokens.
    QString checkImLogin(int connection, const Json &loginInfo) const;

    // Keeps the accounts in kDataFileName below `folder` (made when missing): reads the file when there is
    // one, replacing the accounts held so far, and writes it after every change. False (with `error`) when
    // the file cannot be read or is not an account file; it is then left as it is and nothing is kept.
    bool useDataFolder(const QString &folder, QString *error = nullptr);
    QString dataFile() const { return m_dataFile; }

    // Adds the demo accounts that are missing (an existing one keeps its password and tokens) and registers
    // their user records and their friendship with the contact store.
    void seedDemo();

signals:
    // A code went out. The standalone program prints it (its SMS stand-in); nothing logs it.
    void smsCodeSent(const QString &phone, const QString &scene, const QString &code);

private:
    explicit AccountEndpoints(DevService &dev);

    struct Secret {
        QByteArray salt;
        QByteArray hash;
        int iterations = 0;
    };
    struct Stored {
        Account account;
        Secret password;
        QSet<QByteArray> tokenDigests;
        QSet<QByteArray> reloginDigests;
        bool cancelled = false;
    };

    Stored &put(const QString &uid, const QString &phone, const QString &password, const QString &nickname,
                const QString &accountNumber);
    Stored *byPhone(const QString &phone);
    std::optional<DevService::Reply> handleLogin(const DevService::Request &request);
    std::optional<DevService::Reply> handleControl(const DevService::Request &request);
    // The code, invite, password-reset and phone-change endpoints (account_code_endpoints.cpp).
    std::optional<DevService::Reply> handleCodes(const DevService::Request &request);
    std::optional<DevService::Reply> smsControl(const DevService::Request &request);
    // The account cancellation and the real-name check (account_security_endpoints.cpp).
    std::optional<DevService::Reply> handleSecurity(const DevService::Request &request);
    std::optional<DevService::Reply> realNameControl(const DevService::Request &request);
    // A login of type "2": sign-in by SMS code, or a registration. Answers the refusal, or none with `stored`
    // set to the account that signs in.
    std::optional<DevService::Reply> codeLogin(const Json &params, Stored *&stored);
    Stored &registerAccount(const QString &phone, const QString &password);
    // A new user's profile record as the service starts it: who the user is, findable and addable every way.
    static Json newProfileRecord(const Account &account);
    void setPhone(Stored &stored, const QString &phone);
    QString newRelogin(Stored &stored);
    void save() const;
    bool load(const QString &file, QString *error);

    DevService &m_dev;
    QHash<QString, Stored> m_accounts;
    QStringList m_order; // uids in the order they were first added
    int m_nextToken = 0;
    LoginSwitch m_switch = LoginSwitch::normal;
    std::int64_t m_rejectStatus = kRefusedStatus;
    QString m_rejectMessage;
    QString m_dataFile;
    SmsCodes m_sms;
    RealNameVerdict m_realNameVerdict;
};
