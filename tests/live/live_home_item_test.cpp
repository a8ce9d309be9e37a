// The live room card: what it shows of a record, and its cover as it loads or fails.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QListView>
#include <QPainter>

#include "app/theme/theme_constants.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "app/views/live/live_home_item.h"
#include "tests/support/http_test_support.h"
#include "tests/support/scripted_tcp_server.h"
#include "tests/support/wait_until.h"

namespace live_home_item_test {
namespace {

// Answers with a solid 400 × 300 PNG encoded in memory. The body is built before the header
// because Content-Length has to be the size of the encoded bytes, not of the pixels. One flat
// colour lets a test compare a single painted pixel after any scaling or cropping.
QByteArray pngReply(QColor colour)
{
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray body;
    QBuffer buffer(&body);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: image/png\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// Fills just the four text fields the cards here differ in. The counters stay as the entity's
// defaults, so a test that wants a count sets it on the result.
live::LiveHomeListDetailEntity room(const QString &title, const QString &nickname, const QString &cover)
{
    live::LiveHomeListDetailEntity r;
    r.liveRoomTitle = title;
    r.nickname = nickname;
    r.liveCoverUrl = cover;
    r.liveUserId = QStringLiteral("s1");
    return r;
}

class LiveHomeItemTest : public HttpTestBase {};

} // namespace

TEST_F(LiveHomeItemTest, ShowsTheRoomAndItsCoverOrTheFailure)
{
    ScriptedTcpServer covers;
    covers.start();
    // The red picture answers the first record's /cover.png. The 404 is keyed by /broken, the
    // start of the second record's /broken.png, so one card succeeds and the other fails within
    // the same test.
    covers.script(ScriptedTcpServer::Action::sendRaw, pngReply(Qt::red));
    covers.scriptFor("/broken", ScriptedTcpServer::Action::sendRaw,
                     "HTTP/1.1 404 Not Found\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    LiveHomeListModel model;
    std::vector<live::LiveHomeListDetailEntity> records = {
        room(QStringLiteral("晚间音乐会，一起来听歌吧，今晚有很多好听的歌曲等你来点播，不见不散哦朋友们，还有"
                            "抽奖和礼物等着大家一起来参加"),
             QStringLiteral("一二三四五六七八九"), covers.baseUrl() + QStringLiteral("/cover.png")),
        room(QStringLiteral("短标题"), QStringLiteral("一二三四五六七八"),
             covers.baseUrl() + QStringLiteral("/broken.png")),
    };
    // The second record's count is left unset on purpose, so that its card shows how an absent
    // count is written: "0".
    records[0].liveUserCount = 12;
    model.setRecords(records);
    QListView view;
    LiveHomeItem delegate;
    view.setModel(&model);
    view.setItemDelegate(&delegate);
    // A cover arrives after the card was first painted, so the viewport has to be told to repaint.
    // qOverload<> picks the update() without arguments among its overloads.
    QObject::connect(&delegate, &LiveHomeItem::picturesArrived, view.viewport(),
                     qOverload<>(&QWidget::update));
    view.resize(360, 1200);
    view.show();

    const RowLayout first = delegate.layoutInView(&view, model.index(0));
    const RowLayout second = delegate.layoutInView(&view, model.index(1));
    // A nickname keeps at most eight characters. The nine-character one loses its last and gains
    // three dots, while the one of exactly eight stays whole, which pins both sides of the limit.
    EXPECT_EQ(first.text(QStringLiteral("nickname")), QStringLiteral("一二三四五六七八..."));
    EXPECT_EQ(second.text(QStringLiteral("nickname")), QStringLiteral("一二三四五六七八"));
    EXPECT_EQ(first.text(QStringLiteral("count")), QStringLiteral("12"));
    EXPECT_EQ(second.text(QStringLiteral("count")), QStringLiteral("0"));
    EXPECT_EQ(first.text(QStringLiteral("badge")), QStringLiteral("直播中"));
    // One line break means two lines. The cut title ends in the single character "…", unlike the
    // nickname's three separate dots.
    EXPECT_EQ(first.text(QStringLiteral("title")).count(QLatin1Char('\n')), 1) << "two lines at most";
    EXPECT_TRUE(first.text(QStringLiteral("title")).endsWith(QStringLiteral("…")));
    EXPECT_EQ(first.rect(QStringLiteral("cover")).height(), LiveHomeItem::kCoverHeight);
    EXPECT_EQ(first.rect(QStringLiteral("cover")).width(), view.viewport()->width());

    // Both fetches end: the red cover is painted, the broken one shows the failure.
    const QString firstCover = first.text(QStringLiteral("cover"));
    // The layout's "cover" text is the key under which the picture cache is asked below, for a
    // failure as well as for a picture.
    const QString brokenCover = second.text(QStringLiteral("cover"));
    // Each round renders the viewport again, so the delegate paints with whatever has arrived by
    // then. The cache pointer is tested before the two lookups, and the wait ends only when both
    // outcomes are there.
    ASSERT_TRUE(test_wait::until([&] {
        QImage shot(view.viewport()->size(), QImage::Format_ARGB32);
        view.viewport()->render(&shot);
        return delegate.covers() && delegate.covers()->failed(brokenCover) &&
               !delegate.covers()->picture(firstCover).isNull();
    }));
    // The layout is taken again because the earlier one was made before the fetch had failed and
    // has no error part.
    const RowLayout failed = delegate.layoutInView(&view, model.index(1));
    EXPECT_EQ(failed.text(QStringLiteral("cover.error")), QStringLiteral("加载失败了"));
    EXPECT_FALSE(delegate.layoutInView(&view, model.index(0)).contains(QStringLiteral("cover.error")));
    QImage shot(view.viewport()->size(), QImage::Format_ARGB32);
    view.viewport()->render(&shot);
    const QPoint inCover = first.rect(QStringLiteral("cover")).center();
    // The sample lies 40 pixels below the cover's centre.
    EXPECT_EQ(shot.pixelColor(inCover.x(), inCover.y() + 40), QColor(Qt::red));
    // Decoded at the card's width, not at the picture's own.
    EXPECT_EQ(delegate.covers()->picture(firstCover).width(),
              int(std::lround(view.viewport()->width() * view.devicePixelRatioF())));
}

// A card without a cover shows the failure on the page's background of the theme, never a light box on a
// dark page.
TEST_F(LiveHomeItemTest, TheCoverFailureFollowsTheTheme)
{
    struct Case {
        const char *what;
        const AppTheme &theme;
    };
    const Case cases[] = {
        {"light", theme_constants::lightTheme()},
        {"dark", theme_constants::darkTheme()},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        LiveHomeListModel model;
        // With an empty cover address there is no fetch to wait for: the layout must contain the
        // error part at once.
        model.setRecords({room(QStringLiteral("无封面"), QStringLiteral("Lin"), QString())});
        QListView view;
        // The palette is set before the card is laid out and painted, and the expected colour is
        // read from the same theme, so the dark round would catch a fixed light colour.
        view.setPalette(k.theme.palette());
        LiveHomeItem delegate;
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.resize(360, 600);
        view.show();
        const RowLayout layout = delegate.layoutInView(&view, model.index(0));
        ASSERT_TRUE(layout.contains(QStringLiteral("cover.error")));
        QImage shot(view.viewport()->size(), QImage::Format_ARGB32);
        view.viewport()->render(&shot);
        const QRect cover = layout.rect(QStringLiteral("cover"));
        // Corners of the box, away from the failure picture and the badge.
        for (const QPoint at : {cover.topLeft() + QPoint(4, 4), cover.bottomLeft() + QPoint(4, -4)})
            EXPECT_EQ(shot.pixelColor(at), k.theme.palette().color(QPalette::AlternateBase))
                << at.x() << "," << at.y();
    }
}

} // namespace live_home_item_test
