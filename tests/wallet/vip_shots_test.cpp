// The VIP centre, its agreement and the bubble shop with its VIP tip, light and dark: the pages take the
// theme's colours. With TELVI_SHOT_DIR set the windows are kept there as pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <QTest>

#include "app/components/confirm_dialog.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/sp_util.h"
#include "app/views/my/bubble_mall_page.h"
#include "app/views/my/license_agreement_page.h"
#include "app/views/my/vip_view.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace vip_shots_test {

namespace {

// Takes the pictures of the VIP pages and compares a background pixel with the theme, so a page
// that ignores the theme fails even when no pictures are kept.
class VipShotsTest : public RedWalletFixture {
protected:
    // A dialog's barrier darkens the page under it, so only pages have their background checked.
    void shoot(const QString &name, bool dark, bool page = true)
    {
        test_wait::drain(4);
        const QImage shot = window->grab().toImage();
        // The sample is three pixels in from the bottom left corner, taken as the page's bare
        // background.
        const QColor corner = shot.pixelColor(3, shot.height() - 3);
        if (page)
            EXPECT_EQ(corner.lightness() < 128, dark)
                << name.toStdString() << " " << corner.name().toStdString();
        if (const QString dir = qEnvironmentVariable("TELVI_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(dir).filePath(
                name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
    }
};

} // namespace

TEST_F(VipShotsTest, VipCentreAgreementAndBubbleShopFollowTheTheme)
{
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        window->setPalette(themes.currentTheme().palette());
        // The user's data is shared and outlives the pages, so both rounds set userVip to "0"
        // before a page is built; the tip dialog further down is expected for this user.
        UserInfoVm::instance().patchCurrentUser([](AuthedInfo &user) { user.userVip = QStringLiteral("0"); });

        auto *vip = new VipView;
        root->pushPage(vip, Navigator::Transition::none);
        settle();
        QTest::mouseClick(vip->tabs().at(1), Qt::LeftButton);
        settle();
        // The cards come with the chosen tab, so an empty list would mean there is nothing to
        // select or to picture.
        ASSERT_FALSE(vip->durationCards().isEmpty());
        vip->selectItem(1);
        // This toggles the consent. The view is new in each round, so both pictures show the same
        // state.
        vip->flipConsent();
        shoot(QStringLiteral("vip-centre"), dark);

        QTest::mouseClick(vip->agreementLink(), Qt::LeftButton);
        ASSERT_TRUE(test_wait::until([this] { return topPageAs<LicenseAgreementPage>() != nullptr; }));
        shoot(QStringLiteral("vip-agreement"), dark);
        // First the agreement goes, then the VIP centre under it.
        root->pop();
        root->pop();
        test_wait::drain();

        // Stored before the page is built, because the shop takes its selection from the saved
        // value; the check for 2 below confirms it.
        run(SpUtil::saveAirBubbles(2));
        auto *mall = new BubbleMallPage;
        root->pushPage(mall, Navigator::Transition::none);
        test_wait::drain();
        ASSERT_EQ(mall->selected(), 2);
        shoot(QStringLiteral("bubble-mall"), dark);
        // Applying the bubble at index 3 brings up the tip dialog, which the next check needs
        // before the picture is taken.
        QTest::mouseClick(mall->applyButtons().at(3), Qt::LeftButton);
        test_wait::drain();
        ASSERT_NE(mall->tipDialog(), nullptr);
        shoot(QStringLiteral("bubble-mall-tip"), dark, false);
        // The tip lies over the shop, so it is dismissed before the page is popped.
        mall->tipDialog()->dismiss();
        root->pop();
        test_wait::drain();
    }
}

} // namespace vip_shots_test
