// The circle home (header, announcement, sort row, cards), the reward popup and the detail dialog, light and
// dark, taken from the window and checked where their parts must show. Set CIRCLE_HOME_SHOT_DIR to keep the
// pictures.
#include <QBuffer>
#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

#include "app/components/cached_network_image.h"
#include "app/components/list/refresh_list_view.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/circle/widget/circle_detail_dialog.h"
#include "app/views/circle/widget/reward_popup.h"
#include "devservice/oss_bucket.h"
#include "tests/circle_home/circle_home_fixture.h"
#include "l10n/s.h"

namespace circle_home_shot_test {

using namespace circle_home_fixture;

namespace {

// Saves nothing when the variable is unset or empty. The directory has to exist already, since
// QImage::save does not create it.
void keepShot(const QImage &shot, const QString &name)
{
    if (const QByteArray dir = qgetenv("CIRCLE_HOME_SHOT_DIR"); !dir.isEmpty())
        shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

// Encodes the picture in memory, with the buffer writing straight into the returned bytes, so the
// devservice can serve a cover whose colour is known exactly.
QByteArray solidPng(const QColor &colour)
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

using CircleHomeShot = CircleHome;

TEST_F(CircleHomeShot, TheHomeThePopupAndTheDetailDialogLightAndDark)
{
    signInAs(kViewer);
    // Static, like the page's delays, so it is set back to 120 at the end. With no fade a loaded
    // cover is at full strength when the window is grabbed.
    CachedNetworkImage::fadeDurationMs = 0;
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    OssBucket::of(dev()).putObject(QStringLiteral("circle/cover.png"),
                                   {"image/png", solidPng(QColor(0xE0, 0x40, 0x40)), "", ""});
    // The path must match the key the object was stored under, or the cover never reaches the
    // loaded state awaited below.
    const std::string cover = (dev().baseUrl() + QStringLiteral("/circle/cover.png")).toStdString();
    seedCircle(
        Json{{"img", cover}, {"notice", "周六外拍"}, {"todayActive", 3}, {"createTime", "2026-01-02"}});
    // The viewer follows the circle before the page opens, so the follow button already stands for
    // signing in and its click brings up the reward popup.
    CircleEndpoints::of(dev()).toggleFollow(kCircle, kViewer);
    CircleEndpoints::of(dev()).setSignInReply(
        kCircle, kViewer,
        Json{{"value", 250}, {"nextValue", 300}, {"level", 3}, {"getValue", 5}, {"signDay", 2}});
    notes().setPosts(kAuthor,
                     {post({{"id", 1},
                            {"circleId", "12"},
                            {"isTop", 1},
                            {"title", "圈子公告：本周六外拍"},
                            {"content", "地点在湖边"},
                            {"circleMasterType", 1}}),
                      post({{"id", 2}, {"circleId", "12"}, {"content", "今天的晚霞"}, {"likeTotal", 3}})});
    // Both passes use the same devservice. The sign-in made in the light pass therefore still
    // counts in the dark one, where today's active members read 4 and no longer 3.
    for (const bool dark : {false, true}) {
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        delete window;
        window = nullptr;
        // Opened here with its own size; openHome finds the window and does not make a default
        // one.
        openWindow(800);
        openHome(Json{{"id", kCircle}, {"name", "摄影"}, {"img", cover}});
        settle();
        ASSERT_TRUE(test_wait::until([&] {
            // The cover is looked up by object name on each try, and the null check covers the
            // time before the header has created it.
            auto *image = home->findChild<CachedNetworkImage *>(QStringLiteral("circleHeaderCover"));
            return image && image->state() == CachedNetworkImage::State::loaded;
        }));
        test_wait::drain();
        QImage shot = window->grab().toImage();
        keepShot(shot, QStringLiteral("circle_home_") + mode);
        const qreal dpr = shot.devicePixelRatio();
        // Maps a point of a widget to the window and then to the image, which is in device pixels:
        // at a ratio of 2, window point (10, 20) reads image pixel (20, 40). The shot is captured
        // by reference, so the lambda reads whatever image it holds at the time.
        const auto pixel = [&](QWidget *w, const QPoint &p) {
            return shot.pixelColor((w->mapTo(window, p)) * dpr);
        };
        // The cover shows red under the shade: red leads, darker than the picture.
        const QColor header = pixel(home->descriptionLabel()->parentWidget(), QPoint(4, 4));
        // The cover has red 224 and green 64. Under a half-black shade, for example, they would be
        // 112 and 32: red still leads by 80 and stays below 224, so both checks hold.
        EXPECT_GT(header.red(), header.green() + 40) << "the circle's picture under the header";
        EXPECT_LT(header.red(), 0xE0);
        // The sort row sits on the page's card colour.
        const AppTheme theme = themes.currentTheme();
        // Twenty pixels to the right of the last tab, where the row's background shows and no tab
        // text can be hit.
        const QColor tabs = pixel(home->sortTabs()[2], QPoint(home->sortTabs()[2]->width() + 20, 4));
        EXPECT_LT(std::abs(tabs.lightness() - theme.card.lightness()), 20);

        QTest::mouseClick(home->followButton(), Qt::LeftButton);
        settle();
        ASSERT_TRUE(test_wait::until([&] { return topAs<RewardPopup>() != nullptr; }));
        test_wait::drain();
        shot = window->grab().toImage();
        keepShot(shot, QStringLiteral("circle_reward_popup_") + mode);
        // The backdrop darkens the page around the card.
        EXPECT_LT(shot.pixelColor(QPoint(4, int(shot.height() - 8))).lightness(), 110);
        topAs<RewardPopup>()->dismiss();

        home->showCircleDetail();
        // The dialog is on top as soon as showCircleDetail returns; the drain that follows lets it
        // paint before the picture is taken.
        ASSERT_NE(topAs<CircleDetailDialog>(), nullptr);
        test_wait::drain();
        keepShot(window->grab().toImage(), QStringLiteral("circle_detail_dialog_") + mode);
        EXPECT_EQ(topAs<CircleDetailDialog>()->valueOf(S::current()->circle_active_today()),
                  dark ? QStringLiteral("4人") : QStringLiteral("3人"))
            << "the record as the page loaded it: the viewer's sign-in counts from the next opening";
        topAs<CircleDetailDialog>()->dismiss();
    }
    CachedNetworkImage::fadeDurationMs = 120;
}

} // namespace circle_home_shot_test
