// Circle-home and feed cards, the action sheet and the share sheet, light and dark, with pictures from the
// devservice bucket: the picture is taken from the window and checked where the cards' parts must show. Set
// CIRCLE_CARDS_SHOT_DIR to keep the pictures.
#include <QBuffer>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "app/views/uzone/widget/dynamics_action_modal.h"
#include "app/views/uzone/widget/share_page.h"
#include "devservice/oss_bucket.h"
#include "tests/circle_cards/circle_cards_fixture.h"

namespace circle_cards_shot_test {

using namespace circle_cards_fixture;

namespace {

// Paints a top-to-bottom gradient and encodes it as PNG in memory. The colour of a drawn tile can
// then be worked out: at half height it is the mean of the two ends.
QByteArray gradientPng(const QColor &top, const QColor &bottom)
{
    QImage image(240, 320, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Compares channel by channel and leaves alpha out. The limit is inclusive: with a tolerance of 6,
// a red of 250 matches 244 but not 243.
bool near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Writes nothing when the variable is unset or empty. The result of the save is not looked at, so
// a folder that does not exist loses the picture without failing the test.
void keep(const QImage &shot, const QString &name)
{
    if (const QByteArray dir = qgetenv("CIRCLE_CARDS_SHOT_DIR"); !dir.isEmpty())
        shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

} // namespace

class CircleCardsShot : public CircleCards {
protected:
    // Stores the pictures as circle/p0.png and up and returns their addresses in that order. The
    // colour pairs repeat after three, so p3 would look like p0. A second call stores the same
    // bytes under the same keys, so the home and feed lists can share them.
    Json pictures(int count)
    {
        OssBucket &bucket = OssBucket::of(dev());
        // The first pair runs from (0x3A, 0x7B, 0xD5) to (0x00, 0xD2, 0xFF), whose middle is about
        // (0x1D, 0xA6, 0xEA): the blue expected at the centre of the first tile. A change to these
        // colours has to go into that check too.
        const QColor tops[] = {QColor(0x3A, 0x7B, 0xD5), QColor(0xF8, 0x5F, 0x73), QColor(0x13, 0x4E, 0x5E)};
        const QColor bottoms[] = {QColor(0x00, 0xD2, 0xFF), QColor(0xFB, 0xC0, 0x6A),
                                  QColor(0x71, 0xB2, 0x80)};
        Json list = Json::array();
        for (int i = 0; i < count; ++i) {
            const QString key = QStringLiteral("circle/p%1.png").arg(i);
            bucket.putObject(key, {"image/png", gradientPng(tops[i % 3], bottoms[i % 3]), "", ""});
            list.push_back((dev().baseUrl() + QLatin1Char('/') + key).toStdString());
        }
        return list;
    }

    // Waits until every picture the shown cards draw has arrived.
    bool picturesArrived()
    {
        // Reads the layouts afresh on each try. Regions named "grid:" and "cover" hold the
        // picture's address in their text, and one picture that is still null fails the try. A
        // list without such regions passes at once.
        return test_wait::until([&] {
            for (int row = 0; row < model->size(); ++row) {
                const RowLayout l = layoutOf(row);
                for (const RowLayout::Region &r : l.regions())
                    if ((r.name.startsWith(QLatin1String("grid:")) || r.name == QLatin1String("cover")) &&
                        delegate->pictures()->picture(r.text).isNull())
                        return false;
            }
            return true;
        });
    }

    QImage shoot()
    {
        // repaint() draws immediately instead of queuing an update, so the cards are drawn with
        // the arrived pictures before the window is grabbed.
        list->viewport()->repaint();
        return window->grab().toImage();
    }
};

TEST_F(CircleCardsShot, HomeAndFeedCardsAndTheSheetsLightAndDark)
{
    signInAs(kViewer);
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    const Json three = pictures(3);
    const Json one = Json::array({three[0]});
    const QList<Json> home = {
        post({{"id", 1},
              {"isTop", 1},
              {"title", "圈子公告：本周六线下聚会"},
              {"content", "欢迎大家报名参加，地点在市图书馆。"},
              {"circleId", "12"},
              {"circleName", "摄影爱好者"},
              {"type", 1},
              {"fileUrls", three},
              {"userNickName", "圈主老王"},
              {"circleMasterType", 1},
              {"vipType", 2},
              {"circleLevel", 3}}),
        post({{"id", 2},
              {"oldPostId", 9},
              {"oldIsDelStatus", 0},
              {"content", "转一条好内容"},
              {"userNickName", "小林"},
              {"circleMasterType", 2},
              {"vipType", 1},
              {"likeTotal", 5},
              {"isLike", 1},
              {"circleId", "12"},
              {"circleName", "摄影爱好者"}}),
        post({{"id", 3},
              {"type", 2},
              {"fileUrls", one},
              {"content", "夜跑打卡，今天 10 公里"},
              {"userNickName", "跑者"},
              {"circleId", "0"},
              {"tagse", Json::array({"运动", "夜跑"})},
              {"commentTotal", 4}}),
    };
    const QList<Json> feed = {
        post({{"id", 4},
              {"type", 1},
              {"fileUrls", pictures(3)},
              {"content", "周末的海边，风很轻"},
              {"likeTotal", 12},
              {"isLike", 1},
              {"commentTotal", 3},
              {"distanceStr", "1.2km"}}),
        post({{"id", 5},
              {"type", 2},
              {"fileUrls", one},
              {"content", R"(@{"name":"小林","userId":"v1"} 一起来跑步)"},
              {"userNickName", "阿哲"}}),
        post({{"id", 6}, {"userId", "10004"}, {"content", "系统通知：圈子功能升级完成。"}}),
    };
    for (const bool dark : {false, true}) {
        // The mode is set before the window is opened, so the cards are built and painted under
        // the theme being checked.
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const AppTheme theme = themes.currentTheme();

        open(Variant::home, home, 1100);
        list->setStyleSheet(QStringLiteral("background: %1").arg(theme.scaffoldBackground.name()));
        // The tap is followed by a forced layout and a return to the top, so that the regions read
        // below match what the window shows.
        tap(0, QStringLiteral("fold"));
        list->doItemsLayout();
        list->scrollToTop();
        ASSERT_TRUE(picturesArrived());
        QImage shot = shoot();
        keep(shot, QStringLiteral("circle_home_cards_") + mode);
        const qreal dpr = shot.devicePixelRatio();
        // Regions are in the viewport's logical pixels, the shot in device pixels. A point is
        // moved by the viewport's place in the window and then scaled: (10, 20) with an origin of
        // (0, 50) and a ratio of 2 reads the pixel at (20, 140).
        const QPoint origin = list->viewport()->mapTo(window, QPoint(0, 0));
        const auto pixel = [&](const QPoint &p) { return shot.pixelColor((p + origin) * dpr); };
        const RowLayout pinned = layoutOf(0);
        // The pinned card's tint beside its avatar; the unpinned card's own colour.
        EXPECT_TRUE(near(
            pixel(pinned.rect(QStringLiteral("avatar")).topLeft() - QPoint(6, 0)),
            dark ? CirclePostDelegate::kPinnedBackgroundDark : CirclePostDelegate::kPinnedBackground, 6));
        EXPECT_TRUE(
            near(pixel(layoutOf(1).rect(QStringLiteral("avatar")).topLeft() - QPoint(6, 0)), theme.card, 6));
        // The first tile shows its picture (blue at the middle).
        EXPECT_TRUE(
            near(pixel(pinned.rect(QStringLiteral("grid:0")).center()), QColor(0x1D, 0xA6, 0xEA), 40));
        // The liked heart is filled with the accent.
        EXPECT_TRUE(
            near(pixel(layoutOf(1).rect(QStringLiteral("heart")).center()), QColor(0x00, 0x63, 0xFF), 40));

        // The feed gets a window of its own. The pointer is cleared with the delete so that
        // nothing can reach the old window through it.
        delete window;
        window = nullptr;
        open(Variant::feed, feed, 1100);
        list->setStyleSheet(QStringLiteral("background: %1").arg(theme.scaffoldBackground.name()));
        ASSERT_TRUE(picturesArrived());
        shot = shoot();
        keep(shot, QStringLiteral("circle_feed_cards_") + mode);
        const RowLayout video = layoutOf(1);
        const QRect play = video.rect(QStringLiteral("play"));
        // An empty rectangle would put the two samples below at meaningless places, so the test
        // stops here.
        ASSERT_FALSE(play.isEmpty());
        // Asks for the viewport's place again, because the origin worked out above belongs to the
        // home window, now deleted.
        const auto feedPixel = [&](const QPoint &p) {
            return shot.pixelColor((p + list->viewport()->mapTo(window, QPoint(0, 0))) *
                                   shot.devicePixelRatio());
        };
        // Two samples in the middle column of the mark, 4 pixels inside its top edge and 4 pixels
        // above it. Comparing them with each other needs no fixed colour, so the check serves both
        // themes.
        EXPECT_LT(feedPixel(play.topLeft() + QPoint(play.width() / 2, 4)).lightness(),
                  feedPixel(play.topLeft() + QPoint(play.width() / 2, -4)).lightness())
            << "the play mark darkens the cover";

        tap(0, QStringLiteral("more"));
        ASSERT_NE(topAs<CommentMenuSheet>(), nullptr);
        test_wait::drain();
        keep(window->grab().toImage(), QStringLiteral("circle_action_sheet_") + mode);
        QTest::mouseClick(topAs<CommentMenuSheet>()->row(QStringLiteral("分享")), Qt::LeftButton);
        ASSERT_NE(topAs<SharePage>(), nullptr);
        test_wait::drain();
        keep(window->grab().toImage(), QStringLiteral("circle_share_sheet_") + mode);
        delete window;
        window = nullptr;
    }
}

} // namespace circle_cards_shot_test
