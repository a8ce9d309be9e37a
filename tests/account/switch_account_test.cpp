// Switching between the accounts used on this computer, with two accounts signed in earlier through the
// devservice.
#include <gtest/gtest.h>

#include <QLabel>

#include "app/desktop/f_tab_bar.h"
#include "app/views/auth/login.h"
#include "app/views/auth/login_help.h"
#include "app/views/my/set/switch_account.h"
#include "l10n/s.h"
#include "tests/account/account_test_support.h"

namespace switch_account_test {

using namespace std::chrono_literals;

const QString kUidA = QStringLiteral("90001");
const QString kPhoneA = QStringLiteral("13990000001");
const QString kUidB = QStringLiteral("90002");
const QString kPhoneB = QStringLiteral("13990000002");
const QString kPassword = QStringLiteral("Switch-pw1");

// Fixture for the page tests. The base class supplies the service users, sign-in helpers and
// keychain; this class adds a two-account starting state and two readers, one for the rows on the
// page and one for the list in storage.
class SwitchAccountTest : public AccountPagesTestBase {
protected:
    // A signed in first, then B (after signing A out): B is current, both are listed.
    void twoAccountsSignedIn()
    {
        addServiceUser(kUidA, kPhoneA, kPassword, QStringLiteral("Alice Wonderland"));
        addServiceUser(kUidB, kPhoneB, kPassword, QStringLiteral("Bob"));
        ASSERT_TRUE(passwordSignIn(kPhoneA, kPassword));
        // Read while A is still current, because signing B in replaces the current user.
        tokenA = UserInfoVm::instance().currentUser().token.value_or(QString());
        run(ApiLogin::clearSignedInState());
        ASSERT_TRUE(passwordSignIn(kPhoneB, kPassword));
        tokenB = UserInfoVm::instance().currentUser().token.value_or(QString());
        ASSERT_TRUE(imConnected());
        // Pending secure writes must land first, since tests read the keychain directly
        // afterwards.
        run(SpUtil::flushSecureWrites());
    }

    SwitchAccount *openLoaded()
    {
        auto *page = new SwitchAccount;
        root()->pushPage(page, Navigator::Transition::none);
        // EXPECT rather than ASSERT, because ASSERT only works in functions returning void and
        // this one returns the page.
        EXPECT_TRUE(test_wait::until([&] { return page->loaded(); }, 10000));
        test_wait::drain(2);
        return page;
    }

    static QStringList uids(const SwitchAccount *page)
    {
        // One string per row, with "*" after the uid of a checked row; an unset check counts as
        // unchecked. With B current the result is 90001, 90002*, -1, where -1 is the add row.
        QStringList out;
        for (const AuthedInfo &row : page->rows())
            out << row.uid() + (row.check.value_or(false) ? QStringLiteral("*") : QString());
        return out;
    }

    QList<AuthedInfo> storedList()
    {
        // Missing text, broken JSON and anything but an array all give an empty list.
        QList<AuthedInfo> out;
        const auto list = json_util::parse(storedAccounts().value_or(QString()));
        if (!list || !list->is_array())
            return out;
        // An entry that fails to convert still adds a default item, so the size matches the stored
        // array.
        for (const Json &e : *list)
            out << AuthedInfo::fromJson(e).value_or(AuthedInfo());
        return out;
    }

    // Filled by twoAccountsSignedIn() and later searched for in places where a token must not
    // appear.
    QString tokenA;
    QString tokenB;
};

TEST_F(SwitchAccountTest, BothAccountsAreListedTheCurrentOneCheckedAndTappingItOnlyToasts)
{
    twoAccountsSignedIn();
    SwitchAccount *page = openLoaded();
    EXPECT_EQ(page->title(), S::current()->set_switch_account());
    EXPECT_EQ(uids(page), (QStringList{kUidA, kUidB + QStringLiteral("*"), QStringLiteral("-1")}));
    ASSERT_EQ(page->rowButtons().size(), 3);
    // Nickname cut at 8, the account number below it, never a token or credential.
    const auto labels = page->rowButtons().first()->findChildren<QLabel *>();
    QStringList texts;
    for (const QLabel *label : labels)
        texts << label->text();
    // The space counts towards the limit: "Alice Wo" is eight characters.
    EXPECT_TRUE(texts.contains(QStringLiteral("Alice Wo..."))) << texts.join(QLatin1Char('|')).toStdString();
    // (the account number the service's user record holds, which the sign-in answered)
    EXPECT_TRUE(texts.contains(QStringLiteral("账号: acc") + kUidA))
        << texts.join(QLatin1Char('|')).toStdString();
    // Goes over the add row as well as the two accounts.
    for (QAbstractButton *row : page->rowButtons()) {
        for (const QLabel *label : row->findChildren<QLabel *>()) {
            EXPECT_FALSE(label->text().contains(tokenA));
            EXPECT_FALSE(label->text().contains(tokenB));
        }
    }
    EXPECT_EQ(page->rowButtons().last()->accessibleName(), QStringLiteral("添加或注册新账号"));

    // Index 1 is B, the account already in use.
    click(page->rowButtons()[1]);
    EXPECT_EQ(toastOver(page), QStringLiteral("切换账号与当前登录账号一致，无需切换"));
    // Gives a switch started by mistake time to show before the checks that nothing changed.
    test_wait::drain(4);
    EXPECT_FALSE(page->switching());
    EXPECT_EQ(UserInfoVm::instance().currentUser().user_uid, kUidB);
    EXPECT_EQ(root()->topPage(), page);
}

TEST_F(SwitchAccountTest, AnEmptyMissingOrUnreadableListShowsOnlyTheAddRow)
{
    signIn(QStringLiteral("u1"));
    // An unset list means nothing is saved at all, which differs from saving empty text.
    struct Case {
        std::optional<QString> list;
        bool reported;
    };
    // Absent, empty and "[]" are ordinary states and stay silent. Broken JSON, an object instead
    // of an array and a numeric uid each add one diagnostics line.
    const Case cases[] = {
        {std::nullopt, false},
        {QString(), false},
        {QStringLiteral("[]"), false},
        {QStringLiteral("{not json"), true},
        {QStringLiteral("{\"user_uid\":\"7\"}"), true},
        {QStringLiteral("[{\"user_uid\":7}]"), true},
    };
    const QString event = QStringLiteral("switch_account.unreadable_list");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list.value_or(QStringLiteral("<missing>")).toStdString());
        // A new store per case keeps the previous list from showing through, above all where
        // nothing is saved.
        keychain = useKeychain(std::make_unique<InMemorySecureStore>());
        if (c.list)
            run(SpUtil::saveSwitchAccount(*c.list));
        // Reports add up across the cases, so only the difference is compared.
        const int reportsBefore = diagnosticsLines(event);
        SwitchAccount *page = openLoaded();
        EXPECT_EQ(uids(page), QStringList{QStringLiteral("-1")});
        EXPECT_EQ(diagnosticsLines(event), reportsBefore + (c.reported ? 1 : 0));
        root()->pop();
    }
}

TEST_F(SwitchAccountTest, SwitchingToTheOtherAccountRestoresItAtTheLaunchPage)
{
    twoAccountsSignedIn();
    SwitchAccount *page = openLoaded();
    // Two quick taps: the first switch only.
    click(page->rowButtons()[0]);
    // The second tap hits the add row, which would otherwise sign out and open Login.
    click(page->rowButtons()[2]);
    // Either page is accepted, as the launch page may already have given way to the tab bar.
    WAIT_TRUE(qobject_cast<LoginHelp *>(root()->topPage()) != nullptr ||
                  qobject_cast<FTabBar *>(root()->topPage()) != nullptr,
              10000);
    // The switch page must be gone from the stack, leaving nothing to go back to.
    EXPECT_EQ(root()->depth(), 1);
    WAIT_TRUE(qobject_cast<FTabBar *>(root()->topPage()) != nullptr, 10000);
    EXPECT_EQ(UserInfoVm::instance().currentUser().user_uid, kUidA);
    ASSERT_TRUE(imConnected());
    EXPECT_EQ(WebSocketManager::current()->loginInfo().loginUserId, sessionId(kUidA));
    // The launch page's re-login rewrote the list: A last and alone checked.
    WAIT_TRUE(storedList().size() == 2 && storedList().last().user_uid == kUidA, 10000);
    const QList<AuthedInfo> list = storedList();
    EXPECT_EQ(list.first().user_uid, kUidB);
    // The fallbacks are opposite on purpose: a missing check fails here and on the next line.
    EXPECT_FALSE(list.first().check.value_or(true));
    EXPECT_TRUE(list.last().check.value_or(false));
    run(SpUtil::flushSecureWrites());
    const auto kept = AuthedInfo::fromJsonText(keychain->value(QString::fromLatin1(SpUtil::kUserLoginInfo)));
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->user_uid, kUidA);
    const QByteArray plain = plainPreferences();
    // The restore may have issued a new token for A, so the kept one is searched for along with
    // the two earlier ones.
    for (const QString &token : {tokenA, tokenB, kept->token.value_or(QStringLiteral("-"))}) {
        EXPECT_FALSE(plain.contains(token.toUtf8())) << "no token in a plain file";
    }
    // A second restore set off by the double tap would make this 4.
    EXPECT_EQ(requestCount("io-user/api/system/loginAndUpdate"), 3) << "the two sign-ins and one restore";
}

TEST_F(SwitchAccountTest, TheAddRowSignsOutAndOpensLoginAlone)
{
    twoAccountsSignedIn();
    // Taken before the page opens, to compare the stored text exactly at the end.
    const QString listBefore = keychain->value(QString::fromLatin1(SpUtil::kSwitchAccount));
    SwitchAccount *page = openLoaded();
    click(page->rowButtons().last());
    WAIT_TRUE(qobject_cast<Login *>(root()->topPage()) != nullptr, 10000);
    EXPECT_EQ(root()->depth(), 1);
    // Sign-out has to reach the user in memory, the socket and the stored login, while the account
    // list stays as it was.
    EXPECT_FALSE(UserInfoVm::instance().currentUser().user_uid.has_value());
    EXPECT_FALSE(GlobalWebSocketVm::instance().isConnected());
    EXPECT_TRUE(keychain->value(QString::fromLatin1(SpUtil::kUserLoginInfo)).isEmpty());
    EXPECT_EQ(keychain->value(QString::fromLatin1(SpUtil::kSwitchAccount)), listBefore) << "only read";
}

} // namespace switch_account_test
