/*
 * Checks how a group's avatar is fetched, cached, drawn and replaced, both in the widget and in
 * the painter used for list rows. Each test sets replies on a development server, creates views or
 * paints rows, waits for loading to end and then compares pixels, states and request counts. The
 * fixture points the image host variable at that server and empties the shared image cache, so
 * fetch counts start cold. A reply has to be set before the view or paint that asks for it.
 */
#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/components/cached_network_image.h"
#include "app/components/image_cache.h"
#include "app/utils/http_group_header_net_work_image.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/server_resource_access_help.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

namespace group_avatar_test {

namespace {

// Encodes a solid square as PNG in memory. PNG is lossless, so tests can compare decoded colours
// exactly. The default side of 120 is larger than the 86 pixels one test expects after decoding,
// which makes downscaling visible.
QByteArray pictureBytes(QColor color, int side = 120)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, "png").write(image));
    return bytes;
}

// What the default avatar looks like in a box of this size.
QImage defaultAvatar(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels. Clearing it makes every pixel the painter leaves
    // alone read as alpha 0.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    HttpGroupHeaderNetWorkImage::paintDefault(painter, QRect(QPoint(0, 0), size));
    return image;
}

// Painting also starts the load: the first call for an id returns a transparent image, and a call
// after the load returns the picture. Some tests therefore call this and ignore the result.
QImage paintRow(const QString &groupId, QSize size = QSize(40, 40))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    HttpGroupHeaderNetWorkImage::paintCached(painter, QRect(QPoint(0, 0), size), groupId);
    return image;
}

// The devservice stands in for the image host.
class GroupAvatarTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        // The base goes first because dev() is needed for the address set below.
        HttpTestBase::SetUp();
        ASSERT_TRUE(m_cacheDir.isValid());
        m_savedCdn = qgetenv("TELVI_IMAGE_CDN_HOST");
        // Kept apart from the value, since qgetenv returns an empty array both for an unset
        // variable and for one set to nothing. TearDown needs the difference to choose between
        // restoring and unsetting.
        m_hadCdn = qEnvironmentVariableIsSet("TELVI_IMAGE_CDN_HOST");
        qputenv("TELVI_IMAGE_CDN_HOST", dev().baseUrl().toUtf8());
        // The folder is switched before clearing, so that clearAll works on the temporary folder
        // of this test.
        ImageCache::instance().setDiskFolder(m_cacheDir.filePath(QStringLiteral("images")));
        ImageCache::instance().clearAll();
        // Without a fade, a picture is at full colour as soon as it has loaded; a grab taken
        // mid-fade would show a blend and break the exact colour checks.
        CachedNetworkImage::fadeDurationMs = 0;
    }
    void TearDown() override
    {
        // Runs while the temporary folder still exists, as that is removed only when the fixture
        // is destroyed.
        ImageCache::instance().clearAll();
        if (m_hadCdn)
            qputenv("TELVI_IMAGE_CDN_HOST", m_savedCdn);
        else
            qunsetenv("TELVI_IMAGE_CDN_HOST");
        HttpTestBase::TearDown();
    }

    // A second call for the same id replaces the reply, which is how tests change a picture on the
    // server. Views keep showing the cached one until it is evicted.
    void serve(const char *gid, QColor color)
    {
        dev().setReply(QStringLiteral("group_avatar/") + QLatin1String(gid),
                       DevService::textReply(pictureBytes(color), "image/png"));
    }
    int fetches(const char *gid)
    {
        return int(dev().requestsFor(QStringLiteral("group_avatar/") + QLatin1String(gid)).size());
    }

    // Failure counts as settled too, so callers that need a picture must also check the state or
    // the colour.
    static bool settled(const HttpGroupHeaderNetWorkImage &view)
    {
        return test_wait::until(
            [&] { return view.avatarView()->state() != CachedNetworkImage::State::loading; });
    }
    // Reads the decoded picture rather than the painted widget. With no picture it returns an
    // invalid QColor, which equals none of the tested colours, so it can be polled while a load is
    // running.
    static QColor centre(const HttpGroupHeaderNetWorkImage &view)
    {
        const QImage image = view.avatarView()->image();
        return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
    }

private:
    QTemporaryDir m_cacheDir;
    QByteArray m_savedCdn;
    bool m_hadCdn = false;
};

} // namespace

TEST_F(GroupAvatarTest, AvatarsLoadFromTheGroupAddressAndFallBackToTheDefault)
{
    serve("g1", Qt::red);
    HttpGroupHeaderNetWorkImage shown(QStringLiteral("g1"), QStringLiteral("t1"), 43, 43);
    // No reply is set for this id, so its load ends in the failed state, while the blank id below
    // has no address to load from.
    HttpGroupHeaderNetWorkImage missing(QStringLiteral("g404"), QString(), 43, 43);
    HttpGroupHeaderNetWorkImage blank(QString(), QString(), 43, 43);
    EXPECT_EQ(shown.avatarAddress(),
              ImageCdnUrl::resolve(ServerResourceAccessHelp::getGroupAvatar(QStringLiteral("g1"))));
    EXPECT_TRUE(shown.avatarAddress().startsWith(dev().baseUrl() + QStringLiteral("/group_avatar/g1?")));
    EXPECT_TRUE(blank.avatarAddress().isEmpty());

    ASSERT_TRUE(settled(shown));
    ASSERT_EQ(shown.avatarView()->state(), CachedNetworkImage::State::loaded);
    // Twice the 43 of the widget in each direction, scaled down from the 120 pixel source.
    EXPECT_EQ(shown.avatarView()->image().size(), QSize(86, 86));
    EXPECT_EQ(centre(shown), QColor(Qt::red));
    const QImage shot = shown.grab().toImage();
    EXPECT_EQ(shot.pixelColor(21, 21), QColor(Qt::red));
    // Rounded corners: the very corner is not painted over.
    EXPECT_NE(shot.pixelColor(0, 0), QColor(Qt::red));

    ASSERT_TRUE(settled(missing));
    EXPECT_EQ(missing.avatarView()->state(), CachedNetworkImage::State::failed);
    const QImage reference = defaultAvatar(QSize(43, 43));
    const QImage missingShot = missing.grab().toImage();
    const QImage blankShot = blank.grab().toImage();
    for (const QPoint p : {QPoint(21, 21), QPoint(10, 30), QPoint(8, 8)}) {
        EXPECT_EQ(missingShot.pixelColor(p), reference.pixelColor(p)) << p.x() << "," << p.y();
        EXPECT_EQ(blankShot.pixelColor(p), reference.pixelColor(p)) << p.x() << "," << p.y();
    }
    EXPECT_EQ(fetches(""), 0);
    EXPECT_EQ(fetches("g1"), 1);
}

TEST_F(GroupAvatarTest, NothingIsShownWhileThePictureLoads)
{
    DevService::Reply held = DevService::textReply(pictureBytes(Qt::red), "image/png");
    // The server keeps the reply back until releaseHeld, so the loading state lasts as long as the
    // checks need.
    held.hold = true;
    dev().setReply(QStringLiteral("group_avatar/g1"), held);
    HttpGroupHeaderNetWorkImage view(QStringLiteral("g1"), QString(), 40, 40);
    // Waits for the request to arrive; before that there is no held reply to release.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_EQ(view.avatarView()->state(), CachedNetworkImage::State::loading);
    QWidget blank;
    blank.resize(40, 40);
    const QImage empty = blank.grab().toImage();
    const QImage shot = view.grab().toImage();
    const QImage fallback = defaultAvatar(QSize(40, 40));
    EXPECT_EQ(shot.pixelColor(20, 20), empty.pixelColor(20, 20));
    // The default avatar must not flash up before the outcome is known.
    EXPECT_NE(shot.pixelColor(8, 8), fallback.pixelColor(8, 8));
    dev().releaseHeld();
    ASSERT_TRUE(settled(view));
    EXPECT_EQ(centre(view), QColor(Qt::red));
}

TEST_F(GroupAvatarTest, AChangedStampEvictsOnceAndReloadsEveryViewOfTheGroup)
{
    serve("g1", Qt::red);
    serve("g2", Qt::green);
    HttpGroupHeaderNetWorkImage first(QStringLiteral("g1"), QStringLiteral("t1"), 40, 40);
    HttpGroupHeaderNetWorkImage second(QStringLiteral("g1"), QStringLiteral("t1"), 40, 40);
    HttpGroupHeaderNetWorkImage other(QStringLiteral("g2"), QStringLiteral("s1"), 40, 40);
    ASSERT_TRUE(settled(first) && settled(second) && settled(other));
    EXPECT_EQ(centre(first), QColor(Qt::red));
    // Two views of one group share a single request.
    EXPECT_EQ(fetches("g1"), 1);

    // The same stamp again changes nothing.
    first.setAvatarUpdateTime(QStringLiteral("t1"));
    // Gives a wrongly started request time to reach the server; counting at once could miss it.
    test_wait::drain();
    EXPECT_EQ(fetches("g1"), 1);

    serve("g1", Qt::blue);
    first.setAvatarUpdateTime(QStringLiteral("t2"));
    EXPECT_EQ(first.avatarUpdateTime(), QStringLiteral("t2"));
    // Only the first view was given the new stamp, yet the second must turn blue as well.
    ASSERT_TRUE(test_wait::until(
        [&] { return centre(first) == QColor(Qt::blue) && centre(second) == QColor(Qt::blue); }));
    EXPECT_EQ(fetches("g1"), 2);
    // The second view learning the same stamp later does not evict again.
    second.setAvatarUpdateTime(QStringLiteral("t2"));
    test_wait::drain();
    EXPECT_EQ(fetches("g1"), 2);
    EXPECT_EQ(centre(other), QColor(Qt::green));
    EXPECT_EQ(fetches("g2"), 1);

    // A view made with an older stamp only remembers it: it shows the cached picture.
    HttpGroupHeaderNetWorkImage stale(QStringLiteral("g1"), QStringLiteral("t1"), 40, 40);
    ASSERT_TRUE(settled(stale));
    EXPECT_EQ(centre(stale), QColor(Qt::blue));
    EXPECT_EQ(fetches("g1"), 2);

    // The group cache's eviction (with the new stamp) reloads the views; their owners' later stamp
    // update is then no news.
    serve("g1", Qt::yellow);
    run(ServerResourceAccessHelp::updateGroupAvatarCache(QStringLiteral("g1"), QStringLiteral("t3")));
    ASSERT_TRUE(test_wait::until(
        [&] { return centre(first) == QColor(Qt::yellow) && centre(stale) == QColor(Qt::yellow); }));
    first.setAvatarUpdateTime(QStringLiteral("t3"));
    second.setAvatarUpdateTime(QStringLiteral("t3"));
    test_wait::drain();
    // One fetch each for the first load, t2 and t3.
    EXPECT_EQ(fetches("g1"), 3);
}

TEST_F(GroupAvatarTest, StampNewsIsAChangeFromAKnownStamp)
{
    struct Step {
        const char *gid;
        const char *stamp;
        bool news;
    };
    // Order matters, as each step builds on the stamps remembered before it. For g1, the first t1
    // is no news, t2 after t1 is, and a blank changes nothing, so the next t2 is still known. The
    // final t1 is news again: any difference counts, not just a later stamp. Each group has its
    // own memory, so the first t2 for g2 is no news.
    const Step steps[] = {
        {"g1", "", false},   {"g1", "t1", false}, {"g1", "t1", false}, {"g1", "t2", true}, {"g1", "", false},
        {"g1", "t2", false}, {"g2", "t2", false}, {"g2", "t1", true},  {"", "t9", false},  {"g1", "t1", true},
    };
    int i = 0;
    for (const Step &s : steps) {
        EXPECT_EQ(
            ServerResourceAccessHelp::isNewGroupAvatarStamp(QLatin1String(s.gid), QLatin1String(s.stamp)),
            s.news)
            << "step " << i;
        ++i;
    }
}

TEST_F(GroupAvatarTest, ThePainterForListRowsLoadsFallsBackAndFollowsReplacements)
{
    serve("g1", Qt::red);
    // Connected before the first paint, so no signal can be missed.
    QSignalSpy updated(&GroupAvatarRows::instance(), &GroupAvatarRows::updated);

    // Blank ids paint the default at once and fetch nothing.
    const QImage reference = defaultAvatar(QSize(40, 40));
    EXPECT_EQ(paintRow(QString()).pixelColor(20, 20), reference.pixelColor(20, 20));

    // First paint: nothing while it loads.
    const QImage loading = paintRow(QStringLiteral("g1"));
    EXPECT_EQ(loading.pixelColor(20, 20).alpha(), 0);
    ASSERT_TRUE(test_wait::until([&] { return updated.count() >= 1; }));
    EXPECT_EQ(updated.first().first().toString(), QStringLiteral("g1"));
    const QImage loaded = paintRow(QStringLiteral("g1"));
    EXPECT_EQ(loaded.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(loaded.pixelColor(0, 0).alpha(), 0); // rounded corner
    // Rows asked again paint from the table.
    for (int i = 0; i < 3; ++i)
        paintRow(QStringLiteral("g1"));
    test_wait::drain();
    EXPECT_EQ(fetches("g1"), 1);

    // A failed fetch shows the default avatar.
    paintRow(QStringLiteral("g404"));
    // A failed load emits the signal as well, otherwise the row would never be repainted with the
    // default.
    ASSERT_TRUE(test_wait::until([&] { return updated.count() >= 2; }));
    const QImage failed = paintRow(QStringLiteral("g404"));
    for (const QPoint p : {QPoint(20, 20), QPoint(8, 8)})
        EXPECT_EQ(failed.pixelColor(p), reference.pixelColor(p));

    // A replaced picture: the table forgets it, says so, and the next paint fetches the new one.
    serve("g1", Qt::blue);
    const int before = int(updated.count());
    run(ServerResourceAccessHelp::updateGroupAvatarCache(QStringLiteral("g1")));
    // The eviction has already emitted once when run returns. The second signal, awaited below,
    // comes when the new picture has loaded.
    EXPECT_EQ(updated.count(), before + 1);
    // Transparent rather than the old red, and this paint is what starts the new fetch.
    EXPECT_EQ(paintRow(QStringLiteral("g1")).pixelColor(20, 20).alpha(), 0);
    ASSERT_TRUE(test_wait::until([&] { return updated.count() >= before + 2; }));
    EXPECT_EQ(paintRow(QStringLiteral("g1")).pixelColor(20, 20), QColor(Qt::blue));
    EXPECT_EQ(fetches("g1"), 2);
}

} // namespace group_avatar_test
