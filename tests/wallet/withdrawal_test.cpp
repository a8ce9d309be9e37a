// The withdrawal page: the exact fee arithmetic, the checks in their order, the loads of income,
// configuration and accounts, and the payment gate before every change.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/api/api_app_config.h"
#include "app/desktop/desktop_workspace.h"
#include "app/utils/snack_bar.h"
#include "app/views/live/entity/wallet_balance_entity.h"
#include "app/views/my/withdrawal_card_dialog.h"
#include "app/views/my/withdrawal_page.h"
#include "devservice/wallet_endpoints.h"
#include "l10n/s.h"
#include "tests/chat/qstring_printer.h"
#include "tests/wallet/red_wallet_fixture.h"
#include "tests/wallet/secret_trace.h"

namespace withdrawal_test {

namespace {

// Dereferences the parse result without looking at it, so it takes only literals that parse. Texts
// that must be refused, such as "abc", are put into the page's amount field instead.
Money money(const char *text)
{
    return *Money::parse(QString::fromLatin1(text));
}

// Opens the withdrawal page on the fixture's root navigator and gives the tests two ways to read
// it: submitWith() for the message a submission leaves, row() for a line of the preview. The app
// configuration is one shared instance, so it is reset on both sides of each test; rates loaded by
// one test would otherwise change the fees in the next.
class WithdrawalTest : public RedWalletFixture {
protected:
    void SetUp() override
    {
        RedWalletFixture::SetUp();
        ApiAppConfig::instance().resetForTest();
    }
    void TearDown() override
    {
        ApiAppConfig::instance().resetForTest();
        RedWalletFixture::TearDown();
    }

    // `income` is the argument and, unless `serviceIncome` says otherwise, what the service answers too.
    WithdrawalPage *openPage(const QString &income = QStringLiteral("100.00"), bool serviceIncome = true)
    {
        // The answer is set before the page is created, since the page asks for its income while
        // it loads. Tests that pass false have set their own record or failure, and this line
        // would overwrite it.
        if (serviceIncome)
            WalletEndpoints::of(dev()).setBalance(kMe, Json{{"income", income}});
        auto *page = new WithdrawalPage(income);
        root->pushPage(page, Navigator::Transition::none);
        settle();
        // The wait covers the accounts only. The drain after it gives the other loads their turn,
        // so that a late configuration does not overwrite what a test passes to applyConfig().
        EXPECT_TRUE(test_wait::until([page] { return !page->loadingAccounts(); }));
        test_wait::drain();
        return page;
    }

    // Runs the checks behind the gate on `amount` and answers the message they leave.
    QString submitWith(WithdrawalPage *page, const QString &amount,
                       const QString &password = QStringLiteral("1"))
    {
        // Five seconds take the previous message off the screen. Without them a submission that
        // leaves no message, such as "1" right after "0.99", would still read the older text.
        ui_clock::advance(std::chrono::seconds(5));
        test_wait::drain();
        page->amountField()->setText(amount);
        page->passwordField()->setText(password);
        // Starts the part of the submission that lies behind the payment gate, so no payment
        // prompt has to be answered here. It is a coroutine that nobody awaits; the drain lets it
        // run on before the message is read.
        startDetached(page->_submitBehindGate(), "test: submit");
        test_wait::drain();
        return SnackBar::currentText();
    }

    static QString row(const WithdrawalPage *page, const QString &label)
    {
        for (const auto &[l, v] : page->previewRows()) {
            if (l == label)
                return v;
        }
        return QStringLiteral("<none>");
    }
};

} // namespace

// The fee is the amount times the rate, rounded up to the cent and raised to the minimum fee; what
// arrives is the amount less that fee. A rate of zero means no fee at all, whatever the minimum
// says.
TEST_F(WithdrawalTest, FeesAndArrivingAmountsAreExact)
{
    // The large income keeps the balance check out of the way of the submission further down.
    WithdrawalPage *page = openPage(QStringLiteral("100000"));
    struct Case {
        const char *rate;
        const char *minFee;
        const char *amount;
        const char *fee;
        const char *arriving;
    };
    // At 0.6%, 10.01 gives 0.06006, which is rounded up to 0.07 and leaves 9.94; 1 gives 0.006 and
    // is charged the 0.01 minimum. At 0.7%, 10 gives exactly 0.07 and has to stay there: the
    // slightest drift upwards would be rounded to 0.08. At 0.3%, 33.33 gives 0.09999 and so 0.10.
    const Case cases[] = {
        {"0", "0.01", "100", "0.00", "100.00"}, {"0.6", "0.01", "100", "0.60", "99.40"},
        {"0.6", "0.01", "1", "0.01", "0.99"},   {"0.6", "0.01", "10.01", "0.07", "9.94"},
        {"0.7", "0.01", "10", "0.07", "9.93"},  {"1", "2", "100", "2.00", "98.00"},
        {"1", "2", "2", "2.00", "0.00"},        {"0.1", "0.001", "1", "0.01", "0.99"},
        {"3", "0.01", "0.1", "0.01", "0.09"},   {"0.3", "0.01", "33.33", "0.10", "33.23"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.rate) + "% " + c.minFee + " " + c.amount);
        // The arguments are the rate in percent, the minimum amount and the minimum fee, in that
        // order. All three are of type Money, so a swapped pair would still compile.
        page->applyConfig(money(c.rate), Money::fromInteger(1), money(c.minFee));
        page->amountField()->setText(QString::fromLatin1(c.amount));
        EXPECT_EQ(page->_withdrawFee().fixed2(), QString::fromLatin1(c.fee));
        EXPECT_EQ(page->_actualAmount().fixed2(), QString::fromLatin1(c.arriving));
        EXPECT_EQ(row(page, S::current()->wallet_withdraw_fee()),
                  QStringLiteral("¥ ") + QString::fromLatin1(c.fee));
        // The minimum fee has a row exactly when the rate is not zero, so the two sides must agree
        // in every case.
        EXPECT_EQ(row(page, S::current()->wallet_withdraw_min_fee()) == QStringLiteral("<none>"),
                  money(c.rate).isZero());
    }
    // The minimum fee is taken up to the cent, and falls back when negative.
    page->applyConfig(money("1"), Money::fromInteger(1), money("0.001"));
    EXPECT_EQ(page->minFee().fixed2(), QStringLiteral("0.01"));
    EXPECT_EQ(row(page, S::current()->wallet_withdraw_min_fee()), QStringLiteral("¥ 0.01"));
    page->applyConfig(money("1"), Money::fromInteger(1), money("-3"));
    EXPECT_EQ(page->minFee().fixed2(), QStringLiteral("0.01"));
    // An amount of 2 at 1% with a minimum fee of 2 leaves nothing to arrive.
    page->applyConfig(money("1"), Money::fromInteger(1), money("2"));
    page->passwordField()->setText(QStringLiteral("1"));
    EXPECT_EQ(submitWith(page, QStringLiteral("2")), S::current()->wallet_withdraw_net_positive());

    struct RateCase {
        const char *rate;
        const char *text;
    };
    // A rate is shown without trailing zeros, so 5.0 reads "5" and 1.10 reads "1.1", unlike
    // amounts, which keep two decimals.
    for (const RateCase &c : {RateCase{"0", "0"}, RateCase{"5", "5"}, RateCase{"0.5", "0.5"},
                              RateCase{"0.25", "0.25"}, RateCase{"5.0", "5"}, RateCase{"1.10", "1.1"}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(WithdrawalPage::_formatRate(money(c.rate)), QString::fromLatin1(c.text));
    }
    page->applyConfig(money("0.25"), Money::fromInteger(1), money("0.01"));
    EXPECT_EQ(row(page, S::current()->wallet_withdraw_rate()), QStringLiteral("0.25%"));
}

// Income is 50.00 and the minimum is 1.00, so the amounts 1 and 50 are the two ends that still
// pass. The cases "0" and "-5" show the order: both are also below the minimum, yet the message is
// the one for an invalid amount.
TEST_F(WithdrawalTest, ChecksRunInTheirOrder)
{
    // The account carries an id, so the account check passes and the cases with an empty message
    // can get through to the end.
    WalletEndpoints::of(dev()).setPayCards(kMe,
                                           Json::parse(R"([{"id":9,"realName":"张三","cardNo":"a@b.c"}])"));
    WithdrawalPage *page = openPage(QStringLiteral("50.00"));
    // An empty minimum amount falls back to 1.00, on which the 0.99 and 1 cases below rely. The
    // preview writes it with a space after the sign, the message without one.
    page->applyConfig(Money(), Money(), money("0.01"));
    EXPECT_EQ(row(page, S::current()->wallet_withdraw_min()), QStringLiteral("¥ 1.00"));
    struct Case {
        const char *amount;
        const char *password;
        const char *message; // "" passes every check
    };
    // Blanks around an amount are ignored, as " 12 " shows, but a thousands separator makes it
    // invalid. A password of blanks only counts as missing.
    const Case cases[] = {
        {"", "1", "请输入正确的提现金额"},
        {"abc", "1", "请输入正确的提现金额"},
        {"1,000", "1", "请输入正确的提现金额"},
        {"0", "1", "请输入正确的提现金额"},
        {"-5", "1", "请输入正确的提现金额"},
        {"0.99", "1", "单笔提现最小金额为¥1.00"},
        {"1", "1", ""},
        {" 12 ", "1", ""},
        {"50", "1", ""},
        {"50.01", "1", "提现金额不能大于收益钱包余额"},
        {"12", "   ", "请输入支付密码"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(submitWith(page, QString::fromUtf8(c.amount), QString::fromUtf8(c.password)),
                  QString::fromUtf8(c.message));
        // Whatever the outcome, the page has to be back in its idle state: not submitting, the
        // button with its usual label, the page still on top. The next case starts from there.
        EXPECT_FALSE(page->submitting());
        EXPECT_EQ(page->submitButton()->text(), S::current()->wallet_withdraw_submit());
        EXPECT_EQ(topPageAs<WithdrawalPage>(), page);
    }
    // A minimum of 5 names itself.
    page->applyConfig(Money(), money("5"), money("0.01"));
    // The amount is compared as typed. Rounded to the cent first, 4.999 would become 5.00 and
    // pass.
    EXPECT_EQ(submitWith(page, QStringLiteral("4.999")), QStringLiteral("单笔提现最小金额为¥5.00"));
}

// A record without a usable id is still listed and can be seen in the box, but a submission treats
// it as no account picked. An empty list, or an answer that is not a list, shows the hint instead;
// a null hint in the table stands for the cases where the box is expected.
TEST_F(WithdrawalTest, AccountsWithoutIdFailTheAccountCheck)
{
    struct Case {
        const char *name;
        Json cards;
        const char *hint;
    };
    const Case cases[] = {
        {"none", Json::array(), "暂无收款账户，请先添加支付宝账号"},
        {"no id", Json::parse(R"([{"realName":"张三","cardNo":"a@b.c"}])"), nullptr},
        {"null id", Json::parse(R"([{"id":null,"realName":"张三"}])"), nullptr},
        {"not a list", Json::parse(R"({"id":1})"), "暂无收款账户，请先添加支付宝账号"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WalletEndpoints::of(dev()).setPayCards(kMe, c.cards);
        WithdrawalPage *page = openPage();
        if (c.hint) {
            EXPECT_TRUE(page->accountHint()->isVisible());
            EXPECT_EQ(page->accountHint()->text(), QString::fromUtf8(c.hint));
        } else {
            EXPECT_TRUE(page->accountBox()->isVisible());
            // The entry is the name, two blanks and the account number. A record without a number
            // keeps the two blanks at its end.
            EXPECT_EQ(page->accountBox()->currentText(),
                      QStringLiteral("张三  ") +
                          (c.cards[0].contains("cardNo") ? QStringLiteral("a@b.c") : QString()));
        }
        // The amount of 10 is within the default income of 100.00 and the password is filled in,
        // so the account is the only thing left to refuse.
        EXPECT_EQ(submitWith(page, QStringLiteral("10")), S::current()->wallet_withdraw_pick_account());
        root->pop();
        settle();
    }
    // Two accounts: the first is selected; choosing the second selects it.
    WalletEndpoints::of(dev()).setPayCards(
        kMe, Json::parse(R"([{"id":"1","realName":"甲","cardNo":"x"},{"id":"2","realName":"乙"}])"));
    WithdrawalPage *page = openPage();
    ASSERT_EQ(page->accountBox()->count(), 2);
    EXPECT_EQ(page->selectedAccount()->value("id", ""), "1");
    EXPECT_EQ(page->accountBox()->itemText(1), QStringLiteral("乙  "));
    page->accountBox()->setCurrentIndex(1);
    // QComboBox sends activated only when the user chooses an entry, not for setCurrentIndex(), so
    // the test has to send it for the page to notice the choice.
    emit page->accountBox()->activated(1);
    EXPECT_EQ(page->selectedAccount()->value("id", ""), "2");
}

// Until the amount is a positive number, the arrival row shows a placeholder text and the fee
// stays at zero. With 100 at 0.6% the fee is 0.60 and 99.40 arrives. The five rows include the one
// for the minimum fee, because the rate is not zero.
TEST_F(WithdrawalTest, ThePreviewWaitsForAPositiveAmount)
{
    WithdrawalPage *page = openPage();
    page->applyConfig(money("0.6"), Money::fromInteger(1), money("0.01"));
    for (const char *typed : {"", "abc", "0", "-1"}) {
        SCOPED_TRACE(typed);
        page->amountField()->setText(QString::fromLatin1(typed));
        EXPECT_EQ(row(page, S::current()->wallet_withdraw_arrival()), S::current()->wallet_withdraw_auto());
        EXPECT_EQ(row(page, S::current()->wallet_withdraw_fee()), QStringLiteral("¥ 0.00"));
    }
    page->amountField()->setText(QStringLiteral("100"));
    EXPECT_EQ(row(page, S::current()->wallet_withdraw_arrival()), QStringLiteral("¥ 99.40"));
    EXPECT_EQ(page->previewRows().size(), 5);
}

TEST_F(WithdrawalTest, IncomeAndConfigurationLoadFromTheService)
{
    WalletEndpoints &wallet = WalletEndpoints::of(dev());
    wallet.setBalance(kMe, Json{{"id", 1}, {"userId", 50001}, {"amount", 8}, {"income", "12.3"}}, true);
    dev().setAppConfig(QStringLiteral("withdraw_cash_rate"), "0.6", true);
    // A configuration value may come bare, like the rate, or inside an object under "content", as
    // here. The zero is not taken as a minimum amount: the page falls back to 1.00.
    dev().setAppConfig(QStringLiteral("withdraw_min_amount"), Json{{"content", "0"}}, false);
    dev().setAppConfig(QStringLiteral("withdraw_min_fee"), "0.001", false);
    // The argument is "0", so the 12.30 checked below can only have come from the service.
    WithdrawalPage *page = openPage(QStringLiteral("0"), false);
    EXPECT_EQ(page->incomeText(), QStringLiteral("12.30"));
    EXPECT_EQ(page->balanceLabel()->text(), QStringLiteral("¥ 12.30"));
    EXPECT_EQ(page->rate().plainText(), QStringLiteral("0.6"));
    EXPECT_EQ(page->minAmount().fixed2(), QStringLiteral("1.00"));
    EXPECT_EQ(page->minFee().fixed2(), QStringLiteral("0.01"));
    const QList<DevService::Request> asked =
        dev().requestsFor(QStringLiteral("io-user/api/custAccount/getCustAccountByUserId"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().method, "POST");
    ASSERT_TRUE(asked.first().newData.has_value()) << "sent in the enciphered envelope";
    EXPECT_EQ(json_util::text(*asked.first().newData, "uid"), kMe);
    root->pop();
    settle();

    // No income in the record: the text "null", shown as 0.00; a refusal keeps the argument.
    wallet.setBalance(kMe, Json{{"amount", "3"}});
    page = openPage(QStringLiteral("7"), false);
    EXPECT_EQ(page->incomeText(), QStringLiteral("null"));
    EXPECT_EQ(page->balanceLabel()->text(), QStringLiteral("¥ 0.00"));
    root->pop();
    settle();
    // A refused request differs from a record without income: the page keeps the 7 it was opened
    // with and shows 7.00 rather than 0.00.
    wallet.setBalanceFailure(kMe, 500);
    page = openPage(QStringLiteral("7"), false);
    EXPECT_EQ(page->balanceLabel()->text(), QStringLiteral("¥ 7.00"));
    root->pop();
    settle();
    // The income could be read by itself, but the id is not a number, so the whole record is
    // refused and the 5 is not taken over.
    wallet.setBalance(kMe, Json{{"income", "5"}, {"id", "x"}});
    page = openPage(QStringLiteral("7"), false);
    EXPECT_EQ(page->incomeText(), QStringLiteral("7")) << "a record that does not read changes nothing";
}

TEST(WalletBalanceRecord, ReadsAndWritesItsElevenKeys)
{
    // Ten of the eleven keys are given; "freeze" is left out to show that a missing value is read
    // just like a null one, as the text "null".
    const Json full = Json::parse(R"({"id":3,"userId":50001,"amount":12.5,"income":"7","platformCoin":true,
        "type":null,"createTime":"2025-01-01","updateTime":null,"description":{"a":1},"status":2})");
    const std::optional<live::WalletBalanceEntity> read = live::WalletBalanceEntity::fromJson(full, nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->amount, QStringLiteral("12.5"));
    EXPECT_EQ(read->platformCoin, QStringLiteral("true"));
    EXPECT_EQ(read->type, QStringLiteral("null"));
    EXPECT_EQ(read->freeze, QStringLiteral("null"));
    const Json written = read->toJson();
    std::vector<std::string> keys;
    for (auto it = written.begin(); it != written.end(); ++it)
        keys.push_back(it.key());
    // The comparison covers the order of the keys as well as their names, so a Json type that
    // sorts its keys would fail here.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"id", "userId", "amount", "income", "platformCoin", "type", "freeze",
                                        "createTime", "updateTime", "description", "status"}));
    EXPECT_EQ(written["description"], full["description"]);
    EXPECT_EQ(written["status"], 2);
    // The ids must be whole numbers and the two times must be text or null. The amount fields are
    // more lenient: a number or a boolean there is turned into text, as 12.5 and true are above.
    for (const char *bad :
         {R"({"id":"3"})", R"({"userId":1.5})", R"({"createTime":5})", R"({"updateTime":[]})", R"([1])"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(live::WalletBalanceEntity::fromJson(Json::parse(bad), nullptr));
    }
}

TEST_F(WithdrawalTest, AddAndSubmitStopAtTheGateAndThePasswordGoesNowhere)
{
    // Created before the password is typed, so that it covers the whole life of the secret up to
    // expectNowhere() at the end.
    WalletSecretTrace trace;
    const QString secret = QStringLiteral("735194");
    WalletEndpoints::of(dev()).setPayCards(kMe,
                                           Json::parse(R"([{"id":"1","realName":"张三","cardNo":"a@b.c"}])"));
    WithdrawalPage *page = openPage();
    QTest::keyClicks(page->amountField(), QStringLiteral("10"));
    QTest::keyClicks(page->passwordField(), secret);
    EXPECT_EQ(page->passwordField()->text(), secret);
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(page->passwordField()->dragEnabled());
    EXPECT_EQ(page->passwordField()->contextMenuPolicy(), Qt::NoContextMenu);
    expectGated(page, page->addButton());
    expectGated(page, page->submitButton());

    // Behind the gate every check passes and the request is refused locally: nothing more, nothing sent.
    dev().clearRequests();
    // Called directly and not through submitWith(), which would replace the typed password with
    // "1". The amount and password entered above are still in the fields.
    startDetached(page->_submitBehindGate(), "test: submit");
    test_wait::drain();
    EXPECT_EQ(topPageAs<WithdrawalPage>(), page);
    EXPECT_FALSE(page->submitting());
    EXPECT_TRUE(SnackBar::currentText().isEmpty());
    EXPECT_TRUE(dev().requests().isEmpty());
    trace.expectNowhere(secret, dev());

    root->pop();
    settle();
    page = openPage();
    EXPECT_TRUE(page->passwordField()->text().isEmpty());
}

TEST_F(WithdrawalTest, TheAddDialogChecksBothFieldsBehindTheGate)
{
    WithdrawalPage *page = openPage();
    startDetached(page->_showAddCardDialogBehindGate(), "test: add");
    // The dialog opens from a coroutine and may not be there yet when startDetached() returns, so
    // the test waits for it before using the pointer.
    ASSERT_TRUE(
        test_wait::until([this] { return qobject_cast<WithdrawalCardDialog *>(topDialog()) != nullptr; }));
    auto *dialog = qobject_cast<WithdrawalCardDialog *>(topDialog());
    EXPECT_TRUE(dialog->nameField()->text().isEmpty());
    dialog->nameField()->setText(QStringLiteral("张三"));
    // An account of blanks only counts as missing, so a filled name is not enough to save.
    dialog->accountField()->setText(QStringLiteral("  "));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    test_wait::drain();
    EXPECT_EQ(SnackBar::currentText(), S::current()->wallet_withdraw_account_missing());
    EXPECT_EQ(topDialog(), dialog);
    // Both filled: the add is refused locally, the dialog stays without a message of its own.
    ui_clock::advance(std::chrono::seconds(5));
    test_wait::drain();
    dev().clearRequests();
    dialog->accountField()->setText(QStringLiteral("a@b.c"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    test_wait::drain();
    EXPECT_EQ(topDialog(), dialog);
    EXPECT_TRUE(SnackBar::currentText().isEmpty());
    EXPECT_TRUE(dev().requests().isEmpty());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([this] { return topDialog() == nullptr; }));
    test_wait::drain();
    EXPECT_TRUE(dev().requests().isEmpty()) << "no reload after 取消";
}

TEST_F(WithdrawalTest, InsideTheDetailPaneTheAddDialogStaysInThePane)
{
    Navigator *paneNav = pushDetailPane();
    // Remembered before the dialog opens: if the root still shows this widget afterwards, the
    // dialog did not go onto the root navigator.
    QWidget *shell = root->topWidget();
    WalletEndpoints::of(dev()).setBalance(kMe, Json{{"income", "5"}});
    auto *page = new WithdrawalPage(QStringLiteral("5"));
    // Pushed by hand because openPage() always uses the root navigator.
    paneNav->pushPage(page, Navigator::Transition::none);
    settle();
    startDetached(page->_showAddCardDialogBehindGate(), "test: add");
    ASSERT_TRUE(test_wait::until(
        [&] { return qobject_cast<WithdrawalCardDialog *>(paneNav->topWidget()) != nullptr; }));
    EXPECT_EQ(root->topWidget(), shell);
}

} // namespace withdrawal_test
