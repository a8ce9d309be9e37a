// The red-packet send page: what it shows for a one-to-one chat and a group, the amount field's filter, the
// payment gate that ends every tap on the desktop, and each step of the send flow behind the gate.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVariantMap>

#include <memory>

#include "app/desktop/desktop_payment.h"
#include "app/generated/toolkit_locale.h"
#include "app/http/base_response.h"
#include "app/router/navigator.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "app/utils/toast_bubble.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/entity/member_group_arguments.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/red/controller/red_packet_controller.h"
#include "app/views/chat/red/red_envelope_select_result.h"
#include "app/views/chat/red/view/amount_text_input_formatter.h"
#include "app/views/chat/red/view/dialog_payment_password.h"
#include "app/views/chat/red/view/red_packet_view.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/my/set/widgets/settings_row.h"
#include "l10n/s.h"
#include "tests/chat/qstring_printer.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

namespace red_packet_view_test {

namespace {

// The same text is expected in two places: the toast on the page after a tap on the send button,
// and the message inside the password dialog.
const QString kPrompt = QStringLiteral("请在App端支付购买");
const QString kTooSmall = QStringLiteral("红包金额不能小于0.01元");
// Expected for an empty count and for a count with no value, "0" as well as "00". It also appears
// when the page was opened without arguments, although the count row is hidden there.
const QString kNoCount = QStringLiteral("请输入红包个数");
const QString kTooMany = QStringLiteral("数量不能超过群的最多人数");
const QString kNoRecipient = QStringLiteral("请选择指定人");
const QString kGreeting = QStringLiteral("恭喜发财，大吉大利");

// The page picks its mode from the key in this map: `userId` gives the one-to-one page without
// tabs, count or recipient, and `groupId` gives the group page with its three tabs.
QVariant oneToOne(const QString &userId)
{
    return QVariantMap{{QStringLiteral("userId"), userId}};
}

QVariant group(const QString &groupId)
{
    return QVariantMap{{QStringLiteral("groupId"), groupId}};
}

// Puts a record into the `GroupVm` singleton, where the count limit is looked up. The record
// outlives the page, so it stays until `clearAll()` runs in `TearDown` or at the start of a table
// row.
void seedGroup(const QString &gid, const std::optional<QString> &memberCount)
{
    GroupInfoEntity record;
    record.g_id = gid;
    record.g_name = QStringLiteral("读书会");
    record.g_member_count = memberCount;
    GroupVm::instance().updateGroupInfoByGroupInfoEntity(record);
}

// A window with a root navigator and an empty page below the red-packet page; "/memberGroup" opens a
// stand-in picker whose arguments are kept.
class RedPacketViewTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        // The expected strings are Chinese literals, so the locale has to be loaded before any
        // page builds its labels.
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
        // This switch is global to the process, so `TearDown` has to turn it off again for the
        // tests that follow.
        ui_clock::setManual(true);
        // With no transition time a pushed or popped page settles without waiting for an
        // animation.
        Navigator::setTransitionDurationMs(0);
        window = std::make_unique<QWidget>();
        window->resize(420, 760);
        // The navigator is a child of the window, so `root` is a plain pointer that becomes
        // invalid once `TearDown` resets the window.
        root = new Navigator(window.get());
        root->setRoot(true);
        root->setGeometry(window->rect());
        // Every route name gets the same empty widget, so the tests have to check `pickerRoutes`
        // to know which route was asked for. Arguments are kept only if they hold exactly a
        // `MemberGroupArguments`; a size check on `pickerArguments` therefore also proves the
        // type.
        root->setRouteFactory([this](const QString &name, const std::optional<QVariant> &arguments) {
            pickerRoutes << name;
            if (arguments && arguments->metaType() == QMetaType::fromType<MemberGroupArguments>())
                pickerArguments << arguments->value<MemberGroupArguments>();
            auto *picker = new QWidget;
            picker->setObjectName(QStringLiteral("picker"));
            return picker;
        });
        root->pushPage(new QWidget, Navigator::Transition::none);
        window->show();
        // Child widgets report `isVisible()` as true only inside a shown window, and the row and
        // tab checks depend on that.
        ASSERT_TRUE(test_wait::forExposed(window.get()));
    }

    void TearDown() override
    {
        // The window goes first, taking the pages with it, so no page is left when the group
        // records are cleared.
        window.reset();
        GroupVm::instance().clearAll();
        ui_clock::setManual(false);
        HttpTestBase::TearDown();
    }

    // Pushes a fresh red-packet page and lets queued work run before the caller touches it. The
    // navigator takes the page over, so the returned pointer must not be used after `root->pop()`.
    RedPacketView *open(const std::optional<QVariant> &arguments)
    {
        auto *page = new RedPacketView(arguments);
        root->pushPage(page, Navigator::Transition::none);
        test_wait::drain();
        return page;
    }

    // Key presses carrying each character, as a keyboard or an input method delivers them (QTest's own
    // typing knows ASCII only).
    static void type(QLineEdit *field, const QString &keys)
    {
        field->setFocus();
        // Each character is its own edit, so the field's filter judges them one at a time: a
        // refused character is dropped and the next is tried against the text kept so far. Text is
        // added at the cursor and nothing is cleared first.
        for (const QChar c : keys) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(field, &release);
        }
    }

    // Index 0 is the lucky tab (sent as kind "2"), 1 the normal tab (kind "1") and 2 the exclusive
    // tab (kind "3").
    static void tapTab(RedPacketView *page, int index)
    {
        QTest::mouseClick(page->kindTab(index), Qt::LeftButton);
    }

    // Taps the recipient row and answers the stand-in picker with `pick` (none: closed without a pick).
    void pickRecipient(RedPacketView *page, const std::optional<RedEnvelopeSelectResult> &pick)
    {
        QTest::mouseClick(page->recipientRow(), Qt::LeftButton);
        // A fatal assertion leaves only this helper, not the test that called it. Callers wrap the
        // call in `ASSERT_NO_FATAL_FAILURE` so that they stop too.
        ASSERT_TRUE(
            test_wait::until([this] { return root->topPage()->objectName() == QLatin1String("picker"); }));
        // The pick travels back as the result of the pop. An empty optional stands for a picker
        // that was closed without a choice.
        root->pop(pick ? std::optional<QVariant>(QVariant::fromValue(*pick)) : std::nullopt);
        ASSERT_TRUE(test_wait::until([this, page] { return root->topPage() == page; }));
        test_wait::drain();
    }

    // `topWidget()` may be a page or a dialog, so the entry kind decides. The result is null when
    // a page is on top, which lets tests assert that no dialog was opened.
    QWidget *dialogOnTop() const
    {
        QWidget *top = root->topWidget();
        return top && root->kindOf(top) == Navigator::EntryKind::dialog ? top : nullptr;
    }

    std::unique_ptr<QWidget> window;
    Navigator *root = nullptr;
    QStringList pickerRoutes;
    QList<MemberGroupArguments> pickerArguments;
};

// Reads the toast that belongs to this page, as opposed to the app-wide one behind `IMToast`. An
// empty string means that there is none, so comparing with an expected text also covers a missing
// toast.
QString toastOn(QWidget *page)
{
    auto *bubble = qobject_cast<ToastBubble *>(TextToast::current(page));
    return bubble ? bubble->text() : QString();
}

} // namespace

TEST_F(RedPacketViewTest, TheSendButtonStopsAtThePaymentGateWhateverTheInputs)
{
    struct Case {
        const char *name;
        QVariant arguments;
        const char *amount;
        const char *count;
    };
    // Ten members make the count of 50 below too large. The gate must still answer with its own
    // prompt and not with the error about the count.
    seedGroup(QStringLiteral("g1"), QStringLiteral("10"));
    const Case cases[] = {
        {"empty group page", group(QStringLiteral("g1")), "", ""},
        {"valid group packet", group(QStringLiteral("g1")), "0.5", "3"},
        {"too many", group(QStringLiteral("g1")), "1", "50"},
        {"one-to-one", oneToOne(QStringLiteral("u2")), "8.88", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before the page opens, so the check at the end covers opening and typing as well
        // as the tap.
        dev().clearRequests();
        RedPacketView *page = open(c.arguments);
        type(page->amountField(), QString::fromLatin1(c.amount));
        // The one-to-one page hides the count row, so its count is left alone.
        if (page->countRow()->isVisible())
            type(page->countField(), QString::fromLatin1(c.count));
        // Kept to show that the tap changes nothing: the total afterwards must equal this text,
        // whatever the input set makes it.
        const QString total = page->totalLabel()->text();

        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        test_wait::drain();
        EXPECT_EQ(toastOn(page), kPrompt);
        EXPECT_EQ(page->findChildren<ToastBubble *>().size(), 1);
        EXPECT_EQ(IMToast::currentToast(), nullptr); // no second (app-wide) toast
        EXPECT_EQ(root->topWidget(), page);          // no dialog, the page stays
        EXPECT_FALSE(page->controller()->isSending());
        EXPECT_EQ(page->amountField()->text(), QString::fromLatin1(c.amount));
        EXPECT_EQ(page->totalLabel()->text(), total);
        EXPECT_TRUE(dev().requests().isEmpty());
        root->pop();
        test_wait::drain();
    }
}

// Everything the page shows and every step behind the gate, for one set of inputs per row.
TEST_F(RedPacketViewTest, PageAndSendStepsFollowTheInputs)
{
    struct Case {
        const char *name;
        QVariant arguments;
        // A count above this number is refused and one equal to it passes: with "10", 11 fails and
        // 10 is fine. A record with "0" sets no limit, just like a missing record, so 11 passes in
        // both cases.
        std::optional<QString> memberCount; // the cached group record; none: not cached
        // Inputs in this order: count on the first tab, a recipient picked on the exclusive tab, the tab
        // sent from, the amount, the count typed there, the greeting.
        const char *earlyCount;
        std::optional<RedEnvelopeSelectResult> pick;
        int tab; // -1: no tab tapped
        const char *amount;
        // Left as typed when it is sent, including "00". The 20-digit row is larger than a signed
        // 64-bit integer can hold and must still be reported as too many, not as a missing count.
        const char *count;
        const char *greeting;
        // What the page shows.
        bool tabs, recipient, countRow;
        // The label tells what the amount means: the price of one packet on the normal tab and the
        // one-to-one page, otherwise the whole sum.
        const char *amountLabel;
        // Group mode shows two decimals, while the one-to-one page repeats the typed text, so "5"
        // stays "5". A lone "." cannot be formatted and is shown unchanged.
        const char *total;
        // The steps behind the gate.
        QString error;
        // Checked even for rows with an error, because `sendArguments` builds its result without
        // validating. An empty count then goes out as "1", and an empty greeting as the default
        // one.
        RedPacketSendArguments sent;
    };
    const RedEnvelopeSelectResult ann{QStringLiteral("u7"), QStringLiteral("安妮")};
    const QString g = QStringLiteral("g1");
    // The password is fixed to "pw" here and has to match the one handed to `sendArguments` in the
    // loop. The amount is the text to be sent, not the total shown on the page.
    auto args = [](const char *destType, const QString &destId, const char *exclusive, const char *count,
                   const char *amount, const QString &greeting, const char *kind) {
        return RedPacketSendArguments{QString::fromLatin1(destType),
                                      destId,
                                      QString::fromLatin1(exclusive),
                                      QString::fromLatin1(count),
                                      QStringLiteral("pw"),
                                      QString::fromLatin1(amount),
                                      greeting,
                                      QString::fromLatin1(kind)};
    };
    // On the normal tab the amount is multiplied by the count: 0.5 x 3 shows "1.50" and sends
    // "1.5". The 0.1 x 3 row matters because binary floating point gives 0.30000000000000004, yet
    // "0.3" must be sent. Normal and one-to-one amounts are sent as formatted numbers, so "5"
    // becomes "5.0". Lucky and exclusive amounts are sent exactly as typed, so "5." stays "5.".
    // Normal without a count shows "0.00" but sends "2.0" with a count of "1".
    const Case cases[] = {
        {"one-to-one", oneToOne(QStringLiteral("u2")), std::nullopt, "", std::nullopt, -1, "12.3", "", "",
         false, false, false, "单个金额", "12.3", QString(),
         args("1", QStringLiteral("u2"), "", "1", "12.3", kGreeting, "1")},
        {"one-to-one whole", oneToOne(QStringLiteral("u2")), std::nullopt, "", std::nullopt, -1, "5", "",
         "红包", false, false, false, "单个金额", "5", QString(),
         args("1", QStringLiteral("u2"), "", "1", "5.0", QStringLiteral("红包"), "1")},
        {"normal 0.5 x 3", group(g), QStringLiteral("10"), "", std::nullopt, 1, "0.5", "3", "", true, false,
         true, "单个金额", "1.50", QString(), args("2", g, "", "3", "1.5", kGreeting, "1")},
        {"normal 0.1 x 3", group(g), QStringLiteral("10"), "", std::nullopt, 1, "0.1", "3", "", true, false,
         true, "单个金额", "0.30", QString(), args("2", g, "", "3", "0.3", kGreeting, "1")},
        {"lucky 0.5 and 3", group(g), QStringLiteral("10"), "", std::nullopt, 0, "0.5", "3", "", true, false,
         true, "金额", "0.50", QString(), args("2", g, "", "3", "0.5", kGreeting, "2")},
        {"lucky 5.", group(g), QStringLiteral("10"), "", std::nullopt, -1, "5.", "2", "", true, false, true,
         "金额", "5.00", QString(), args("2", g, "", "2", "5.", kGreeting, "2")},
        {"normal without count", group(g), QStringLiteral("10"), "", std::nullopt, 1, "2", "", "", true,
         false, true, "单个金额", "0.00", kNoCount, args("2", g, "", "1", "2.0", kGreeting, "1")},
        {"empty amount", group(g), QStringLiteral("10"), "", std::nullopt, 0, "", "1", "", true, false, true,
         "金额", "0.00", kTooSmall, args("2", g, "", "1", "", kGreeting, "2")},
        {"amount 0", group(g), QStringLiteral("10"), "", std::nullopt, 0, "0", "1", "", true, false, true,
         "金额", "0.00", kTooSmall, args("2", g, "", "1", "0", kGreeting, "2")},
        {"amount 0.00", group(g), QStringLiteral("10"), "", std::nullopt, 0, "0.00", "1", "", true, false,
         true, "金额", "0.00", kTooSmall, args("2", g, "", "1", "0.00", kGreeting, "2")},
        {"amount .", group(g), QStringLiteral("10"), "", std::nullopt, 0, ".", "1", "", true, false, true,
         "金额", ".", kTooSmall, args("2", g, "", "1", ".", kGreeting, "2")},
        {"amount 0.01", group(g), QStringLiteral("10"), "", std::nullopt, 0, "0.01", "1", "", true, false,
         true, "金额", "0.01", QString(), args("2", g, "", "1", "0.01", kGreeting, "2")},
        {"count 0", group(g), QStringLiteral("10"), "", std::nullopt, 0, "1", "0", "", true, false, true,
         "金额", "1.00", kNoCount, args("2", g, "", "0", "1", kGreeting, "2")},
        {"count 00", group(g), QStringLiteral("10"), "", std::nullopt, 0, "1", "00", "", true, false, true,
         "金额", "1.00", kNoCount, args("2", g, "", "00", "1", kGreeting, "2")},
        {"count 11 of 10", group(g), QStringLiteral("10"), "", std::nullopt, 0, "1", "11", "", true, false,
         true, "金额", "1.00", kTooMany, args("2", g, "", "11", "1", kGreeting, "2")},
        {"count 10 of 10", group(g), QStringLiteral("10"), "", std::nullopt, 1, "1", "10", "", true, false,
         true, "单个金额", "10.00", QString(), args("2", g, "", "10", "10.0", kGreeting, "1")},
        {"a 20-digit count of 10", group(g), QStringLiteral("10"), "", std::nullopt, 0, "1",
         "12345678901234567890", "", true, false, true, "金额", "1.00", kTooMany,
         args("2", g, "", "12345678901234567890", "1", kGreeting, "2")},
        {"group not cached", group(g), std::nullopt, "", std::nullopt, 0, "1", "11", "", true, false, true,
         "金额", "1.00", QString(), args("2", g, "", "11", "1", kGreeting, "2")},
        {"member count 0", group(g), QStringLiteral("0"), "", std::nullopt, 0, "1", "11", "", true, false,
         true, "金额", "1.00", QString(), args("2", g, "", "11", "1", kGreeting, "2")},
        {"exclusive without recipient", group(g), QStringLiteral("10"), "", std::nullopt, 2, "3", "", "",
         true, true, false, "金额", "3.00", kNoRecipient, args("2", g, "", "1", "3", kGreeting, "3")},
        {"exclusive whatever the hidden count", group(g), QStringLiteral("10"), "7", ann, 2, "3", "", "给你",
         true, true, false, "金额", "3.00", QString(),
         args("2", g, "u7", "1", "3", QStringLiteral("给你"), "3")},
        {"recipient chosen, then lucky with 5", group(g), QStringLiteral("10"), "", ann, 0, "2", "5", "",
         true, false, true, "金额", "2.00", QString(), args("2", g, "", "5", "2", kGreeting, "2")},
        {"no arguments: group mode without tabs", QVariant(), std::nullopt, "", std::nullopt, -1, "1", "", "",
         false, false, false, "金额", "1.00", kNoCount, args("2", QString(), "", "1", "1", kGreeting, "2")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this a record from the previous row would remain, and the rows with no cached
        // group would be tested against its limit.
        GroupVm::instance().clearAll();
        if (c.memberCount)
            seedGroup(g, c.memberCount);
        pickerArguments.clear();
        RedPacketView *page =
            open(c.arguments.isValid() ? std::optional<QVariant>(c.arguments) : std::nullopt);
        // Typed while the first tab is still selected, since the exclusive tab hides the count.
        // The row with "7" proves that a leftover hidden count is ignored there: "1" is sent.
        if (*c.earlyCount)
            type(page->countField(), QString::fromLatin1(c.earlyCount));
        // The recipient row exists only on the exclusive tab, so the pick is made there even if
        // the row later sends from another tab. With `ann` picked and the lucky tab chosen
        // afterwards, the recipient id must go out empty.
        if (c.pick) {
            tapTab(page, 2);
            ASSERT_NO_FATAL_FAILURE(pickRecipient(page, c.pick));
            EXPECT_EQ(page->recipientRow()->value(), c.pick->nicknameInGroup);
            ASSERT_EQ(pickerArguments.size(), 1);
            EXPECT_EQ(pickerArguments[0], (MemberGroupArguments{MemberGroupArguments::redPacketClaimer, g}));
        }
        if (c.tab >= 0)
            tapTab(page, c.tab);
        type(page->amountField(), QString::fromLatin1(c.amount));
        // An early count would otherwise stay in front of the new digits, because typing adds to
        // the text.
        if (*c.count) {
            page->countField()->clear();
            type(page->countField(), QString::fromLatin1(c.count));
        }
        type(page->greetingField(), QString::fromUtf8(c.greeting));

        EXPECT_EQ(page->kindTabs()->isVisible(), c.tabs);
        EXPECT_EQ(page->recipientRow()->isVisible(), c.recipient);
        EXPECT_EQ(page->countRow()->isVisible(), c.countRow);
        EXPECT_EQ(page->amountLabel()->text(), QString::fromUtf8(c.amountLabel));
        EXPECT_EQ(page->totalLabel()->text(), QString::fromLatin1(c.total));
        if (c.tabs) {
            // Without a tap the first tab is the selected one.
            const int selected = c.tab >= 0 ? c.tab : 0;
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(page->kindTab(i)->isChecked(), i == selected) << i;
        }
        RedPacketController *controller = page->controller();
        EXPECT_EQ(controller->validationError(), c.error);
        EXPECT_EQ(controller->sendArguments(QStringLiteral("pw")), c.sent);
        // The amount to be paid must be the same text as the amount sent, so the password dialog
        // cannot show a different sum.
        EXPECT_EQ(controller->payAmount(), c.sent.amount);
        root->pop();
        test_wait::drain();
    }
}

// Calls the filter directly with the text before and after an edit, without a page. An edit is
// accepted or refused as a whole: the result is either the new text or the old one, never a
// trimmed mix.
TEST(AmountTextInputFormatter, KeepsDigitsWithOnePointAndTwoDecimals)
{
    struct Case {
        const char *oldValue;
        const char *newValue;
        const char *kept;
    };
    // Text that got shorter passes without a look at its content, which is why "1..2" is accepted
    // after "1..2x". Anything longer must consist of ASCII digits with at most one point and two
    // decimals. So "10.2" after "1.2" is fine, while "1.0025" after "1.25" has four decimals and
    // brings back "1.25".
    const Case cases[] = {
        {"", "1", "1"},
        {"1", "1.", "1."},
        {"1.2", "1.23", "1.23"},
        {"1.23", "1.234", "1.23"}, // a third decimal
        {"1.2", "1.2.", "1.2"},    // a second point
        {"", ".", "."},
        {"12", "12a", "12"},
        {"12", "-12", "12"},
        {"", "\uFF11", ""},    // a full-width digit
        {"1", "1\u0662", "1"}, // an Arabic-Indic digit
        {"5", "5 ", "5"},
        {"1.234", "1.23", "1.23"}, // deleting is always accepted...
        {"1..2x", "1..2", "1..2"}, // ...even into text no edit could make
        {"12.34", "", ""},
        {"1.2", "10.2", "10.2"},    // typed before the point
        {"1.25", "1.0025", "1.25"}, // pasted in the middle
    };
    for (const Case &c : cases)
        EXPECT_EQ(AmountTextInputFormatter::formatEditUpdate(QString::fromUtf8(c.oldValue),
                                                             QString::fromUtf8(c.newValue)),
                  QString::fromUtf8(c.kept))
            << c.oldValue << " -> " << c.newValue;
}

// The same filter, now through real key events in the field, with the total and the controller
// expected to follow each accepted edit.
TEST_F(RedPacketViewTest, TheAmountFieldRefusesEditsAsTyped)
{
    RedPacketView *page = open(group(QStringLiteral("g1")));
    QLineEdit *amount = page->amountField();
    type(amount, QStringLiteral("12.345"));
    EXPECT_EQ(amount->text(), QStringLiteral("12.34"));
    EXPECT_EQ(page->totalLabel()->text(), QStringLiteral("12.34"));
    // Both keys are refused: the point would be the second one and the 9 a third decimal.
    type(amount, QStringLiteral(".9"));
    EXPECT_EQ(amount->text(), QStringLiteral("12.34"));
    // Two deletions turn "12.34" into "12.". The open point stays in the field, while the total
    // reads it as 12.00.
    QTest::keyClick(amount, Qt::Key_Backspace);
    QTest::keyClick(amount, Qt::Key_Backspace);
    EXPECT_EQ(amount->text(), QStringLiteral("12."));
    EXPECT_EQ(page->totalLabel()->text(), QStringLiteral("12.00"));
    type(amount, QStringLiteral("\uFF15x"));
    EXPECT_EQ(amount->text(), QStringLiteral("12."));
    amount->selectAll();
    QTest::keyClick(amount, Qt::Key_Delete);
    EXPECT_EQ(amount->text(), QString());
    EXPECT_EQ(page->totalLabel()->text(), QStringLiteral("0.00"));
    // An emptied field leaves an empty amount in the controller, not "0", although the total shows
    // "0.00".
    EXPECT_EQ(page->controller()->amount(), QString());

    // The count takes digits only; the greeting stops at 20 characters.
    type(page->countField(), QStringLiteral("1a2.3"));
    EXPECT_EQ(page->countField()->text(), QStringLiteral("123"));
    type(page->greetingField(), QStringLiteral("一二三四五六七八九十一二三四五六七八九十多出来"));
    EXPECT_EQ(page->greetingField()->text(), QStringLiteral("一二三四五六七八九十一二三四五六七八九十"));
    EXPECT_EQ(page->controller()->greeting(), page->greetingField()->text());
}

TEST_F(RedPacketViewTest, ThePickerClosedWithoutAPickKeepsTheRecipient)
{
    RedPacketView *page = open(group(QStringLiteral("g1")));
    EXPECT_FALSE(page->recipientRow()->isVisible());
    tapTab(page, 2);
    ASSERT_TRUE(page->recipientRow()->isVisible());
    EXPECT_EQ(page->recipientRow()->text(), QStringLiteral("发给谁"));
    ASSERT_NO_FATAL_FAILURE(
        pickRecipient(page, RedEnvelopeSelectResult{QStringLiteral("u7"), QStringLiteral("安妮")}));
    // The second visit to the picker ends with no result. Name and id must both stay as they were,
    // since the name is what the row shows and the id is what gets sent.
    ASSERT_NO_FATAL_FAILURE(pickRecipient(page, std::nullopt));
    EXPECT_EQ(page->controller()->recipientName(), QStringLiteral("安妮"));
    EXPECT_EQ(page->controller()->recipientUserId(), QStringLiteral("u7"));
    EXPECT_EQ(pickerRoutes, QStringList({QStringLiteral("/memberGroup"), QStringLiteral("/memberGroup")}));
    // The choice survives a round over the other tabs.
    tapTab(page, 1);
    tapTab(page, 2);
    EXPECT_EQ(page->recipientRow()->value(), QStringLiteral("安妮"));
}

TEST_F(RedPacketViewTest, ThePasswordDialogIsAnAlertThatGivesNothingBack)
{
    RedPacketView *page = open(group(QStringLiteral("g1")));
    // The outer optional tells whether the dialog has finished, the inner one is what it returned.
    // Only with both levels can "still open" be told from "closed without a password".
    std::optional<std::optional<QString>> answer;
    // The coroutine reads `page` and `answer` through the lambda's captures, so the lambda has to
    // be a named variable that lives until the coroutine ends. A temporary lambda would be gone
    // when the dialog closes and the code resumes.
    auto asking = [&]() -> QCoro::Task<void> {
        auto shown = DialogPaymentPassword::ask(page, QStringLiteral("1.5"));
        answer = co_await std::move(shown);
    };
    // The coroutine runs at once up to its first wait, so the dialog is already on top in the next
    // statement and no waiting is needed.
    startDetached(asking(), "test: password dialog");
    auto *dialog = qobject_cast<DialogPaymentPassword *>(dialogOnTop());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->amount(), QStringLiteral("1.5"));
    EXPECT_EQ(dialog->messageLabel()->text(), kPrompt);
    auto *box = dialog->findChild<QDialogButtonBox *>();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->buttons().size(), 1);
    EXPECT_EQ(box->standardButton(dialog->closeButton()), QDialogButtonBox::Close);
    EXPECT_TRUE(dialog->findChildren<QLineEdit *>().isEmpty()); // nowhere to type a password
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(root->topWidget(), page);
}

TEST_F(RedPacketViewTest, BehindTheGateTheFlowChecksAsksOnceAndSendsNothing)
{
    seedGroup(QStringLiteral("g1"), QStringLiteral("10"));
    RedPacketView *page = open(group(QStringLiteral("g1")));
    RedPacketController *controller = page->controller();
    dev().clearRequests();

    // A refused input: its toast, no dialog, inputs kept.
    type(page->countField(), QStringLiteral("11"));
    type(page->amountField(), QStringLiteral("1"));
    startDetached(controller->sendPastGate(), "test: send");
    // Behind the gate a validation error is shown as the app-wide toast, not as the page's own
    // bubble that the gate uses.
    ASSERT_TRUE(test_wait::until([] { return IMToast::currentText() == kTooMany; }));
    EXPECT_EQ(dialogOnTop(), nullptr);
    EXPECT_FALSE(controller->isSending());
    EXPECT_EQ(page->countField()->text(), QStringLiteral("11"));

    // Valid inputs: the password dialog with the amount; a second tap meanwhile opens nothing more.
    page->countField()->clear();
    type(page->countField(), QStringLiteral("3"));
    startDetached(controller->sendPastGate(), "test: send");
    auto *dialog = qobject_cast<DialogPaymentPassword *>(dialogOnTop());
    ASSERT_NE(dialog, nullptr);
    // The page is still on the lucky tab, where the amount is the whole sum, so the dialog shows
    // the typed "1" and does not multiply it by the count of 3.
    EXPECT_EQ(dialog->amount(), QStringLiteral("1"));
    EXPECT_TRUE(controller->isSending());
    // The second call must return early because `isSending()` is already true. An unchanged depth
    // proves that no second dialog was stacked on the first.
    const int depth = root->depth();
    startDetached(controller->sendPastGate(), "test: second tap");
    test_wait::drain();
    EXPECT_EQ(root->depth(), depth);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    // Closing the dialog yields no password, so the flow ends there and resets the sending flag,
    // which allows another attempt.
    ASSERT_TRUE(test_wait::until([&] { return !controller->isSending(); }));
    EXPECT_EQ(root->topWidget(), page);
    EXPECT_TRUE(dev().requests().isEmpty());
}

TEST_F(RedPacketViewTest, OnlyASuccessfulReplyClosesThePage)
{
    struct Case {
        std::int64_t status;
        bool closes;
    };
    // Statuses 10000 and 200 both count as success. 10001 is there to show that a neighbouring
    // number does not.
    for (const Case c : {Case{403, false}, Case{10001, false}, Case{10000, true}, Case{200, true}}) {
        SCOPED_TRACE(c.status);
        RedPacketView *page = open(oneToOne(QStringLiteral("u2")));
        QPointer<RedPacketView> guard(page);
        const BaseResponse reply(c.status, QString());
        // The return value tells whether the reply closed the page, and the check on the navigator
        // below confirms it.
        EXPECT_EQ(page->controller()->applySendReply(reply), c.closes);
        test_wait::drain();
        EXPECT_EQ(root->topPage() == page, !c.closes);
        // After a successful reply the page has already been popped. Another pop would hit the
        // empty page at the bottom of the stack.
        if (!c.closes)
            root->pop();
        test_wait::drain();
    }
    // The desktop's own answer to a send is the blocked reply: the page stays.
    RedPacketView *page = open(oneToOne(QStringLiteral("u2")));
    EXPECT_FALSE(page->controller()->applySendReply(DesktopPayment::blockedResponse()));
    EXPECT_EQ(root->topPage(), page);
}

// The group page on the exclusive tab with a chosen recipient, and the one-to-one page, light and dark.
// With TELVI_SHOT_DIR set the windows are kept there as pictures.
TEST_F(RedPacketViewTest, BothPagesFollowTheTheme)
{
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    const QString shotDir = qEnvironmentVariable("TELVI_SHOT_DIR");
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        // Child widgets inherit the window's palette, so setting it once here reaches pages opened
        // later in this round.
        window->setPalette(themes.currentTheme().palette());

        RedPacketView *groupPage = open(group(QStringLiteral("g1")));
        tapTab(groupPage, 2);
        ASSERT_NO_FATAL_FAILURE(
            pickRecipient(groupPage, RedEnvelopeSelectResult{QStringLiteral("u7"), QStringLiteral("安妮")}));
        type(groupPage->amountField(), QStringLiteral("66.6"));
        type(groupPage->greetingField(), QStringLiteral("新年快乐"));
        test_wait::drain(4);
        const QImage shot = window->grab().toImage();
        // A point close to the lower left corner shows the page background. Lightness runs from 0
        // to 255, so 128 splits dark from light without tying the test to exact theme colours.
        const QColor background = shot.pixelColor(4, shot.height() - 4);
        EXPECT_EQ(background.lightness() < 128, dark) << background.name().toStdString();
        // The fields take the card's colour, not a white box of their own.
        QLineEdit *amount = groupPage->amountField();
        // The point lies just inside the left edge of the field at half its height. It is
        // translated to window coordinates because the picture covers the whole window.
        const QColor field = shot.pixelColor(amount->mapTo(window.get(), QPoint(3, amount->height() / 2)));
        EXPECT_EQ(field.lightness() < 128, dark) << field.name().toStdString();
        EXPECT_EQ(groupPage->totalLabel()->text(), QStringLiteral("66.60"));
        if (!shotDir.isEmpty())
            shot.save(
                QDir(shotDir).filePath(dark ? "red-packet-group-dark.png" : "red-packet-group-light.png"));
        root->pop();

        RedPacketView *single = open(oneToOne(QStringLiteral("u2")));
        type(single->amountField(), QStringLiteral("8.8"));
        test_wait::drain(4);
        // The one-to-one page repeats the typed "8.8", whereas the group page above turned "66.6"
        // into "66.60".
        EXPECT_EQ(single->totalLabel()->text(), QStringLiteral("8.8"));
        if (!shotDir.isEmpty())
            window->grab().save(
                QDir(shotDir).filePath(dark ? "red-packet-single-dark.png" : "red-packet-single-light.png"));
        root->pop();
        test_wait::drain();
    }
}

} // namespace red_packet_view_test
