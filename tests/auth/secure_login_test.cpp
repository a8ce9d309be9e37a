// Keeping the login in the keychain: the answer of a secure save, and a sign-in the keychain cannot keep.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <chrono>

#include "app/generated/toolkit_locale.h"
#include "l10n/s.h"
#include "tests/auth/api_login_test_support.h"

namespace secure_login_test {

using namespace std::chrono_literals;
using auth_test::loginData;
using auth_test::userRecord;

namespace {

// Files below `root` whose bytes contain any of `needles`.
QStringList filesContaining(const QString &root, const QStringList &needles)
{
    QStringList hits;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        for (const QString &needle : needles) {
            if (bytes.contains(needle.toUtf8()))
                hits << path;
        }
    }
    return hits;
}

const QString kNotKept = QStringLiteral("无法访问系统钥匙串，本次登录不会被记住，下次启动需要重新登录");

// A keychain whose writes answer only once the test lets them go, and then from the event loop (as a real
// keychain's reply arrives).
class HeldWriteKeychain : public InMemorySecureStore {
public:
    QCoro::Task<bool> write(QString key, QString value) override
    {
        SharedOutcome<void> gate = m_gate;
        co_await gate;
        const bool kept = co_await InMemorySecureStore::write(std::move(key), std::move(value));
        co_return kept;
    }
    void letGo() { m_gate.complete(); }

private:
    SharedOutcome<void> m_gate;
};

} // namespace

class SecureLogin : public AuthTestBase {};

TEST_F(SecureLogin, SecureSavesAnswerWhetherTheKeychainKeptTheValue)
{
    for (const bool available : {true, false}) {
        SCOPED_TRACE(available ? "keychain reachable" : "keychain unreachable");
        auto *keychain = useKeychain(std::make_unique<InMemorySecureStore>());
        keychain->setAvailable(available);
        EXPECT_EQ(run(SpUtil::saveUserLoginInfo(QStringLiteral(R"({"user_uid":"a","nickname":"n"})"))),
                  available);
        EXPECT_EQ(run(SpUtil::saveSwitchAccount(QStringLiteral("[]"))), available);
        EXPECT_EQ(keychain->contains(QString::fromLatin1(SpUtil::kUserLoginInfo)), available);
        // Either way this run reads what it wrote.
        ASSERT_TRUE(storedLogin().has_value());
        EXPECT_EQ(storedAccounts(), QStringLiteral("[]"));
    }
}

TEST_F(SecureLogin, WithoutAKeychainTheSignInWorksTheUserIsToldOnceAndNothingLandsInAFile)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    auto *keychain = useKeychain(std::make_unique<InMemorySecureStore>());
    keychain->setAvailable(false);

    Json user = userRecord(QStringLiteral("u1"), QStringLiteral("tok-NOFILE-1"));
    user["userPsw"] = "psw-NOFILE-1";
    replyLogin(loginData(user));
    login(auth_test::passwordLogin(QStringLiteral("13800000001"), QStringLiteral("pw-NOFILE")));
    run(SpUtil::flushSecureWrites());

    // The session of this run works.
    EXPECT_EQ(UserInfoVm::instance().currentUser().token, QStringLiteral("tok-NOFILE-1"));
    ASSERT_TRUE(imIdentity().has_value());
    EXPECT_EQ(imIdentity()->loginToken, QStringLiteral("tok-NOFILE-1"));
    ASSERT_TRUE(storedLogin().has_value());

    EXPECT_EQ(SnackBar::currentText(), kNotKept);
    advance(SpUtil::kLoginNotKeptSnackDuration - 1ms);
    EXPECT_EQ(SnackBar::currentText(), kNotKept);
    advance(1ms);
    EXPECT_TRUE(SnackBar::currentText().isEmpty()) << "gone after 6 s";

    // A second sign-in in the same run is not announced again.
    replyLogin(loginData(userRecord(QStringLiteral("u2"), QStringLiteral("tok-NOFILE-2"))));
    login(auth_test::passwordLogin());
    run(SpUtil::flushSecureWrites());
    EXPECT_TRUE(SnackBar::currentText().isEmpty());
    EXPECT_EQ(UserInfoVm::instance().currentUser().token, QStringLiteral("tok-NOFILE-2"));

    SpUtil::store().sync();
    const QStringList secrets = {QStringLiteral("tok-NOFILE"), QStringLiteral("psw-NOFILE"),
                                 QStringLiteral("pw-NOFILE")};
    for (const QString &root : {QDir::homePath(), QDir::tempPath(), dirPath(QString())})
        EXPECT_EQ(filesContaining(root, secrets), QStringList()) << root.toStdString();
    EXPECT_FALSE(keychain->contains(QString::fromLatin1(SpUtil::kUserLoginInfo)));

    // The next start (a fresh store over the same unreachable keychain) finds no login.
    auto next = std::make_unique<InMemorySecureStore>();
    next->setAvailable(false);
    SpUtil::resetForTest(SpUtil::settingsFilePath(), std::move(next));
    EXPECT_FALSE(storedLogin().has_value());
}

TEST_F(SecureLogin, AKeptLoginShowsNoNotice)
{
    replyLogin(loginData(userRecord(QStringLiteral("u1"), QStringLiteral("tok-1"))));
    login(auth_test::passwordLogin());
    run(SpUtil::flushSecureWrites());
    EXPECT_TRUE(SnackBar::currentText().isEmpty());
    ASSERT_TRUE(storedLogin().has_value());
}

TEST_F(SecureLogin, TheEndOfTheProgramWaitsForTheKeychainWithinItsBound)
{
    EXPECT_TRUE(SpUtil::finishSecureWrites(0ms)) << "nothing pending: nothing to wait for";
    const QString login = QStringLiteral(R"({"user_uid":"u1","nickname":"n","token":"tok-QUIT"})");
    const QString key = QString::fromLatin1(SpUtil::kUserLoginInfo);

    // A keychain that does not answer: the wait ends at its bound and the value is still this run's.
    auto *keychain = useKeychain(std::make_unique<HeldWriteKeychain>());
    auto saved = std::make_shared<foundations_test::TaskOutcome<bool>>();
    auto saving = foundations_test::captureTask(SpUtil::saveUserLoginInfo(login), saved);
    ASSERT_TRUE(SpUtil::hasPendingSecureWrites());
    EXPECT_FALSE(SpUtil::finishSecureWrites(1ms));
    EXPECT_TRUE(SpUtil::hasPendingSecureWrites());
    EXPECT_FALSE(saved->done);
    EXPECT_FALSE(keychain->contains(key));
    ASSERT_TRUE(storedLogin().has_value());
    EXPECT_EQ(storedLogin()->token, QStringLiteral("tok-QUIT"));

    // Its answer comes from the event loop, which the wait runs: the value reaches the keychain and the
    // saver learns that it was kept.
    keychain->letGo();
    EXPECT_TRUE(SpUtil::finishSecureWrites(SpUtil::kSecureWritesAtQuitBound));
    EXPECT_FALSE(SpUtil::hasPendingSecureWrites());
    EXPECT_EQ(keychain->value(key), login);
    ASSERT_TRUE(saved->done);
    EXPECT_EQ(saved->value, true);
}

TEST_F(SecureLogin, TheNoticeIsCataloguedInEachLanguage)
{
    struct Case {
        ToolkitLocale locale;
        QString text;
    };
    const Case cases[] = {
        {{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}, kNotKept},
        {{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")},
         QStringLiteral("無法存取系統鑰匙圈，本次登入不會被記住，下次啟動需要重新登入")},
        {{QStringLiteral("en"), std::nullopt, std::nullopt},
         QStringLiteral(
             "The system keychain cannot be reached, so this sign-in will not be remembered. You will need "
             "to sign in again next time.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.locale.toString().toStdString());
        S::load(c.locale);
        // A fresh run: the notice has not been shown yet.
        useKeychain(std::make_unique<InMemorySecureStore>());
        SpUtil::noticeLoginNotKept();
        EXPECT_EQ(SnackBar::currentText(), c.text);
        advance(SpUtil::kLoginNotKeptSnackDuration);
        EXPECT_TRUE(SnackBar::currentText().isEmpty());
    }
}

} // namespace secure_login_test
