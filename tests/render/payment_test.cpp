/*
 * Checks how the desktop app refuses purchases and what its shop preview dialog shows. The gate
 * returns false with or without a context widget; the context only decides whether the prompt
 * appears as a text toast on its page or as the short toast over the window. The preview tests
 * first build the dialog alone from table cases, then open it through navigators, where buying
 * leads to the same prompt and closing ends the awaited task. Screen tests share a fixture whose
 * toast clock moves only by hand, and the prompt comparisons need the simplified Chinese strings
 * loaded first.
 */
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "app/desktop/desktop_payment.h"
#include "app/desktop/desktop_workspace.h"
#include "app/generated/toolkit_locale.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/text_toast.h"
#include "app/utils/toast_bubble.h"
#include "app/utils/ui_clock.h"
#include "app/views/shop/desktop_shop_preview.h"
#include "l10n/s.h"
#include "tests/support/wait_until.h"

namespace payment_test {

namespace {

using namespace std::chrono_literals;

const QString kPrompt = QStringLiteral("请在App端支付购买");

// Empty when the page has no toast or one of another kind, since qobject_cast gives null in both
// cases; callers can compare the text without a null check.
QString toastOn(QWidget *page)
{
    auto *bubble = qobject_cast<ToastBubble *>(TextToast::current(page));
    return bubble ? bubble->text() : QString();
}

// A window with a root navigator and a page on it; the app's short toast lies over the window. Time of
// the toasts runs on the manual clock.
class PaymentScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt,
                              QStringLiteral("CN")}); // the prompt checked here is simplified Chinese
        // From here a toast's time passes only through ui_clock::advance, so the expiry test can
        // stop one millisecond short of the end.
        ui_clock::setManual(true);
        Navigator::setTransitionDurationMs(0);
        window = std::make_unique<QWidget>();
        window->resize(900, 600);
        root = new Navigator(window.get());
        root->setRoot(true);
        root->setGeometry(window->rect());
        page = new QWidget;
        auto *column = new QVBoxLayout(page);
        button = new QPushButton(QStringLiteral("充值"), page);
        column->addWidget(button);
        pane = new QWidget(page);
        // The mark is what the last test relies on: a preview opened from inside this pane has to
        // land on paneNav, not on root.
        desktop_workspace::markDetailPane(pane);
        auto *paneColumn = new QVBoxLayout(pane);
        paneNav = new Navigator(pane);
        paneColumn->addWidget(paneNav);
        column->addWidget(pane, 1);
        paneChild = new QWidget;
        // Gives paneNav a depth of 1, the value later checked to show that a dialog went
        // elsewhere.
        paneNav->pushPage(paneChild, Navigator::Transition::none);
        root->pushPage(page, Navigator::Transition::none);
        IMToast::setOverlayHost(window.get());
        window->show();
        ASSERT_TRUE(test_wait::forExposed(window.get()));
    }
    void TearDown() override
    {
        // The host is cleared before the window dies, so the toast code is not left with a pointer
        // to a destroyed widget.
        IMToast::setOverlayHost(nullptr);
        window.reset();
        ui_clock::setManual(false);
    }

    // The only owning member. The raw pointers below are filled by SetUp and must not be used once
    // TearDown has reset the window.
    std::unique_ptr<QWidget> window;
    Navigator *root = nullptr;
    QWidget *page = nullptr;
    QPushButton *button = nullptr;
    QWidget *pane = nullptr;
    Navigator *paneNav = nullptr;
    QWidget *paneChild = nullptr;
};

TEST_F(PaymentScreen, allowWithoutAContextShowsTheShortToastAndRefuses)
{
    EXPECT_FALSE(DesktopPayment::allow(nullptr));
    EXPECT_TRUE(test_wait::until([] { return IMToast::currentText() == kPrompt; }));
    EXPECT_EQ(TextToast::current(page), nullptr);
}

TEST_F(PaymentScreen, allowWithAContextShowsTheTextToastOverItsPageForThreeSeconds)
{
    EXPECT_FALSE(DesktopPayment::allow(button));
    EXPECT_EQ(toastOn(page), kPrompt);
    // Lets pending work run first, so a short toast queued by mistake would be there for the next
    // check to catch.
    test_wait::drain();
    EXPECT_EQ(IMToast::currentToast(), nullptr);
    ui_clock::advance(2999ms);
    EXPECT_EQ(toastOn(page), kPrompt);
    // 2999 + 1 = 3000 ms: the toast is gone at exactly three seconds, not some time after.
    ui_clock::advance(1ms);
    EXPECT_EQ(TextToast::current(page), nullptr);
}

TEST_F(PaymentScreen, aContextNoLongerShownFallsBackToTheShortToast)
{
    // Only the button is hidden and its page stays visible, so the fallback hangs on the context
    // widget itself.
    button->hide();
    EXPECT_FALSE(DesktopPayment::allow(button));
    EXPECT_TRUE(test_wait::until([] { return IMToast::currentText() == kPrompt; }));
    EXPECT_EQ(TextToast::current(page), nullptr);
}

// Uses no fixture, so this test sets up no window or overlay host. The refusal must not depend on
// a toast having somewhere to appear.
TEST(PaymentGate, allowWithoutAnyHostStillRefuses)
{
    EXPECT_FALSE(DesktopPayment::allow(nullptr));
    test_wait::drain();
    EXPECT_EQ(IMToast::currentToast(), nullptr);
}

TEST(PaymentGate, blockedResponseIsALocalFailureWithThePrompt)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    const BaseResponse reply = DesktopPayment::blockedResponse();
    EXPECT_EQ(reply.status, 403);
    // The error flag stays false although the reply is a failure; callers have to go by
    // isSuccess(), which is false here with status 403.
    EXPECT_FALSE(reply.error);
    EXPECT_TRUE(reply.data.is_null());
    EXPECT_EQ(reply.msg, kPrompt);
    EXPECT_EQ(reply.getMsg(), kPrompt);
    EXPECT_FALSE(reply.isSuccess());
    // With null data there is nothing to read, so the typed read gives an empty value.
    EXPECT_FALSE(reply.read<Json>().value.has_value());
}

struct PreviewCase {
    const char *name;
    DesktopShopPreviewOrder order;
    QString title;
    QString content;
    bool buy;
};

// The cases' texts are the simplified Chinese ones.
class ShopPreviewContent : public ::testing::TestWithParam<PreviewCase> {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    }
};

TEST_P(ShopPreviewContent, titleLinesAndButtonsFollowTheOrder)
{
    const PreviewCase &c = GetParam();
    // Built directly, without a navigator or an event loop, since only the labels and buttons are
    // checked.
    DesktopShopPreview dialog(c.order);
    EXPECT_EQ(dialog.titleLabel()->text(), c.title);
    EXPECT_EQ(dialog.contentLabel()->text(), c.content);
    EXPECT_EQ(dialog.contentLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(dialog.contentLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
    ASSERT_NE(dialog.closeButton(), nullptr);
    auto *box = dialog.findChild<QDialogButtonBox *>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->standardButton(dialog.closeButton()), QDialogButtonBox::Close);
    // The accessor returns null when the order has a number, so it must be tested before use.
    EXPECT_EQ(dialog.buyButton() != nullptr, c.buy);
    if (c.buy) {
        EXPECT_EQ(dialog.buyButton()->text(), QStringLiteral("购买"));
    }
    // Counting the box's buttons also catches an extra one that neither accessor returns.
    EXPECT_EQ(box->buttons().size(), c.buy ? 2 : 1);
}

// A nonblank order number decides both the order title and the missing buy button. The content
// joins name, price with ¥, and order number in that order, one per line, leaving out empty parts;
// with all three empty a placeholder stands in.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShopPreviewContent,
    ::testing::Values(PreviewCase{"goods",
                                  {QStringLiteral("蓝牙耳机"), QStringLiteral("199.00"), std::nullopt},
                                  QStringLiteral("商品信息"),
                                  QStringLiteral("蓝牙耳机\n¥199.00"),
                                  true},
                      PreviewCase{"orderNumberOnly",
                                  {std::nullopt, std::nullopt, QStringLiteral("NO20240101")},
                                  QStringLiteral("订单信息"),
                                  QStringLiteral("订单号 NO20240101"),
                                  false},
                      PreviewCase{"everything",
                                  {QStringLiteral("茶叶"), QStringLiteral("58"), QStringLiteral("A1")},
                                  QStringLiteral("订单信息"),
                                  QStringLiteral("茶叶\n¥58\n订单号 A1"),
                                  false},
                      PreviewCase{
                          "nothing", {}, QStringLiteral("商品信息"), QStringLiteral("暂无详情"), true},
                      // Blank values count as empty, so a blank order number is no order.
                      PreviewCase{"blanksAreTrimmed",
                                  {QStringLiteral("  书 "), QStringLiteral(" "), QStringLiteral("\t")},
                                  QStringLiteral("商品信息"),
                                  QStringLiteral("书"),
                                  true},
                      // A name from the peer is shown as text, never as markup.
                      PreviewCase{"markupStaysText",
                                  {QStringLiteral("<b>x</b>"), std::nullopt, std::nullopt},
                                  QStringLiteral("商品信息"),
                                  QStringLiteral("<b>x</b>"),
                                  true}),
    [](const ::testing::TestParamInfo<PreviewCase> &info) { return std::string(info.param.name); });

// Looks only at the top entry: null when the navigator is empty, when the top is not a dialog, or
// when it is another kind of dialog.
DesktopShopPreview *previewOn(Navigator *nav)
{
    QWidget *top = nav->topWidget();
    if (!top || nav->kindOf(top) != Navigator::EntryKind::dialog)
        return nullptr;
    return qobject_cast<DesktopShopPreview *>(top);
}

TEST_F(PaymentScreen, buyShowsTheRefusalAndKeepsTheDialogAndCloseEndsIt)
{
    bool closed = false;
    // Context and flag come in as parameters, which the coroutine keeps in its own frame across
    // the suspension.
    auto watch = [](QWidget *context, bool *done) -> QCoro::Task<void> {
        auto showing = showDesktopShopPreview(
            context, DesktopShopPreviewOrder{QStringLiteral("耳机"), QStringLiteral("9.9"), std::nullopt});
        // The flag is set only past this await, so it tells that the preview's task has ended, not
        // merely that the dialog was opened.
        co_await std::move(showing);
        *done = true;
    };
    startDetached(watch(button, &closed), "test: shop preview");
    // Read without waiting: the dialog has to be on the navigator by the time startDetached
    // returns.
    DesktopShopPreview *dialog = previewOn(root);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(paneNav->depth(), 1);

    QTest::mouseClick(dialog->buyButton(), Qt::LeftButton);
    // The toast belongs to the page that hosts the dialog, not to the fixture's page underneath.
    QWidget *dialogPage = root->hostOf(dialog);
    EXPECT_EQ(toastOn(dialogPage), kPrompt);
    EXPECT_EQ(previewOn(root), dialog);
    // Gives a wrongly ended task the chance to set the flag before it is checked.
    test_wait::drain();
    EXPECT_FALSE(closed);

    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(test_wait::until([&] { return closed; }));
    EXPECT_EQ(previewOn(root), nullptr);
}

// Any order body with the three optional texts can be handed over as it is.
struct OrderBody {
    std::optional<QString> name;
    std::optional<QString> price;
    std::optional<QString> orderNo;
    // A field beyond the three texts, there to show that a body carrying more is still accepted.
    std::optional<QString> image;
};

TEST_F(PaymentScreen, fromInsideADetailPaneTheDialogStaysInThePane)
{
    const OrderBody order{std::nullopt, std::nullopt, QStringLiteral("X9"),
                          QStringLiteral("https://img/a.png")};
    // paneChild sits on paneNav inside the marked pane, so the nearest navigator takes the dialog
    // and root stays without one.
    startDetached(showDesktopShopPreview(paneChild, order), "test: shop preview in pane");
    DesktopShopPreview *dialog = previewOn(paneNav);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(previewOn(root), nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), S::current()->shop_order_info());
    EXPECT_EQ(dialog->buyButton(), nullptr);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    // The dialog may leave the navigator after the click returns, so this polls instead of
    // checking at once.
    EXPECT_TRUE(test_wait::until([&] { return previewOn(paneNav) == nullptr; }));
}

} // namespace

} // namespace payment_test
