// The account and security page: what it shows of the current user, and where its rows lead.
#include <gtest/gtest.h>

#include <QPushButton>

#include "app/views/auth/reset_phone1.h"
#include "app/views/auth/reset_psw1.h"
#include "app/views/my/set/account_and_safe.h"
#include "app/views/my/set/cancel_account_view.h"
#include "app/views/my/set/set_privacy.h"
#include "app/views/my/set/setting.h"
#include "app/views/my/set/switch_account.h"
#include "app/views/my/set/widgets/settings_row.h"
#include "l10n/s.h"
#include "tests/account/account_test_support.h"
#include "app/generated/toolkit_locale.h"

namespace account_and_safe_test {

class AccountAndSafeTest : public AccountPagesTestBase {
protected:
    void setUser(std::optional<QString> accountNumber, std::optional<QString> phone)
    {
        AuthedInfo user;
        user.user_uid = QStringLiteral("50001");
        user.nickname = QStringLiteral("Ann");
        user.accountNumber = std::move(accountNumber);
        user.phone = std::move(phone);
        UserInfoVm::instance().updateUserInfo(user);
    }
};

TEST_F(AccountAndSafeTest, ShowsTheAccountNumberAndTheMaskedPhone)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Case {
        std::optional<QString> accountNumber;
        std::optional<QString> phone;
        QString account;
        QString shownPhone;
    };
    const Case cases[] = {
        {QStringLiteral("ann88"), QStringLiteral("13812345678"), QStringLiteral("ann88  "),
         QStringLiteral("138****5678")},
        // Only 11 characters are masked, whatever they are.
        {QStringLiteral("x"), QStringLiteral("1381234567"), QStringLiteral("x  "),
         QStringLiteral("1381234567")},
        {QStringLiteral("x"), QStringLiteral("138123456789"), QStringLiteral("x  "),
         QStringLiteral("138123456789")},
        {QStringLiteral("x"), QStringLiteral("abcdefghijk"), QStringLiteral("x  "),
         QStringLiteral("abc****hijk")},
        {std::nullopt, std::nullopt, QStringLiteral("  "), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.phone.value_or(QStringLiteral("<none>")).toStdString());
        setUser(c.accountNumber, c.phone);
        auto *page = open(new AccountAndSafe);
        EXPECT_EQ(page->title(), S::current()->set_account());
        EXPECT_EQ(page->accountRow()->text(), QStringLiteral("账号"));
        EXPECT_EQ(page->accountRow()->value(), c.account);
        EXPECT_FALSE(page->accountRow()->hasChevron());
        EXPECT_EQ(page->phoneRow()->text(), QStringLiteral("手机绑定"));
        EXPECT_EQ(page->phoneRow()->value(), c.shownPhone);
        EXPECT_TRUE(page->phoneRow()->hasChevron()) << "no phone still leaves the chevron";
        EXPECT_EQ(page->passwordRow()->value(), QStringLiteral("修改"));
        EXPECT_EQ(page->cancelRow()->text(), QStringLiteral("注销账号"));
        root()->pop();
        test_wait::drain(2);
    }
}

TEST_F(AccountAndSafeTest, RowsLeadToTheirPagesAndTheAccountRowNowhere)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    setUser(QStringLiteral("ann88"), QStringLiteral("13812345678"));
    auto *page = open(new AccountAndSafe);
    click(page->accountRow());
    test_wait::drain(4);
    EXPECT_EQ(root()->topPage(), page) << "the account row does nothing";

    struct Lead {
        SettingsRow *row;
        std::function<bool(QWidget *)> is;
    };
    const Lead leads[] = {
        {page->phoneRow(), [](QWidget *w) { return qobject_cast<ResetPhone1 *>(w) != nullptr; }},
        {page->passwordRow(), [](QWidget *w) { return qobject_cast<ResetPsw1 *>(w) != nullptr; }},
        {page->cancelRow(), [](QWidget *w) { return qobject_cast<CancelAccountView *>(w) != nullptr; }},
    };
    for (const Lead &lead : leads) {
        SCOPED_TRACE(lead.row->text().toStdString());
        click(lead.row);
        WAIT_TRUE(lead.is(root()->topPage()), 5000);
        root()->pop();
        WAIT_TRUE(root()->topPage() == page, 5000);
    }
}

TEST_F(AccountAndSafeTest, APhoneChangedElsewhereShowsAfterTheReload)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    addServiceUser(QStringLiteral("50002"), QStringLiteral("13900000002"), QStringLiteral("Pass-word2"),
                   QStringLiteral("Bo"));
    ASSERT_TRUE(passwordSignIn(QStringLiteral("13900000002"), QStringLiteral("Pass-word2")));
    auto *page = open(new AccountAndSafe);
    EXPECT_EQ(page->phoneRow()->value(), QStringLiteral("139****0002"));
    // Another device changed the number.
    Json record = *dev().userRecord(QStringLiteral("50002"));
    record["phone"] = "13700000077";
    ContactEndpoints::of(dev()).addUser(record);
    const BaseResponse reloaded = run(UserInfoVm::instance().getUserInfo());
    ASSERT_TRUE(reloaded.isSuccess());
    EXPECT_EQ(page->phoneRow()->value(), QStringLiteral("137****0077"));
    EXPECT_EQ(page->accountRow()->value(), QStringLiteral("acc50002  "));
}

TEST_F(AccountAndSafeTest, TheSettingsPageOffersTheThreeAccountEntries)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    setUser(QStringLiteral("ann88"), QStringLiteral("13812345678"));
    auto *settings = open(new Setting);
    EXPECT_EQ(settings->chatBackgroundRow()->text(), S::current()->set_chat_background());
    struct Entry {
        QAbstractButton *row;
        QString text;
        std::function<bool(QWidget *)> is;
    };
    const Entry entries[] = {
        {settings->accountRow(), S::current()->set_account(),
         [](QWidget *w) { return qobject_cast<AccountAndSafe *>(w) != nullptr; }},
        {settings->privacyRow(), S::current()->set_privacy(),
         [](QWidget *w) { return qobject_cast<SetPrivacy *>(w) != nullptr; }},
        {settings->switchAccountRow(), S::current()->set_switch_account(),
         [](QWidget *w) { return qobject_cast<SwitchAccount *>(w) != nullptr; }},
    };
    for (const Entry &entry : entries) {
        SCOPED_TRACE(entry.text.toStdString());
        ASSERT_NE(entry.row, nullptr);
        EXPECT_EQ(entry.row->text(), entry.text);
        click(entry.row);
        WAIT_TRUE(entry.is(root()->topPage()), 5000);
        root()->pop();
        WAIT_TRUE(root()->topPage() == settings, 5000);
    }
}

} // namespace account_and_safe_test
