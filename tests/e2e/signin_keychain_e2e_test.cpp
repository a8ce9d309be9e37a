#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

#include "app/im/im_client_platform.h"
#include "app/im/protocol.h"
#include "devservice/account_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/im_service.h"
#include "tests/e2e/signin_driver/signin_session.h"
#include "tests/support/wait_until.h"

namespace signin_keychain_e2e_test {

// The whole program signing in as a person would: the real host with the real app, a robot user at its
// widgets, the stand-in service in this process and a real Secret Service (or none) in a private D-Bus
// session, with a home folder of its own per test.

namespace {

const QString kLoginPath = QStringLiteral("io-user/api/system/loginAndUpdate");
const QString kUid = QStringLiteral("90017");
const QString kPhone = QStringLiteral("13800138017");
// Ends in spaces: the password goes out as typed.
const QString kPassword = QStringLiteral("Orchid-7 pass  ");
const QString kNickname = QStringLiteral("测试用户");

const QString kPhoneHint = QStringLiteral("请输入手机号");
const QString kPasswordHint = QStringLiteral("请输入密码");
const QString kLoginButton = QStringLiteral("登录");
const QString kConsentConfirm = QStringLiteral("已阅读并同意");
const QString kKeychainSnack = QStringLiteral("无法访问系统钥匙串，本次登录不会被记住，下次启动需要重新登录");

// The keys of a password login request, in order.
const QStringList kPasswordLoginKeys = {QStringLiteral("loginName"),  QStringLiteral("clientVersion"),
                                        QStringLiteral("loginPsw"),   QStringLiteral("deviceInfo"),
                                        QStringLiteral("osType"),     QStringLiteral("deviceType"),
                                        QStringLiteral("deviceID"),   QStringLiteral("loginType"),
                                        QStringLiteral("deviceCode"), QStringLiteral("invitCode")};

// The home page comes this long after a successful login reply, the login page this long after a refused
// silent re-login; allow for the reply reaching the client a little after the service sent it.
constexpr double kNavigationDelayFloorMs = 900;

// The system's monotonic clock in ms, as the robot reports its times.
double monotonicMs()
{
    QElapsedTimer timer;
    timer.start();
    return double(timer.msecsSinceReference());
}

bool hasPage(const QJsonObject &state, const QString &page)
{
    return SigninSession::pageClasses(state).contains(page);
}

bool homeShown(const QJsonObject &state)
{
    return hasPage(state, QStringLiteral("FTabBar"));
}

// The password login page and nothing of the launch page or the home page.
bool loginAlone(const QJsonObject &state)
{
    return hasPage(state, QStringLiteral("Login")) && !homeShown(state) &&
           !hasPage(state, QStringLiteral("LoginHelp"));
}

QString describe(const QJsonObject &state)
{
    return QStringLiteral("pages: %1; classes: %2; texts: %3")
        .arg(SigninSession::pageClasses(state).join(QLatin1Char(',')),
             SigninSession::classes(state).join(QLatin1Char(',')),
             SigninSession::texts(state).join(QLatin1Char('|')));
}

// The monotonic time at which a watched class was first shown (after `after`), -1 when it was not.
double shownAt(const QJsonArray &events, const QString &className, double after = 0)
{
    for (const QJsonValue &value : events) {
        const QJsonObject note = value.toObject();
        if (note.value(QStringLiteral("event")).toString() == QLatin1String("show") &&
            note.value(QStringLiteral("class")).toString() == className &&
            note.value(QStringLiteral("t")).toDouble() >= after)
            return note.value(QStringLiteral("t")).toDouble();
    }
    return -1;
}

// Every regular file below `folder` that holds one of the secrets as it is (UTF-8 or UTF-16).
QStringList filesHolding(const QString &folder, const QStringList &secrets)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isFile() || it.fileInfo().isSymLink())
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        for (const QString &secret : secrets) {
            if (secret.isEmpty())
                continue;
            const QByteArray utf16(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2);
            if (content.contains(secret.toUtf8()) || content.contains(utf16)) {
                out << QDir(folder).relativeFilePath(path) + QStringLiteral(" holds ") + secret;
                break;
            }
        }
    }
    return out;
}

// What one successful login reply handed out.
struct Authed {
    QString token;
    QString userPsw;
    double sentAt = 0;
};

class SigninKeychainE2e : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto missing = SigninSession::missingTools())
            GTEST_SKIP() << "no private session with a Secret Service here: " << missing->toStdString();
        ASSERT_TRUE(root.isValid());
        home = root.filePath(QStringLiteral("home"));
        runtime = root.filePath(QStringLiteral("run"));
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QDir().mkpath(runtime));
        ASSERT_NE(service.start(), 0);
        AccountEndpoints::of(service).addUser(kUid, kPhone, kPassword, kNickname);
        // The account endpoint answers; every reply it gives is noted (its data is the only place the
        // handed-out token and re-login credential can be read from).
        service.setHandler(kLoginPath, [this](const DevService::Request &request) {
            std::optional<DevService::Reply> reply = AccountEndpoints::of(service).handle(request);
            if (!reply)
                return reply;
            noteReply(*reply);
            reply->hold = loginMode != LoginMode::answer;
            if (loginMode == LoginMode::abort) {
                // The connection drops without a reply: the service goes away and comes back on the same
                // port (also for a retry of the request).
                QTimer::singleShot(0, &service, [this] {
                    const quint16 port = service.port();
                    service.stop();
                    restarted = service.start(port) == port;
                    ++aborted;
                });
            }
            return reply;
        });
        // When each answer to a login left the service (held ones excepted: they leave on release).
        QObject::connect(&service, &DevService::requestReceived, &service, [this](const QString &path) {
            if (path == kLoginPath)
                loginAnsweredAt.append(monotonicMs());
        });
    }

    SigninSession::Options options(SigninSession::Keychain keychain) const
    {
        SigninSession::Options o;
        o.home = home;
        o.runtimeDir = runtime;
        o.apiBaseUrl = service.baseUrl();
        o.imEndpoint = service.imEndpoint();
        o.keychain = keychain;
        o.watched = {QStringLiteral("FTabBar"), QStringLiteral("Login"), QStringLiteral("LoginHelp"),
                     QStringLiteral("AgreementDialog")};
        return o;
    }

    std::unique_ptr<SigninSession> startProgram(SigninSession::Keychain keychain)
    {
        auto session = std::make_unique<SigninSession>(options(keychain));
        EXPECT_TRUE(session->startDriver()) << session->lastError().toStdString();
        return session;
    }

    void noteReply(const DevService::Reply &reply)
    {
        const std::optional<Json> body = json_util::parse(reply.body);
        if (!body || !body->is_object() || !body->contains("data") || !(*body)["data"].is_string())
            return;
        const std::optional<Json> data =
            json_util::parse(service.decrypt(QString::fromStdString((*body)["data"].get<std::string>())));
        if (!data || !data->is_object() || !data->contains("authed_info") ||
            !(*data)["authed_info"].is_string())
            return;
        const std::optional<Json> authed =
            json_util::parse(QString::fromStdString((*data)["authed_info"].get<std::string>()));
        if (!authed || !authed->is_object())
            return;
        Authed a;
        a.token = QString::fromStdString(authed->value("token", std::string()));
        a.userPsw = QString::fromStdString(authed->value("userPsw", std::string()));
        a.sentAt = monotonicMs();
        authed_.append(a);
    }

    QList<DevService::Request> loginRequests() const { return service.requestsFor(kLoginPath); }

    // The login frames the IM service received, as their decoded identities.
    QList<QJsonObject> imLogins()
    {
        QList<QJsonObject> out;
        for (const auto &frame : service.im().framesOfType(Protocol::kLogin)) {
            const QString content =
                frame.frame && frame.frame->dataContent ? *frame.frame->dataContent : QString();
            out << QJsonDocument::fromJson(content.toUtf8()).object();
        }
        return out;
    }

    bool waitForImLogin(qsizetype count, int boundMs = 60000)
    {
        return test_wait::until([&] { return imLogins().size() >= count; }, boundMs);
    }

    static void expectImIdentity(const QJsonObject &login, const QString &token)
    {
        EXPECT_EQ(login.keys().size(), 3);
        EXPECT_EQ(login.value(QStringLiteral("loginUserId")).toString().toStdString(),
                  ImClientPlatform::desktop.sessionIdFor(kUid).toStdString());
        EXPECT_EQ(login.value(QStringLiteral("loginToken")).toString().toStdString(), token.toStdString());
        EXPECT_TRUE(login.value(QStringLiteral("firstLoginTime")).isDouble());
        EXPECT_EQ(login.value(QStringLiteral("firstLoginTime")).toDouble(), 0);
    }

    // What the robot does to a widget, tried until the widget is where a person could reach it: pages and
    // dialogs slide in.
    static QJsonObject whenReachable(const std::function<QJsonObject()> &act)
    {
        QJsonObject answer;
        test_wait::until(
            [&] {
                answer = act();
                return answer.value(QStringLiteral("ok")).toBool();
            },
            10000);
        return answer;
    }

    static std::string compact(const QJsonObject &answer)
    {
        return QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
    }

    // Types the demo account into the login page, submits without consent and agrees in the dialog.
    void signInThroughLoginPage(SigninSession &session)
    {
        const QJsonObject login = session.waitForState(loginAlone);
        ASSERT_TRUE(loginAlone(login)) << describe(login).toStdString() << session.lastError().toStdString();
        const QJsonObject phone = whenReachable([&] { return session.type(kPhoneHint, kPhone); });
        ASSERT_TRUE(phone.value(QStringLiteral("ok")).toBool())
            << compact(phone) << session.lastError().toStdString();
        ASSERT_EQ(phone.value(QStringLiteral("text")).toString().toStdString(), kPhone.toStdString());
        const QJsonObject password = whenReachable([&] { return session.type(kPasswordHint, kPassword); });
        ASSERT_TRUE(password.value(QStringLiteral("ok")).toBool()) << compact(password);
        const QJsonObject submitted = whenReachable([&] { return session.click(kLoginButton); });
        ASSERT_TRUE(submitted.value(QStringLiteral("ok")).toBool()) << compact(submitted);
        const QJsonObject dialog = session.waitForState([](const QJsonObject &s) {
            return SigninSession::classes(s).contains(QStringLiteral("AgreementDialog"));
        });
        ASSERT_TRUE(SigninSession::classes(dialog).contains(QStringLiteral("AgreementDialog")))
            << describe(dialog).toStdString();
        // Nothing goes out before the consent.
        EXPECT_TRUE(loginRequests().isEmpty());
        const QJsonObject agreed = whenReachable([&] { return session.click(kConsentConfirm); });
        ASSERT_TRUE(agreed.value(QStringLiteral("ok")).toBool()) << compact(agreed);
    }

    // A first start that signs in with the keychain and quits; answers what the login handed out.
    Authed signInOnce()
    {
        auto session = startProgram(SigninSession::Keychain::secretService);
        signInThroughLoginPage(*session);
        const QJsonObject shown = session->waitForState(homeShown);
        EXPECT_TRUE(homeShown(shown)) << describe(shown).toStdString();
        EXPECT_TRUE(waitForImLogin(1));
        EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
        EXPECT_EQ(authed_.size(), 1);
        return authed_.value(0);
    }

    QTemporaryDir root;
    QString home;
    QString runtime;
    DevService service;
    enum class LoginMode { answer, hold, abort };
    LoginMode loginMode = LoginMode::answer;
    bool restarted = false;
    int aborted = 0;
    QList<Authed> authed_;
    QList<double> loginAnsweredAt;
};

TEST_F(SigninKeychainE2e, RobotSeesTheLaunchOrLoginPageAndTheProgramQuitsCleanly)
{
    auto session = startProgram(SigninSession::Keychain::secretService);
    const QJsonObject state =
        session->waitForState([](const QJsonObject &s) { return !SigninSession::pageClasses(s).isEmpty(); });
    const QStringList pages = SigninSession::pageClasses(state);
    ASSERT_FALSE(pages.isEmpty()) << session->lastError().toStdString();
    EXPECT_TRUE(pages.first() == QLatin1String("LoginHelp") || pages.first() == QLatin1String("Login"))
        << describe(state).toStdString();
    // The launch page is art alone; the login page that follows it has words.
    const QJsonObject login = session->waitForState([](const QJsonObject &s) {
        return hasPage(s, QStringLiteral("Login")) && !SigninSession::texts(s).isEmpty();
    });
    EXPECT_TRUE(SigninSession::texts(login).contains(kLoginButton)) << describe(login).toStdString();
    EXPECT_FALSE(session->click(QStringLiteral("no such button")).value(QStringLiteral("ok")).toBool());
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString()
                                 << session->programOutput().toStdString();
}

TEST_F(SigninKeychainE2e, KeyringKeepsWhatTheAppsKeychainStoreWroteForTheNextSessionOnly)
{
    const QString value = QStringLiteral("kept-%1").arg(QUuid::createUuid().toString(QUuid::Id128));
    const auto withKeyring = options(SigninSession::Keychain::secretService);
    EXPECT_EQ(SigninSession::runProbe(withKeyring, {QStringLiteral("write"), QStringLiteral("telvi-probe"),
                                                    QStringLiteral("entry"), value})
                  .toStdString(),
              "written");
    // A new private session, a new daemon, the same keyring file in the same home.
    EXPECT_EQ(SigninSession::runProbe(withKeyring, {QStringLiteral("read"), QStringLiteral("telvi-probe"),
                                                    QStringLiteral("entry")})
                  .toStdString(),
              ("found " + value).toStdString());
    EXPECT_EQ(filesHolding(home, {value}).join(QLatin1Char('\n')).toStdString(), "");

    const auto withoutKeyring = options(SigninSession::Keychain::none);
    EXPECT_EQ(SigninSession::runProbe(withoutKeyring, {QStringLiteral("read"), QStringLiteral("telvi-probe"),
                                                       QStringLiteral("entry")})
                  .toStdString(),
              "unavailable");
    EXPECT_EQ(SigninSession::runProbe(withoutKeyring, {QStringLiteral("write"), QStringLiteral("telvi-probe"),
                                                       QStringLiteral("other"), value})
                  .toStdString(),
              "not-written");
}

TEST_F(SigninKeychainE2e, FirstStartSignsInThroughTheConsentDialogAndKeepsNoSecretInAFile)
{
    auto session = startProgram(SigninSession::Keychain::secretService);
    signInThroughLoginPage(*session);

    const QJsonObject shown = session->waitForState(homeShown);
    ASSERT_TRUE(homeShown(shown)) << describe(shown).toStdString() << session->lastError().toStdString();
    ASSERT_EQ(authed_.size(), 1);
    const Authed authed = authed_.first();
    EXPECT_FALSE(authed.token.isEmpty());
    EXPECT_FALSE(authed.userPsw.isEmpty());
    EXPECT_GE(shownAt(session->events(), QStringLiteral("FTabBar")) - authed.sentAt, kNavigationDelayFloorMs);

    // Exactly one login, with exactly the keys of a password login.
    const QList<DevService::Request> logins = loginRequests();
    ASSERT_EQ(logins.size(), 1);
    ASSERT_TRUE(logins.first().newData.has_value());
    const Json &sent = *logins.first().newData;
    QStringList keys;
    for (const auto &item : sent.items())
        keys << QString::fromStdString(item.key());
    EXPECT_EQ(keys.join(QLatin1Char(',')).toStdString(),
              kPasswordLoginKeys.join(QLatin1Char(',')).toStdString());
    EXPECT_EQ(sent.value("loginType", ""), "1");
    EXPECT_EQ(QString::fromStdString(sent.value("loginName", "")), kPhone);
    EXPECT_EQ(QString::fromStdString(sent.value("loginPsw", "")), kPassword);
    EXPECT_TRUE(sent["invitCode"].is_null());
    EXPECT_TRUE(sent["deviceInfo"].is_null());
    EXPECT_TRUE(sent["deviceID"].is_null());

    ASSERT_TRUE(waitForImLogin(1));
    expectImIdentity(imLogins().first(), authed.token);
    EXPECT_TRUE(test_wait::until([&] { return !service.im().openConnections().isEmpty(); }));

    ASSERT_TRUE(session->quit()) << session->lastError().toStdString();
    EXPECT_EQ(
        filesHolding(home, {authed.token, kPassword, authed.userPsw}).join(QLatin1Char('\n')).toStdString(),
        "");
}

TEST_F(SigninKeychainE2e, SecondStartShowsHomeBeforeAnyReplyAndRenewsTheLoginInTheBackground)
{
    const Authed first = signInOnce();
    ASSERT_FALSE(HasFailure());
    const qsizetype imBefore = imLogins().size();

    loginMode = LoginMode::hold;
    auto session = startProgram(SigninSession::Keychain::secretService);
    const QJsonObject shown = session->waitForState(homeShown);
    ASSERT_TRUE(homeShown(shown)) << describe(shown).toStdString() << session->lastError().toStdString();
    // The re-login went out and is still unanswered.
    ASSERT_TRUE(test_wait::until([&] { return loginRequests().size() == 2; }));
    EXPECT_EQ(service.heldCount(), 1);
    const QList<DevService::Request> logins = loginRequests();
    ASSERT_TRUE(logins.last().newData.has_value());
    const Json relogin = *logins.last().newData;
    EXPECT_EQ(relogin.value("loginType", ""), "3");
    EXPECT_EQ(QString::fromStdString(relogin.value("loginName", "")), kPhone);
    EXPECT_EQ(QString::fromStdString(relogin.value("loginPsw", "")), first.userPsw);
    EXPECT_EQ(imLogins().size(), imBefore);

    service.releaseHeld();
    ASSERT_EQ(authed_.size(), 2);
    const QString renewed = authed_.last().token;
    EXPECT_NE(renewed, first.token);
    ASSERT_TRUE(waitForImLogin(imBefore + 1));
    expectImIdentity(imLogins().last(), renewed);
    EXPECT_TRUE(homeShown(session->state()));
    EXPECT_EQ(loginRequests().size(), 2);
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
}

TEST_F(SigninKeychainE2e, RefusedReloginAfterAPasswordChangeEndsOnLoginAloneAboutASecondLater)
{
    signInOnce();
    ASSERT_FALSE(HasFailure());
    // The password was changed elsewhere, so the stored re-login credential is refused as the service refuses
    // a renewed one.
    service.queueReply(kLoginPath,
                       service.envelopeReply(10001, std::nullopt, QStringLiteral("密码已修改，请重新登录")));
    auto session = startProgram(SigninSession::Keychain::secretService);
    ASSERT_TRUE(test_wait::until([&] { return loginAnsweredAt.size() == 2; }, 120000));
    const double refusedAt = loginAnsweredAt.last();

    const QJsonObject login = session->waitForState(loginAlone);
    ASSERT_TRUE(loginAlone(login)) << describe(login).toStdString();
    const QJsonArray events = session->events();
    const double homeAt = shownAt(events, QStringLiteral("FTabBar"));
    const double loginAt = shownAt(events, QStringLiteral("Login"), homeAt);
    ASSERT_GT(homeAt, 0);
    // The reply was sent before refusedAt was taken; the login page may not come before the delay.
    EXPECT_GE(loginAt - refusedAt, kNavigationDelayFloorMs) << loginAt << " " << refusedAt;
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();

    // The stored login is gone: the next start asks for a login and sends nothing.
    auto next = startProgram(SigninSession::Keychain::secretService);
    const QJsonObject again = next->waitForState(loginAlone);
    EXPECT_TRUE(loginAlone(again)) << describe(again).toStdString();
    EXPECT_EQ(loginRequests().size(), 2);
    EXPECT_TRUE(next->quit());
}

TEST_F(SigninKeychainE2e, ReloginWithoutAnyReplyKeepsHomeAndConnectsImWithTheStoredToken)
{
    const Authed first = signInOnce();
    ASSERT_FALSE(HasFailure());
    const qsizetype imBefore = imLogins().size();

    loginMode = LoginMode::abort;
    auto session = startProgram(SigninSession::Keychain::secretService);
    ASSERT_TRUE(waitForImLogin(imBefore + 1, 120000));
    EXPECT_GE(aborted, 1);
    EXPECT_TRUE(restarted);
    expectImIdentity(imLogins().last(), first.token);
    for (const auto &request : loginRequests().mid(1))
        EXPECT_EQ(request.newData.value_or(Json::object()).value("loginType", ""), "3");
    const QJsonObject state = session->state();
    EXPECT_TRUE(homeShown(state)) << describe(state).toStdString();
    const QJsonArray events = session->events();
    EXPECT_GT(shownAt(events, QStringLiteral("FTabBar")), 0);
    EXPECT_LT(shownAt(events, QStringLiteral("Login")), 0);
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
}

// A request of the restored home page (the messages tab asks for its announcement and conversations) is
// answered "signed out" while the re-login is held. Kept off: about one run in three still waits out its
// bound for a state (to be found); the same case runs without the robot in the sign-in flow tests.
TEST_F(SigninKeychainE2e, DISABLED_HeldReloginSuccessReleasedAfterAForcedLogoutChangesNothing)
{
    const qsizetype beforeFirst = service.requests().size();
    signInOnce();
    ASSERT_FALSE(HasFailure());
    // What the client asks of the service only once signed in; answered "signed out" next time. What it
    // asks before (at start-up) stays answered as before, so the stored login is still there to restore.
    QSet<QString> startupPaths, signedInPaths;
    bool afterLogin = false;
    for (const auto &request : service.requests().mid(beforeFirst)) {
        if (request.path == kLoginPath)
            afterLogin = true;
        else if (afterLogin)
            signedInPaths.insert(request.path);
        else
            startupPaths.insert(request.path);
    }
    signedInPaths -= startupPaths;
    ASSERT_FALSE(signedInPaths.isEmpty());
    for (const QString &path : signedInPaths)
        service.setReply(path, service.envelopeReply(40003, std::nullopt, QStringLiteral("登录已过期")));
    const qsizetype imBefore = imLogins().size();

    loginMode = LoginMode::hold;
    auto session = startProgram(SigninSession::Keychain::secretService);
    ASSERT_TRUE(test_wait::until([&] { return service.heldCount() == 1; }, 120000));
    const QJsonObject loggedOut = session->waitForState(loginAlone);
    ASSERT_TRUE(loginAlone(loggedOut)) << describe(loggedOut).toStdString();

    // The renewed login arrives after all, and is a success.
    service.releaseHeld();
    ASSERT_EQ(authed_.size(), 2);
    // What the robot noted, asked while the program still runs.
    const QJsonArray events = session->events();
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
    EXPECT_EQ(imLogins().size(), imBefore);
    const double loggedOutAt = shownAt(events, QStringLiteral("Login"));
    ASSERT_GT(loggedOutAt, 0);
    EXPECT_LT(shownAt(events, QStringLiteral("FTabBar"), loggedOutAt), 0);

    // Nothing of it was stored: the next start asks for a login.
    for (const QString &path : signedInPaths)
        service.setReply(path, service.envelopeReply(10000, Json(nullptr)));
    loginMode = LoginMode::answer;
    const qsizetype loginsBefore = loginRequests().size();
    auto next = startProgram(SigninSession::Keychain::secretService);
    const QJsonObject again = next->waitForState(loginAlone);
    EXPECT_TRUE(loginAlone(again)) << describe(again).toStdString();
    EXPECT_EQ(loginRequests().size(), loginsBefore);
    EXPECT_TRUE(next->quit());
}

TEST_F(SigninKeychainE2e, WithoutAKeychainSignInWorksForThisRunAndSaysOnceThatItIsNotKept)
{
    auto session = startProgram(SigninSession::Keychain::none);
    signInThroughLoginPage(*session);
    const QJsonObject shown = session->waitForState([](const QJsonObject &s) {
        return homeShown(s) && SigninSession::texts(s).contains(kKeychainSnack);
    });
    ASSERT_TRUE(homeShown(shown)) << describe(shown).toStdString() << session->lastError().toStdString();
    EXPECT_EQ(SigninSession::texts(shown).count(kKeychainSnack), 1) << describe(shown).toStdString();
    ASSERT_EQ(authed_.size(), 1);
    ASSERT_TRUE(waitForImLogin(1));
    expectImIdentity(imLogins().first(), authed_.first().token);
    EXPECT_TRUE(session->quit()) << session->lastError().toStdString();
    EXPECT_EQ(filesHolding(home, {authed_.first().token, kPassword, authed_.first().userPsw})
                  .join(QLatin1Char('\n'))
                  .toStdString(),
              "");

    auto next = startProgram(SigninSession::Keychain::none);
    const QJsonObject again = next->waitForState(loginAlone);
    EXPECT_TRUE(loginAlone(again)) << describe(again).toStdString();
    EXPECT_EQ(loginRequests().size(), 1);
    EXPECT_TRUE(next->quit());
}

} // namespace

} // namespace signin_keychain_e2e_test
