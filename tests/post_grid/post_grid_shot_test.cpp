// Grids of both variants, light and dark, with covers from the devservice bucket, play and review badges,
// liked and unliked hearts and a long title: the picture is taken from the window and checked where the
// cards' parts must show. Set POST_GRID_SHOT_DIR to keep the pictures.
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/dynamics/api_dynamics.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "devservice/oss_bucket.h"
#include "tests/post_grid/post_grid_fixture.h"

namespace post_grid_shot_test {

using namespace post_grid_fixture;

namespace {

// One seeded picture: its bucket key, which is also its URL path at the service, the two ends of a
// vertical gradient, and the size the post claims for it. The stored PNG is smaller than that, so
// the size matters to the post's record and not to the image file.
struct Cover {
    const char *key;
    QColor top;
    QColor bottom;
    QSize size;
};

const std::vector<Cover> kCovers = {
    {"covers/sea.png", QColor(0x3A, 0x7B, 0xD5), QColor(0x00, 0xD2, 0xFF), QSize(1080, 1440)},
    {"covers/sunset.png", QColor(0xF8, 0x5F, 0x73), QColor(0xFB, 0xC0, 0x6A), QSize(1080, 720)},
    {"covers/forest.png", QColor(0x13, 0x4E, 0x5E), QColor(0x71, 0xB2, 0x80), QSize(1080, 1920)},
    {"covers/violet.png", QColor(0x8E, 0x2D, 0xE2), QColor(0xE0, 0xC3, 0xFC), QSize(1080, 1080)},
};

// Paints the gradient from top to bottom and returns it encoded as PNG. Each side is a sixth of
// the claimed one, so 1080 by 1440 becomes 180 by 240: the proportions stay while there is far
// less to encode and load.
QByteArray gradientPng(const Cover &cover)
{
    QImage image(cover.size / 6, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0, cover.top);
    gradient.setColorAt(1, cover.bottom);
    painter.fillRect(image.rect(), gradient);
    // Painting ends here, before the image is read back for encoding.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Compares red, green and blue one by one; the tolerance itself still passes and alpha is ignored.
// At 24, a green of 0x63 accepts 0x4B to 0x7B.
bool near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class PostGridShot : public PostGrid {
protected:
    // Stores the four pictures first, then builds six posts whose cover URLs point at them; rows 1
    // and 4 share one picture, and so do rows 3 and 5. The checks in the test rely on this row
    // order: row 1 is a video with review state 0 and row 2 has the long title.
    QList<Json> seededPosts()
    {
        OssBucket &bucket = OssBucket::of(dev());
        for (const Cover &c : kCovers)
            bucket.putObject(QString::fromLatin1(c.key), {"image/png", gradientPng(c), "", ""});
        const QString base = dev().baseUrl() + QLatin1Char('/');
        const auto cover = [&](int i) {
            return Json::array({(base + QLatin1String(kCovers[size_t(i)].key))});
        };
        const auto size = [&](int i) {
            return sized(kCovers[size_t(i)].size.width(), kCovers[size_t(i)].size.height());
        };
        return {
            post({{"title", "海边的清晨，风很轻"},
                  {"fileUrls", cover(0)},
                  {"size", size(0)},
                  {"likeTotal", 12},
                  {"userNickName", "小林同学"},
                  {"auditStatus", 1}}),
            post({{"type", 2},
                  {"title", "日落时分的城市天际线"},
                  {"fileUrls", cover(1)},
                  {"size", size(1)},
                  {"userNickName", "阿哲"},
                  {"auditStatus", 0}}),
            post({{"title", "一条很长很长的标题，用来看看它在卡片里怎样被截成两行并且在末尾加上省略号的样子"},
                  {"fileUrls", cover(2)},
                  {"size", size(2)},
                  {"likeTotal", 3},
                  {"userNickName", "森林里的旅行者小王"},
                  {"auditStatus", 2}}),
            post({{"title", ""},
                  {"content", R"(@{"name":"小林同学","userId":"g1"} 周末一起去看展吧)"},
                  {"fileUrls", cover(3)},
                  {"size", size(3)},
                  {"likeTotal", 0},
                  {"userNickName", "Violet"},
                  {"auditStatus", 1}}),
            post({{"type", 2},
                  {"title", "夜跑打卡"},
                  {"fileUrls", cover(1)},
                  {"size", size(1)},
                  {"likeTotal", 99},
                  {"userNickName", "跑者"},
                  {"auditStatus", 1}}),
            post({{"title", "午后的紫色花园"},
                  {"fileUrls", cover(3)},
                  {"size", size(3)},
                  {"userNickName", "花"},
                  {"auditStatus", 3}}),
        };
    }
};

TEST_F(PostGridShot, BothVariantsLightAndDarkShowTheirCards)
{
    signInAs(kViewer);
    // Seeded once, so all four passes show the same posts and pictures.
    const QList<Json> posts = seededPosts();
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool dark : {false, true}) {
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        for (const Variant variant : {Variant::dynamicsItem, Variant::itemView}) {
            const char *name = variant == Variant::dynamicsItem ? "dynamics_item" : "item_view";
            SCOPED_TRACE(std::string(name) + (dark ? " dark" : " light"));
            open(variant, posts, 900);
            grid->setLikeAnimationMs(0);
            grid->setStyleSheet(
                QStringLiteral("background: %1").arg(themes.currentTheme().scaffoldBackground.name()));
            // The viewer likes the first and the third post.
            for (const int row : {0, 2}) {
                // A tap on a liked post takes the like away, so a row that already holds one is
                // left alone.
                const bool wasLiked = model->at(row).isLike;
                if (!wasLiked) {
                    // The spy listens before the tap so that the answer cannot be missed, and the
                    // wait settles one like before the next row is tapped.
                    QSignalSpy finished(model, &PostGridModel::likeFinished);
                    tap(row, QStringLiteral("like"));
                    ASSERT_TRUE(test_wait::forSpy(finished, 1));
                }
            }
            grid->viewport()->repaint();
            RowAvatarCache *covers = grid->cellDelegate()->covers();
            // Pictures arrive asynchronously, so the grab has to wait until the cache holds one
            // for each row's cover.
            ASSERT_TRUE(test_wait::until([&] {
                for (int row = 0; row < model->size(); ++row) {
                    if (covers->picture(layoutOf(row).text(QStringLiteral("cover"))).isNull())
                        return false;
                }
                return true;
            }));
            // The hearts at rest (the animation takes no time here).
            ASSERT_TRUE(test_wait::until(
                [&] { return !grid->likeProgress(idOf(0)) && !grid->likeProgress(idOf(2)); }));
            // The grab renders the window anew, so it takes in the covers and hearts waited for
            // above.
            const QImage shot = window->grab().toImage();
            ASSERT_FALSE(shot.isNull());
            // Saved ahead of the colour checks, so a run that fails them still leaves its picture,
            // such as post_grid_item_view_dark.png.
            if (const QByteArray dir = qgetenv("POST_GRID_SHOT_DIR"); !dir.isEmpty())
                shot.save(QDir(QString::fromLocal8Bit(dir))
                              .filePath(QStringLiteral("post_grid_%1_%2.png")
                                            .arg(QLatin1String(name),
                                                 dark ? QLatin1String("dark") : QLatin1String("light"))));
            // Layout rectangles use the viewport's logical coordinates while the image counts
            // device pixels. With a ratio of 2 and the viewport 50 below the window's top, the
            // point (10, 20) is read at (20, 140).
            const qreal dpr = shot.devicePixelRatio();
            const QPoint origin = grid->viewport()->mapTo(window, QPoint(0, 0));
            const auto pixel = [&](const QPoint &p) { return shot.pixelColor(((p + origin) * dpr)); };

            // Covers: the bucket's picture at the cover's middle (every cover is at least 100 high).
            const RowLayout first = layoutOf(0);
            const QRect cover = first.rect(QStringLiteral("cover"));
            const QColor middle = pixel(cover.center());
            // The expected colour lies halfway between the ends of the first gradient: 0x3A and
            // 0x00 give 0x1D, 0x7B and 0xD2 give 0xA6, 0xD5 and 0xFF give 0xEA.
            EXPECT_TRUE(near(middle, QColor(0x1D, 0xA6, 0xEA), 40)) << middle.name().toStdString();
            // A liked heart is filled with the accent; an unliked one is hollow (card colour inside).
            EXPECT_TRUE(
                near(pixel(first.rect(QStringLiteral("heart")).center()), QColor::fromRgba(0xFF0063FF)));
            const RowLayout unliked = layoutOf(1);
            EXPECT_TRUE(
                near(pixel(unliked.rect(QStringLiteral("heart")).center()), themes.currentTheme().card));
            // The play badge darkens the cover behind it.
            const QRect play = unliked.rect(QStringLiteral("play"));
            ASSERT_FALSE(play.isEmpty());
            // Reads three pixels below and three above the badge's top edge, halfway across. The
            // gradient hardly changes over six pixels, so a darker lower point comes from the
            // badge.
            EXPECT_LT(pixel(play.topLeft() + QPoint(play.width() / 2, 3)).lightness(),
                      pixel(play.topLeft() + QPoint(play.width() / 2, -3)).lightness());
            // The card's own colour below the cover.
            EXPECT_TRUE(
                near(pixel(QPoint(cover.left() + 3, cover.bottom() + 5)), themes.currentTheme().card, 8));
            // The layout joins a title's lines with newlines, so one newline means two lines and
            // none means a single line.
            EXPECT_EQ(layoutOf(2).text(QStringLiteral("title")).count(QLatin1Char('\n')),
                      variant == Variant::dynamicsItem ? 1 : 0);
            EXPECT_EQ(layoutOf(1).contains(QStringLiteral("review")), variant == Variant::itemView);
            // The grid lives inside this window and goes with it; clearing the pointer leaves
            // nothing dangling before the next pass opens another.
            delete window;
            window = nullptr;
        }
    }
}

} // namespace post_grid_shot_test
