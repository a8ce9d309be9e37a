// The live room's gift panel against the devservice's catalogue and balance: the grid, the selection, and
// the payment gate that stops sending and recharging on the desktop.
#include "tests/live/live_room_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "app/desktop/desktop_payment.h"
#include "app/utils/text_toast.h"
#include "app/utils/toast_bubble.h"
#include "app/views/live/view/live_gift_panel.h"

namespace live_gift_panel_test {
namespace {

using live::GiftCell;
using live::GiftPanelView;

const QString kGiftsPath = QStringLiteral("io-live/api/live/gift/list");

class LiveGiftPanelTest : public LiveRoomFixture {
protected:
    std::unique_ptr<GiftPanelView> openPanel()
    {
        auto panel = std::make_unique<GiftPanelView>(&controller);
        QSignalSpy loaded(panel.get(), &GiftPanelView::loaded);
        panel->resize(375, GiftPanelView::kHeight);
        panel->show();
        EXPECT_TRUE(test_wait::until([&] { return loaded.count() == 1; }));
        return panel;
    }
    static QString toastOver(QWidget *page)
    {
        auto *bubble = qobject_cast<ToastBubble *>(TextToast::current(page));
        return bubble ? bubble->text() : QString();
    }

    live::LiveController controller;
};

} // namespace

// The catalogue in four columns with the first gift selected (its "送出" in place of its name), prices with
// a decimal and the balance deciphered; a tap selects another.
TEST_F(LiveGiftPanelTest, TheCatalogueWithTheFirstGiftSelectedAndTheBalance)
{
    const auto panel = openPanel();
    ASSERT_EQ(panel->cells().size(), 6);
    EXPECT_EQ(panel->balanceLabel()->text(), QStringLiteral("100.0"));
    EXPECT_EQ(panel->selectedIndex(), 0);
    const QStringList prices{"1.0金币", "2.0金币", "5.2金币", "10.0金币", "188.0金币", "520.0金币"};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        GiftCell *cell = panel->cells()[i];
        ASSERT_TRUE(cell->priceLabel());
        EXPECT_EQ(cell->priceLabel()->text(), prices[i]);
        EXPECT_EQ(cell->sendButton()->isVisible(), i == 0);
        EXPECT_EQ(cell->nameLabel()->isVisible(), i != 0);
        EXPECT_NEAR(double(cell->width()) / cell->height(), GiftPanelView::kCellAspect, 0.02);
    }
    EXPECT_EQ(panel->cells()[4]->geometry().top(), panel->cells()[0]->geometry().bottom() + 1)
        << "the fifth gift opens the second row";
    EXPECT_EQ(panel->cells()[1]->nameLabel()->text(), QStringLiteral("棒棒糖"));

    QTest::mouseClick(panel->cells()[2], Qt::LeftButton);
    EXPECT_EQ(panel->selectedIndex(), 2);
    EXPECT_TRUE(panel->cells()[2]->sendButton()->isVisible());
    EXPECT_FALSE(panel->cells()[2]->nameLabel()->isVisible());
    EXPECT_TRUE(panel->cells()[0]->nameLabel()->isVisible());
    EXPECT_FALSE(panel->cells()[0]->sendButton()->isVisible());
}

// "送出" and "充值" stop at the payment gate: the prompt, no request, no message, the panel stays.
TEST_F(LiveGiftPanelTest, SendingAndRechargingStopAtThePaymentGate)
{
    const auto panel = openPanel();
    ASSERT_FALSE(panel->cells().isEmpty());
    const qsizetype before = dev().requests().size();
    panel->cells()[0]->sendButton()->click();
    test_wait::drain();
    EXPECT_EQ(toastOver(panel.get()), DesktopPayment::prompt());
    EXPECT_TRUE(panel->isVisible());
    ui_clock::advance(TextToast::displayDuration + std::chrono::milliseconds(500));
    test_wait::drain();
    ASSERT_TRUE(test_wait::until([&] { return toastOver(panel.get()).isEmpty(); }));
    panel->rechargeButton()->click();
    test_wait::drain();
    EXPECT_EQ(toastOver(panel.get()), DesktopPayment::prompt());
    EXPECT_EQ(dev().requests().size(), before) << "nothing asked of the service";
}

// No gifts: an empty grid and the balance. A gift without a price has no price line; a refused catalogue
// leaves the panel empty and still asks the balance.
TEST_F(LiveGiftPanelTest, EmptyUnpricedAndRefusedCatalogues)
{
    dev().queueReply(kGiftsPath, dev().envelopeReply(10000, Json{{"lists", Json::array()}}));
    {
        const auto panel = openPanel();
        EXPECT_TRUE(panel->cells().isEmpty());
        EXPECT_EQ(panel->balanceLabel()->text(), QStringLiteral("100.0"));
    }
    dev().queueReply(kGiftsPath,
                     dev().envelopeReply(10000, Json{{"lists", Json::array({Json{{"giftName", "无价"}}})}}));
    {
        const auto panel = openPanel();
        ASSERT_EQ(panel->cells().size(), 1);
        EXPECT_FALSE(panel->cells()[0]->priceLabel());
    }
    dev().queueReply(kGiftsPath, dev().envelopeReply(10001, std::nullopt, QStringLiteral("礼物暂不可用")));
    {
        const auto panel = openPanel();
        EXPECT_TRUE(panel->cells().isEmpty());
        EXPECT_EQ(panel->balanceLabel()->text(), QStringLiteral("100.0"));
    }
}

// On a window wide enough that the second row has to scroll, the scroll bar stays dark like the panel
// behind it: no light groove or arrow buttons on the dark sheet.
TEST_F(LiveGiftPanelTest, TheScrollBarOfATallGridStaysDark)
{
    const auto panel = openPanel();
    panel->resize(470, GiftPanelView::kHeight);
    test_wait::drain();
    auto *scroll = panel->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    QScrollBar *bar = scroll->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible()) << "two rows of tall cells do not fit this panel";
    ASSERT_GT(bar->maximum(), 0);
    const QImage shot = panel->grab().toImage();
    const QRect area(bar->mapTo(panel.get(), QPoint(0, 0)), bar->size());
    ASSERT_FALSE(area.isEmpty());
    int lightest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            lightest = std::max(lightest, QColor(shot.pixel(x, y)).lightness());
    }
    EXPECT_LT(lightest, 128) << "a light bar on the dark panel";
    EXPECT_LE(bar->width(), 6);
}

TEST(LiveGiftPriceText, AtLeastOneDecimal)
{
    const std::pair<double, const char *> cases[] = {{10, "10.0"}, {5.2, "5.2"},   {0.5, "0.5"},
                                                     {0, "0.0"},   {1.25, "1.25"}, {520, "520.0"}};
    for (const auto &[price, text] : cases)
        EXPECT_EQ(GiftCell::priceText(price), QString::fromLatin1(text)) << price;
}

} // namespace live_gift_panel_test
