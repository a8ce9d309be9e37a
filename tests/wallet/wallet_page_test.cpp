// The wallet page: its real-name gate, the balances (masked and not), the payment gate before every paying
// action, and the top-up and payment-password pages behind their gates.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/components/confirm_dialog.h"
#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_workspace.h"
#include "app/utils/aes_util.h"
#include "app/views/auth/name_auth_view.h"
#include "app/views/auth/widgets/sms_code_button.h"
#include "app/views/my/bill_details.h"
#include "app/views/my/pay_cards_page.h"
#include "app/views/my/recharge.h"
#include "app/views/my/reset_pay_psw.h"
#include "app/views/my/wallet.h"
#include "devservice/wallet_endpoints.h"
#include "l10n/s.h"
#include "tests/chat/qstring_printer.h"
#include "tests/wallet/red_wallet_fixture.h"
#include "tests/wallet/secret_trace.h"

namespace wallet_page_test {

namespace {

// Counted to prove when the wallet does not ask for balances: while masking, and while the user is
// unverified.
const QString kBalancePath = QStringLiteral("io-user/api/custAccount/getCustAccountByUserId");

class WalletPageTest : public RedWalletFixture {
protected:
    // Waits for the real-name check to finish, then for what follows it. For a verified user the
    // balances are in on return; for an unverified one the dialog may still be on its way, so
    // tests wait for it separately.
    Wallet *openWallet(Navigator *navigator = nullptr)
    {
        auto *page = new Wallet;
        (navigator ? navigator : root)->pushPage(page, Navigator::Transition::none);
        EXPECT_TRUE(test_wait::until([page] { return !page->gatePending(); }));
        settle();
        return page;
    }

    // Changes the server's answer, not the page. An open wallet learns of it when it next runs its
    // check, such as on the way back from verification.
    void verified(bool on) { dev().setRealNameFlag(kMe, Json(on)); }

    // Looks at the top widget, which may be a dialog, where topPage would name a page. The object
    // name tells the wallet's dialog from other confirm dialogs; anything else on top, or nothing,
    // gives null.
    ConfirmDialog *gateDialog(Navigator *navigator = nullptr) const
    {
        QWidget *top = (navigator ? navigator : root)->topWidget();
        auto *dialog = qobject_cast<ConfirmDialog *>(top);
        return dialog && dialog->objectName() == QLatin1String("walletGateDialog") ? dialog : nullptr;
    }

    int balanceRequests() { return int(dev().requestsFor(kBalancePath).size()); }
};

} // namespace

TEST(WalletTexts, FormatAndMask)
{
    struct FormatCase {
        std::optional<QString> in;
        const char *out;
    };
    // Missing, blank and "null" texts count as zero. Numbers get two decimals with rounding, so
    // 0.005 becomes "0.01". What does not parse is returned trimmed but otherwise unchanged, as "
    // 1,000 " shows.
    const FormatCase formats[] = {{std::nullopt, "0.00"},
                                  {QStringLiteral(""), "0.00"},
                                  {QStringLiteral("  "), "0.00"},
                                  {QStringLiteral(" null "), "0.00"},
                                  {QStringLiteral("3"), "3.00"},
                                  {QStringLiteral("12.5"), "12.50"},
                                  {QStringLiteral("0.005"), "0.01"},
                                  {QStringLiteral("abc"), "abc"},
                                  {QStringLiteral(" 1,000 "), "1,000"}};
    for (const FormatCase &c : formats) {
        SCOPED_TRACE(c.in.value_or(QStringLiteral("<null>")).toStdString());
        EXPECT_EQ(Wallet::_formatMoney(c.in), QString::fromUtf8(c.out));
    }
    struct MaskCase {
        QString text;
        int stars;
    };
    // One star for each character, held between 4 and 12: "0" gives 4, the nine characters of
    // "123456.78" give 9, and 30 digits give 12. The bounds keep tiny amounts from standing out
    // and long ones from stretching the label.
    const MaskCase masks[] = {{QStringLiteral("0"), 4},
                              {QStringLiteral("0.00"), 4},
                              {QStringLiteral("123456.78"), 9},
                              {QStringLiteral("1234567.89"), 10},
                              {QString(30, QLatin1Char('9')), 12}};
    for (const MaskCase &c : masks) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Wallet::_displayMoney(c.text, false), QString(c.stars, QLatin1Char('*')));
        EXPECT_EQ(Wallet::_displayMoney(c.text, true), c.text);
    }
}

TEST_F(WalletPageTest, BalancesFromEveryShapeOfReply)
{
    verified(true);
    WalletEndpoints &wallet = WalletEndpoints::of(dev());
    struct Case {
        const char *name;
        Json data;
        bool enciphered;
        const char *spending;
        const char *income;
    };
    // An object fills both texts, with a missing income shown as "0.00". A bare number or a list
    // changes nothing, so the initial "0" without decimals remains. Other text is shown as the
    // spending balance, and so is a record that cannot be read, as its compact JSON. "0" against
    // "0.00" thus tells an untouched text from a loaded zero.
    const Case cases[] = {
        {"object, ciphertext", Json{{"amount", 8}, {"income", "12.3"}}, true, "8.00", "12.30"},
        {"object, plain", Json{{"amount", "1234567.891"}, {"income", 0}}, false, "1234567.89", "0.00"},
        {"no income", Json{{"amount", "5"}}, false, "5.00", "0.00"},
        {"a number", Json(5), false, "0", "0"},
        {"a list as text", Json("[1,2]"), false, "0", "0"},
        {"a list, ciphertext", Json::array({1}), true, "0", "0"},
        {"plain text", Json("余额维护中"), false, "余额维护中", "0"},
        {"plain number text", Json("7.5x"), false, "7.5x", "0"},
        {"a record that does not read", Json{{"id", "x"}, {"amount", "3"}}, false,
         R"({"id":"x","amount":"3"})", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the page opens, because opening is what triggers the load.
        wallet.setBalance(kMe, c.data, c.enciphered);
        Wallet *page = openWallet();
        EXPECT_TRUE(page->verified());
        EXPECT_EQ(page->spendingText(), QString::fromUtf8(c.spending));
        EXPECT_EQ(page->incomeText(), QString::fromUtf8(c.income));
        EXPECT_EQ(page->spendingLabel()->text(), QStringLiteral("¥") + QString::fromUtf8(c.spending));
        // Takes the page down so that the next row starts from a new one, with its first texts in
        // place.
        root->pop();
        settle();
    }
    // A refusal leaves the first texts.
    wallet.setBalanceFailure(kMe, 500);
    Wallet *page = openWallet();
    // "0" and not the "0.00" of a loaded zero: the refused reply did not write to the texts.
    EXPECT_EQ(page->spendingText(), QStringLiteral("0"));
    EXPECT_EQ(page->incomeText(), QStringLiteral("0"));
}

TEST_F(WalletPageTest, MaskingAsksNothingAndEveryPayingActionStopsAtTheGate)
{
    verified(true);
    WalletEndpoints::of(dev()).setBalance(kMe, Json{{"amount", "1234567.89"}, {"income", "0"}});
    Wallet *page = openWallet();
    EXPECT_EQ(page->navBar()->actions(), QList<QWidget *>{page->billsAction()});
    // Taken after the first load, so the comparison below covers the two clicks on the eye alone.
    const int asked = balanceRequests();
    QTest::mouseClick(page->eyeButton(), Qt::LeftButton);
    EXPECT_FALSE(page->balancesVisible());
    // Ten stars for the ten characters of "1234567.89". The income is formatted to "0.00" before
    // masking and so gets four.
    EXPECT_EQ(page->spendingLabel()->text(), QStringLiteral("¥**********"));
    EXPECT_EQ(page->incomeLabel()->text(), QStringLiteral("¥****"));
    QTest::mouseClick(page->eyeButton(), Qt::LeftButton);
    EXPECT_EQ(page->spendingLabel()->text(), QStringLiteral("¥1234567.89"));
    // A request set off by the clicks would have been sent by now; without this the count could
    // come too early.
    settle();
    EXPECT_EQ(balanceRequests(), asked);

    // The three paying actions of the page, checked on a verified user, so it is the payment gate
    // that stops them and not the real-name one.
    expectGated(page, page->rechargeButton());
    expectGated(page, page->withdrawButton());
    expectGated(page, page->resetPasswordRow());

    // The payout accounts open without a gate, on the wallet's navigator; so do the bills.
    QTest::mouseClick(page->payCardsTile(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([this] { return topPageAs<PayCardsPage>() != nullptr; }));
    root->pop();
    settle();
    QTest::mouseClick(page->billsAction(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([this] { return topPageAs<BillDetails>() != nullptr; }));
    settle();
}

TEST_F(WalletPageTest, TheRealNameGateLeadsAwayOrToVerification)
{
    verified(false);
    // Leaves the log empty before the wallet opens, so the zero balance requests below belong to
    // this page.
    dev().clearRequests();
    Wallet *page = openWallet();
    ASSERT_TRUE(test_wait::until([this] { return gateDialog() != nullptr; }));
    EXPECT_FALSE(page->verified());
    // Until the user is verified, the bills action is missing from the bar as well; the balances
    // are not even asked for.
    EXPECT_TRUE(page->navBar()->actions().isEmpty());
    EXPECT_EQ(balanceRequests(), 0);
    ConfirmDialog *dialog = gateDialog();
    EXPECT_EQ(dialog->titleLabel()->text(), S::current()->wallet_real_name_title());
    EXPECT_EQ(dialog->messageLabel()->text(), S::current()->wallet_real_name_needed());
    EXPECT_EQ(dialog->confirmButton()->text(), S::current()->wallet_real_name_go());
    // A tap outside does not close it.
    QTest::mouseClick(root->hostOf(dialog), Qt::LeftButton, {}, QPoint(2, 2));
    test_wait::drain();
    EXPECT_EQ(gateDialog(), dialog);

    // "去实名", back unverified: the dialog again.
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([this] { return topPageAs<NameAuthView>() != nullptr; }));
    settle();
    root->pop();
    // Coming back makes the wallet run its check again by itself, and the answer is still
    // unverified.
    ASSERT_TRUE(test_wait::until([this] { return gateDialog() != nullptr; }));
    EXPECT_FALSE(page->gatePending()) << "no spinner the second time";

    // "取消" closes the wallet.
    QPointer<Wallet> guard(page);
    QTest::mouseClick(gateDialog()->cancelButton(), Qt::LeftButton);
    // The guard becomes null when the wallet is destroyed, so this waits for the deletion itself
    // and not just for the page to leave the stack. The old pointer may not be used afterwards; it
    // is assigned anew below.
    ASSERT_TRUE(test_wait::until([&] { return guard.isNull(); }));

    // Verified on the way back from verification: the balances load.
    WalletEndpoints::of(dev()).setBalance(kMe, Json{{"amount", "2"}, {"income", "3"}});
    page = openWallet();
    ASSERT_TRUE(test_wait::until([this] { return gateDialog() != nullptr; }));
    QTest::mouseClick(gateDialog()->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([this] { return topPageAs<NameAuthView>() != nullptr; }));
    settle();
    // Switched while the verification page is still on top. The check made on return has to find
    // the new answer, so this must come before the pop.
    verified(true);
    root->pop();
    // The same wallet object turns verified and goes on to load the balances; it is not opened a
    // second time.
    ASSERT_TRUE(test_wait::until([page] { return page->verified(); }));
    settle();
    EXPECT_EQ(page->incomeText(), QStringLiteral("3.00"));
    EXPECT_EQ(gateDialog(), nullptr);
}

TEST_F(WalletPageTest, NoGateDialogWhileAnotherPageIsOnTop)
{
    verified(false);
    // Pushed by hand because openWallet waits for the check to end, and here the cover has to be
    // in place before that.
    auto *page = new Wallet;
    root->pushPage(page, Navigator::Transition::none);
    auto *cover = new QWidget;
    root->pushPage(cover, Navigator::Transition::none);
    ASSERT_TRUE(test_wait::until([page] { return !page->gatePending(); }));
    settle();
    // Extra rounds for a dialog that might come late; without them the absence below could be a
    // matter of timing.
    test_wait::drain(4);
    EXPECT_EQ(root->topWidget(), cover);
    EXPECT_FALSE(page->gateDialogShowing());
}

TEST_F(WalletPageTest, InsideTheDetailPaneTheGateStaysInThePane)
{
    verified(false);
    Navigator *paneNav = pushDetailPane();
    // Whatever holds the pane on the root navigator. It must stay the top widget throughout, which
    // shows that neither the dialog nor the verification page went onto the root.
    QWidget *shell = root->topWidget();
    openWallet(paneNav);
    // The dialog is searched for on the pane's navigator, where the wallet itself was pushed.
    ASSERT_TRUE(test_wait::until([&] { return gateDialog(paneNav) != nullptr; }));
    EXPECT_EQ(root->topWidget(), shell);
    QTest::mouseClick(gateDialog(paneNav)->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<NameAuthView *>(paneNav->topPage()) != nullptr; }));
    EXPECT_EQ(root->topWidget(), shell);
    settle();
}

TEST_F(WalletPageTest, TopUpChecksBehindTheGate)
{
    auto *page = new Recharge;
    root->pushPage(page, Navigator::Transition::none);
    test_wait::drain();
    struct Case {
        const char *amount;
        const char *message;
    };
    // An empty field has its own message. "1.2.3" is no number and shares the one for amounts
    // under the minimum. 0.01 is accepted, so the minimum is inclusive, and the flow goes on to
    // the missing payment plugin.
    const Case cases[] = {
        {"", "请输入充值金额"},
        {"0", "充值金额最少为0.01元"},
        {"0.001", "充值金额最少为0.01元"},
        {"1.2.3", "充值金额最少为0.01元"},
        {"0.01", "支付插件未加载，请重新安装App后再试"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.amount);
        // The amounts are plain ASCII; the messages hold Chinese text and need the UTF-8
        // conversion on the next line.
        page->amountField()->setText(QString::fromLatin1(c.amount));
        EXPECT_EQ(page->_submitRechargeBehindGate(), QString::fromUtf8(c.message));
    }
    // Letters and signs typed or pasted never appear.
    page->amountField()->clear();
    // The field keeps digits and points and drops the rest one by one: "1a2-b.5e" leaves 1, 2,
    // point, 5.
    QTest::keyClicks(page->amountField(), QStringLiteral("1a2-b.5e"));
    EXPECT_EQ(page->amountField()->text(), QStringLiteral("12.5"));
    page->amountField()->clear();
    // insert() puts the text in as one piece, the way a paste does, so the filter has to work on
    // whole texts too.
    page->amountField()->insert(QStringLiteral("abc"));
    EXPECT_EQ(page->amountField()->text(), QString());
    page->amountField()->insert(QStringLiteral("1.2.3"));
    // The filter looks at characters, not at the number they form. Refusing such a text is left to
    // the check at submission, as in the table above.
    EXPECT_EQ(page->amountField()->text(), QStringLiteral("1.2.3"));
    EXPECT_GE(page->submitButton()->minimumWidth(), 200);
    EXPECT_GE(page->submitButton()->minimumHeight(), 50);
    expectGated(page, page->submitButton());

    // Without a user id a valid amount ends in the general error and not in the plugin message, so
    // the id is checked before the plugin.
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &user) { user.user_uid.reset(); });
    page->amountField()->setText(QStringLiteral("5"));
    EXPECT_EQ(page->_submitRechargeBehindGate(), S::current()->error_40000());
    // "9000" and "8000" have fixed texts. For "4000" the message that came along is trimmed and
    // put after the failure prefix.
    EXPECT_EQ(Recharge::payResultText(QStringLiteral("9000"), QString()),
              S::current()->wallet_pay_submitted());
    EXPECT_EQ(Recharge::payResultText(QStringLiteral("8000"), QString()), S::current()->wallet_pay_pending());
    EXPECT_EQ(Recharge::payResultText(QStringLiteral("4000"), QStringLiteral(" 余额不足 ")),
              QStringLiteral("支付失败：余额不足"));
}

// A shown payment password cannot be selected, so none of it reaches the X11 primary selection, where any
// program reads it and a middle click pastes it: not by dragging across it, not by a double click, not by
// selecting all. Shown, the platform is still told it is sensitive. Hidden, it selects as usual (the field
// never hands hidden text over). Under an X server (QT_QPA_PLATFORM=xcb) the selection itself is checked.
TEST_F(WalletPageTest, AShownPaymentPasswordNeverReachesThePrimarySelection)
{
    auto *page = new ResetPayPsw;
    root->pushPage(page, Navigator::Transition::none);
    test_wait::drain();
    QLineEdit *field = page->passwordField();
    // Typed while the field is still hidden; the text is shown later by the eye button.
    QTest::keyClicks(field, QStringLiteral("925716"));
    QClipboard *clipboard = QGuiApplication::clipboard();
    // True where the platform has a primary selection, as X11 does. Elsewhere the checks on the
    // field still run and those on the clipboard are left out.
    const bool primary = clipboard->supportsSelection();
    // A known text placed in the selection beforehand: if it is still there at the end of a step,
    // nothing has overwritten it.
    const QString before = QStringLiteral("什么都没选");
    if (primary)
        clipboard->setText(before, QClipboard::Selection);

    QTest::mouseClick(page->eyeButton(), Qt::LeftButton);
    // Fatal, because the steps that follow mean nothing unless the password is readable.
    ASSERT_EQ(field->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(field->inputMethodHints().testFlag(Qt::ImhSensitiveData));
    EXPECT_TRUE(field->inputMethodHints().testFlag(Qt::ImhNoPredictiveText));
    const int y = field->height() / 2;
    // A drag by hand from the left edge to the right one, with a stop in the middle so that the
    // field sees real movement.
    QTest::mousePress(field, Qt::LeftButton, {}, QPoint(2, y));
    QTest::mouseMove(field, QPoint(field->width() / 2, y));
    QTest::mouseMove(field, QPoint(field->width() - 2, y));
    // Asked while the button is still down, so a selection that existed just during the drag would
    // be noticed too.
    EXPECT_FALSE(field->hasSelectedText()) << "dragged across";
    QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(field->width() - 2, y));
    QTest::mouseDClick(field, Qt::LeftButton, {}, QPoint(8, y));
    EXPECT_FALSE(field->hasSelectedText()) << "a double click";
    // The call from code takes another way than the mouse and has to be covered separately.
    field->selectAll();
    EXPECT_FALSE(field->hasSelectedText()) << "all of it";
    // Guards against a false success: an emptied field would have no selection either.
    EXPECT_EQ(field->text(), QStringLiteral("925716")) << "the text itself stays";
    if (primary)
        EXPECT_EQ(clipboard->text(QClipboard::Selection), before);

    QTest::mouseClick(page->eyeButton(), Qt::LeftButton);
    ASSERT_EQ(field->echoMode(), QLineEdit::Password);
    field->selectAll();
    // Hiding gives the normal behaviour back, so the block on selecting is tied to the shown state
    // and has to be lifted with it.
    EXPECT_TRUE(field->hasSelectedText());
    // Selected, yet the primary selection still holds the marker text: Qt does not copy from a
    // field whose text is hidden.
    if (primary)
        EXPECT_EQ(clipboard->text(QClipboard::Selection), before);
    field->deselect();
}

TEST_F(WalletPageTest, PaymentPasswordPageChecksCountsDownAndKeepsItsSecrets)
{
    // Set up before the page exists and asked at the end, so the typing, the gates and the code
    // request all lie in between.
    WalletSecretTrace trace;
    auto *page = new ResetPayPsw;
    root->pushPage(page, Navigator::Transition::none);
    test_wait::drain();
    EXPECT_EQ(page->phoneField()->text(), QStringLiteral("13800000051"));
    EXPECT_FALSE(page->phoneField()->isEnabled());
    const QString code = QStringLiteral("418263");
    const QString password = QStringLiteral("925716");
    // Nine keys for six places: the two digits too many and the letter leave the code as it was.
    QTest::keyClicks(page->codeField(), code + QStringLiteral("99x"));
    EXPECT_EQ(page->codeField()->text(), code);
    // The letter is dropped without taking up one of the six places.
    QTest::keyClicks(page->passwordField(), QStringLiteral("9a25716"));
    EXPECT_EQ(page->passwordField()->text(), password);
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(page->eyeButton(), Qt::LeftButton);
    EXPECT_EQ(page->passwordField()->echoMode(), QLineEdit::Normal);
    // Shown text could otherwise be dragged out of the field into another program.
    EXPECT_FALSE(page->passwordField()->dragEnabled());
    QTest::mouseClick(page->eyeButton(), Qt::LeftButton);
    EXPECT_TRUE(page->passwordHidden());

    expectGated(page, page->codeButton());
    expectGated(page, page->confirmButton());
    // The stopped click has not started the countdown; it begins with a code request that goes
    // through.
    EXPECT_EQ(page->codeButton()->countdown(), SmsCodeButton::kStart);

    // Behind the gate: the checks in their order; a refused request changes nothing.
    auto submit = [&] {
        // Lets an earlier toast run out first, so the text returned belongs to this submission.
        // Otherwise the case that expects no toast would read the previous message. The lambda
        // refers to the page variable and not to the page of the moment, so it also serves the
        // pages created further down.
        ui_clock::advance(std::chrono::seconds(5));
        test_wait::drain();
        startDetached(page->_handleSubmitBehindGate(), "test: submit");
        test_wait::drain();
        return toastOver(page);
    };
    // Five digits with a complete code in place, so the password is what the message is about.
    page->passwordField()->setText(QStringLiteral("12345"));
    EXPECT_EQ(submit(), QStringLiteral("请输入6位数字的支付密码"));
    // One digit is enough for the local check of the code, which asks just that it is not empty.
    page->codeField()->setText(QStringLiteral("1"));
    page->passwordField()->setText(password);
    dev().clearRequests();
    // All checks pass, and the change is refused without a request: no toast, and the page stays
    // where it is.
    EXPECT_EQ(submit(), QString());
    EXPECT_EQ(root->topWidget(), page);
    EXPECT_TRUE(dev().requests().isEmpty());
    page->codeField()->clear();
    EXPECT_EQ(submit(), QStringLiteral("请输入验证码"));

    // The code request behind the gate, then the countdown over 61 ticks.
    page->codeField()->setText(code);
    page->_getCodeBehindGate();
    settle();
    ASSERT_EQ(dev().requestsFor(QStringLiteral("io-user/api/system/getPhoneCode")).size(), 1);
    // The text is still the initial one: no tick has passed on the test clock.
    EXPECT_EQ(page->codeButton()->text(), QStringLiteral("获取验证码"));
    QStringList texts;
    // Position n in the list holds 59 minus n seconds: the first tick shows 59, the sixtieth 0,
    // and the sixty-first brings back the initial text. Moving the clock one period at a time and
    // draining after each step catches every text in between.
    for (int tick = 1; tick <= 61; ++tick) {
        ui_clock::advance(SmsCodeButton::kTickPeriod);
        test_wait::drain();
        texts << page->codeButton()->text();
    }
    EXPECT_EQ(texts.first(), QStringLiteral("59s后重发"));
    EXPECT_EQ(texts.at(59), QStringLiteral("0s后重发"));
    EXPECT_EQ(texts.last(), QStringLiteral("获取验证码"));
    EXPECT_EQ(page->codeButton()->countdown(), SmsCodeButton::kStart);

    // Both secrets were typed, the password was shown for a while and submissions were tried;
    // neither may have left a trace by now.
    trace.expectNowhere(password, dev());
    trace.expectNowhere(code, dev());
    root->pop();
    test_wait::drain();
    page = new ResetPayPsw;
    root->pushPage(page, Navigator::Transition::none);
    // A new page starts empty: what was typed on the previous one is not carried over.
    EXPECT_TRUE(page->passwordField()->text().isEmpty());
    EXPECT_TRUE(page->codeField()->text().isEmpty());

    // Without a phone the checks stop at the phone.
    root->pop();
    // Removed before the next page is created, so that page starts without a number. Code and
    // password are then filled in, which leaves the phone as the one thing missing.
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &user) { user.phone.reset(); });
    page = new ResetPayPsw;
    root->pushPage(page, Navigator::Transition::none);
    page->codeField()->setText(QStringLiteral("1"));
    page->passwordField()->setText(password);
    EXPECT_EQ(submit(), QStringLiteral("请输入手机号"));
}

} // namespace wallet_page_test
