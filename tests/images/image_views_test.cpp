/*
 * Drives the picture widgets from address to painted pixels. A local server plays the image CDN,
 * the widgets load through the shared ImageCache, and the number of requests the server saw tells
 * whether memory, disk or the network supplied a picture. Loading is asynchronous, so tests wait
 * for a view to leave its loading state before they look at its image. The cache, the environment
 * and several static settings are shared by the whole process, so the fixture starts each test
 * with an empty cache in a folder of its own and cleans up afterwards.
 */
#include <QBuffer>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/app_init_config.h"
#include "app/components/cached_network_image.h"
#include "app/components/default_avatar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/image_cache.h"
#include "app/components/image_extension.h"
#include "app/components/image_viewer.h"
#include "app/components/name_badge.h"
#include "app/components/network_img_layer.h"
#include "app/components/theme_switcher_image.h"
#include "app/components/vip_badge.h"
#include "app/components/zoomable_image_view.h"
#include "app/router/fade_route.h"
#include "app/router/navigator.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/server_resource_access_help.h"
#include "engine/services/color_scheme_service.h"
#include "tests/support/http_test_support.h"

namespace image_views_test {

namespace {

// Fails the running test, naming the format, when no writer for it is available, for example when
// an image plugin is not installed.
QByteArray encode(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image)) << format;
    return bytes;
}

// One flat colour, so a single pixel still has the exact colour after scaling in a lossless
// format. The default shape is twice as wide as high, which makes a swapped or ignored side show
// up in the decoded size.
QByteArray pictureBytes(QColor color, int width = 400, int height = 200, const char *format = "png")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return encode(image, format);
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000)
{
    return test_wait::until(condition, timeoutMs);
}

// The devservice stands in for the image CDN; bucket URLs (a remote https host) resolve to it.
class ImageViewsTest : public HttpTestBase {
protected:
    // The base class goes first because the address of its server becomes the CDN host below.
    void SetUp() override
    {
        HttpTestBase::SetUp();
        ASSERT_TRUE(m_cacheDir.isValid());
        setEnv("TELVI_IMAGE_CDN_HOST", dev().baseUrl().toUtf8());
        setEnv("TELVI_OSS_BUCKET_HOST", "https://media-bucket.oss-region.provider.test");
        setEnv("TELVI_OSS_PROVIDER_DOMAIN", "provider.test");
        // The folder is switched before clearAll, so that the clearing works on the test's own
        // folder and not on one set earlier.
        ImageCache::instance().setDiskFolder(m_cacheDir.filePath(QStringLiteral("images")));
        ImageCache::instance().clearAll();
        // Without a fade, grabbed pixels do not depend on how far an animation has got.
        CachedNetworkImage::fadeDurationMs = 0;
    }
    // Undoes SetUp in reverse: the server of the base class goes last, after the cache is empty
    // and the environment is back.
    void TearDown() override
    {
        NetworkImgLayer::firstViewMetrics = nullptr;
        ImageCache::instance().clearAll();
        // Newest first, so a variable set twice ends at its oldest value. A null value means the
        // variable did not exist and is removed again.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first);
            else
                qputenv(it->first, it->second);
        }
        HttpTestBase::TearDown();
    }
    // Keeps the pointer to the name, not a copy, so only string literals or other lasting text may
    // be passed.
    void setEnv(const char *name, const QByteArray &value)
    {
        m_saved.emplace_back(name, qgetenv(name));
        qputenv(name, value);
    }
    QString cdn(const QString &path) const { return dev().baseUrl() + QLatin1Char('/') + path; }
    // Hides the base class's dev() with a const one, so that the const helpers cdn() and fetches()
    // can use it. The cast is well defined because the fixture object itself is not const.
    DevService &dev() const { return const_cast<ImageViewsTest *>(this)->HttpTestBase::dev(); }
    // The path is given without a query; avatar and viewer pictures are requested with one and are
    // still counted here.
    int fetches(const QString &path) const { return int(dev().requestsFor(path).size()); }

    // Waits for the end of loading and only then asks how it ended, so a failed load returns false
    // at once instead of using up the whole timeout.
    static bool loaded(CachedNetworkImage *view)
    {
        return waitFor([view] { return view->state() != CachedNetworkImage::State::loading; }) &&
               view->state() == CachedNetworkImage::State::loaded;
    }

private:
    // Destroyed with the fixture, after TearDown, so the folder still exists when the cache is
    // cleared there.
    QTemporaryDir m_cacheDir;
    std::vector<std::pair<const char *, QByteArray>> m_saved;
};

} // namespace

TEST_F(ImageViewsTest, PicturesLoadThroughTheCacheAndASecondShowMakesNoRequest)
{
    dev().setReply(QStringLiteral("img/a.png"), DevService::textReply(pictureBytes(Qt::green), "image/png"));
    const QString url = cdn(QStringLiteral("img/a.png"));

    CachedNetworkImage first;
    // A side of 0 is left open and follows from the other one: 400 by 200 at width 50 becomes 50
    // by 25.
    first.setDecodeSize(QSize(50, 0));
    first.setUrl(url);
    ASSERT_TRUE(loaded(&first));
    // Decoded at the display size with the picture's own aspect ratio, not at 400 by 200.
    EXPECT_EQ(first.image().size(), QSize(50, 25));
    EXPECT_EQ(first.image().pixelColor(10, 10), QColor(Qt::green));
    EXPECT_EQ(fetches(QStringLiteral("img/a.png")), 1);

    CachedNetworkImage second;
    second.setDecodeSize(QSize(50, 0));
    second.setUrl(url);
    ASSERT_TRUE(loaded(&second));
    EXPECT_EQ(second.image().size(), QSize(50, 25));
    // Still one request after the second view, so the picture came out of the cache.
    EXPECT_EQ(fetches(QStringLiteral("img/a.png")), 1);
    // A memory hit hands out a copy: the cached picture is still whole for the view after that.
    CachedNetworkImage again;
    again.setDecodeSize(QSize(50, 0));
    again.setUrl(url);
    ASSERT_TRUE(loaded(&again));
    EXPECT_EQ(again.image().size(), QSize(50, 25));
    EXPECT_EQ(again.image().pixelColor(10, 10), QColor(Qt::green));
    EXPECT_EQ(fetches(QStringLiteral("img/a.png")), 1);

    // Memory gone: the bytes come from disk, and another decode size needs no fetch either.
    ImageCache::instance().clearMemory();
    CachedNetworkImage third;
    // This time the height is given: 100 high makes it 200 wide. The stored bytes must be the full
    // picture, since one kept at 50 by 25 could not serve this size properly.
    third.setDecodeSize(QSize(0, 100));
    third.setUrl(url);
    ASSERT_TRUE(loaded(&third));
    EXPECT_EQ(third.image().size(), QSize(200, 100));
    EXPECT_EQ(fetches(QStringLiteral("img/a.png")), 1);

    // After an eviction the picture is fetched again.
    foundations_test::run(ImageCache::instance().evict(url), 5000);
    EXPECT_FALSE(ImageCache::instance().containsOnDisk(url));
    CachedNetworkImage fourth;
    fourth.setDecodeSize(QSize(50, 0));
    fourth.setUrl(url);
    ASSERT_TRUE(loaded(&fourth));
    // The count rises to 2 only if the eviction removed the copy in memory too, as the address and
    // the decode size are the same as before.
    EXPECT_EQ(fetches(QStringLiteral("img/a.png")), 2);
    // Evicting what is not cached completes normally.
    foundations_test::run(ImageCache::instance().evict(cdn(QStringLiteral("never/seen.png"))), 5000);
}

TEST_F(ImageViewsTest, DiskCacheKeepsTheNewestFilesAndRefetchesStaleOnes)
{
    const int oldMax = ImageCache::maxDiskFiles;
    // Low enough for the third picture to push one out.
    ImageCache::maxDiskFiles = 2;
    QStringList urls;
    for (int i = 0; i < 3; ++i) {
        const QString path = QStringLiteral("img/n%1.png").arg(i);
        dev().setReply(path, DevService::textReply(pictureBytes(Qt::black, 8, 8), "image/png"));
        urls << cdn(path);
        CachedNetworkImage view;
        view.setUrl(urls.last());
        ASSERT_TRUE(loaded(&view));
        // Older files first, an hour apart.
        QFile file(ImageCache::instance().fileFor(urls.last()));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Gives the files ages of 4, 3 and 2 hours for i = 0, 1 and 2. When the third picture is
        // stored, the first file is thus clearly the oldest, without relying on how finely the
        // file system records times. The file has to be open for its time to be set.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(3600 * (i - 4)),
                                     QFileDevice::FileModificationTime));
    }
    int onDisk = 0;
    for (const QString &url : urls)
        onDisk += ImageCache::instance().containsOnDisk(url) ? 1 : 0;
    EXPECT_EQ(onDisk, 2);
    EXPECT_FALSE(ImageCache::instance().containsOnDisk(urls.first()));
    ImageCache::maxDiskFiles = oldMax;

    // A stale file is not used: the picture is fetched again.
    const auto oldStale = ImageCache::stalePeriod;
    // The newest file was dated two hours back, so a limit of one hour makes it stale.
    ImageCache::stalePeriod = std::chrono::hours(1);
    // The copy in memory has to go, or the age of the file on disk would never matter.
    ImageCache::instance().clearMemory();
    CachedNetworkImage again;
    again.setUrl(urls.last());
    ASSERT_TRUE(loaded(&again));
    // One request from the loop and one for the stale file.
    EXPECT_EQ(fetches(QStringLiteral("img/n2.png")), 2);
    // A fresh one is used as it is.
    ImageCache::instance().clearMemory();
    CachedNetworkImage fresh;
    fresh.setUrl(urls.last());
    ASSERT_TRUE(loaded(&fresh));
    // The refetch wrote a new file with the current time, so this load is within the hour and the
    // count stays at 2.
    EXPECT_EQ(fetches(QStringLiteral("img/n2.png")), 2);
    ImageCache::stalePeriod = oldStale;
}

TEST_F(ImageViewsTest, WebpAndJpegDecodeThroughTheImagePlugins)
{
    dev().setReply(QStringLiteral("img/w.webp"),
                   DevService::textReply(pictureBytes(Qt::blue, 64, 32, "webp"), "image/webp"));
    dev().setReply(QStringLiteral("img/j.jpg"),
                   DevService::textReply(pictureBytes(Qt::red, 64, 32, "jpeg"), "image/jpeg"));
    // Only the size is compared, because both formats may alter colours slightly. No decode size
    // is set, so the pictures keep their own 64 by 32.
    for (const QString &path : {QStringLiteral("img/w.webp"), QStringLiteral("img/j.jpg")}) {
        CachedNetworkImage view;
        view.setUrl(cdn(path));
        ASSERT_TRUE(loaded(&view)) << path.toStdString();
        EXPECT_EQ(view.image().size(), QSize(64, 32));
    }
}

TEST_F(ImageViewsTest, FailuresAndForeignSchemesShowTheErrorWithoutFetching)
{
    dev().setReply(QStringLiteral("img/missing.png"), DevService::textReply("nope", "text/plain", 404));
    // Labelled as a PNG, so only the attempt to decode it can show that it is none.
    dev().setReply(QStringLiteral("img/garbage.png"), DevService::textReply("not a picture", "image/png"));
    QTemporaryDir dir;
    const QString localFile = dir.filePath(QStringLiteral("secret.png"));
    // A genuine picture, so the two local cases below can fail only because such addresses are
    // refused, not because the file is missing or broken.
    ASSERT_TRUE(QImage(QSize(4, 4), QImage::Format_RGB32).save(localFile));

    const QString cases[] = {
        cdn(QStringLiteral("img/missing.png")),
        cdn(QStringLiteral("img/garbage.png")),
        QUrl::fromLocalFile(localFile).toString(),
        localFile,
        QStringLiteral("ftp://127.0.0.1/x.png"),
        QStringLiteral("data:image/png;base64,iVBORw0KGgo="),
        QString(),
    };
    // An empty address counts as a failure as well; the view must not stay in its loading state
    // for it.
    for (const QString &url : cases) {
        CachedNetworkImage view;
        view.setUrl(url);
        EXPECT_TRUE(waitFor([&] { return view.state() == CachedNetworkImage::State::failed; }))
            << url.toStdString();
        EXPECT_TRUE(view.image().isNull());
    }
    // Only the two http addresses reached the network; undecodable bytes are not kept.
    EXPECT_EQ(dev().requests().size(), 2);
    EXPECT_FALSE(ImageCache::instance().containsOnDisk(cdn(QStringLiteral("img/garbage.png"))));
}

TEST_F(ImageViewsTest, AFailedPictureShowsABrokenPictureGlyph)
{
    CachedNetworkImage view;
    view.resize(48, 48);
    view.setUrl(QString()); // fails at once
    ASSERT_EQ(view.state(), CachedNetworkImage::State::failed);
    QImage shot(48, 48, QImage::Format_ARGB32);
    // A new QImage has undefined content, and the pixel checks below take white to mean "not
    // painted".
    shot.fill(Qt::white);
    view.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren); // the view alone, no window background

    // Drawn only in the glyph's grey (blended into the background at its edges), nothing outside its
    // 24 px box in the middle.
    const int glyphGrey = CachedNetworkImage::brokenImageColor().red();
    int painted = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c == QColor(Qt::white))
                continue;
            ++painted;
            EXPECT_TRUE(c.red() == c.green() && c.green() == c.blue() && c.red() >= glyphGrey - 2)
                << x << "," << y << " " << c.name().toStdString();
            // The box starts at (48 - 24) / 2 = 12 and covers the pixels 12 to 35 in both
            // directions.
            EXPECT_TRUE(QRect(12, 12, 24, 24).contains(x, y)) << x << "," << y;
        }
    }
    // Needed because the loop would also pass for a view that painted nothing.
    EXPECT_GT(painted, 60);
    // Probes single spots of the shape, which the count and the colour check cannot tell from a
    // plain grey block.
    const auto dark = [&](int x, int y) { return qGray(shot.pixel(x, y)) < 200; };
    EXPECT_TRUE(dark(24, 14)) << "top edge of the frame";
    EXPECT_TRUE(dark(24, 32)) << "bottom edge of the frame";
    EXPECT_TRUE(dark(18, 17)) << "the sun";
    EXPECT_EQ(shot.pixelColor(21, 24), QColor(Qt::white)) << "the tear between the two halves";
}

TEST_F(ImageViewsTest, NetworkImgLayerDecodeWidthFollowsTheBoxShape)
{
    // A pixel ratio of 2 and a view width of 2880.
    NetworkImgLayer::firstViewMetrics = [] { return NetworkImgLayer::ViewMetrics{2.0, 2880.0}; };
    ImageExtension::devicePixelRatioOverride = 2.0;
    const struct {
        double width;
        double height;
        int decodeWidth;
    } cases[] = {{100, 200, 200}, {200, 100, 2880}, {50, 50, 100}, {10.25, 20, 21}, {0.5, 1, 1}};
    // A box that is at least as high as wide decodes at its width times the ratio: 100 becomes
    // 200, and 10.25 gives 20.5, rounded to 21. A box wider than high takes the full view width,
    // 2880. The height stays 0 so that it follows the picture.
    for (const auto &c : cases) {
        NetworkImgLayer layer(QString(), c.width, c.height);
        EXPECT_EQ(layer.setMemCacheSizes(), c.decodeWidth) << c.width << "x" << c.height;
        EXPECT_EQ(layer.imageView()->decodeSize(), QSize(c.decodeWidth, 0));
    }
    // The first view's metrics are read once: a later change does not reach an existing layer.
    NetworkImgLayer wide(QString(), 300, 100);
    NetworkImgLayer::firstViewMetrics = [] { return NetworkImgLayer::ViewMetrics{1.0, 800.0}; };
    // Reading the metrics again would give 800 here.
    EXPECT_EQ(wide.setMemCacheSizes(), 2880);
    EXPECT_EQ(ImageExtension::cacheSize(2.5, nullptr), 5);
    ImageExtension::devicePixelRatioOverride = 1.5;
    EXPECT_EQ(ImageExtension::cacheSize(3, nullptr), 5); // 4.5 rounds away from zero
}

TEST_F(ImageViewsTest, NetworkImgLayerMovesBucketAddressesToTheCdn)
{
    dev().setReply(QStringLiteral("p/pic.png"), DevService::textReply(pictureBytes(Qt::yellow), "image/png"));
    NetworkImgLayer layer(QStringLiteral("https://media-bucket.oss-region.provider.test/p/pic.png"), 80, 80);
    // The address changes its host only; no processing query is added, unlike in the full-screen
    // viewer. It is already resolved when the constructor returns.
    EXPECT_EQ(layer.imageView()->url(), cdn(QStringLiteral("p/pic.png")));
    ASSERT_TRUE(loaded(layer.imageView()));
    EXPECT_EQ(fetches(QStringLiteral("p/pic.png")), 1);
}

TEST_F(ImageViewsTest, BlankUserIdShowsTheDefaultAvatarAndFetchesNothing)
{
    HttpHeaderNetWorkImage avatar(QStringLiteral("   "), 40, 40);
    avatar.show();
    // Gives work started by show() a chance to run, so that a wrongly sent request would not be
    // missed for being late.
    QCoreApplication::processEvents();
    EXPECT_TRUE(avatar.avatarAddress().isEmpty());
    EXPECT_TRUE(dev().requests().isEmpty());
    const QImage shot = avatar.grab().toImage();
    // The default avatar's background in a spot the figure does not cover.
    EXPECT_EQ(shot.pixelColor(8, 8), DefaultAvatar::image().pixelColor(48, 48));
}

TEST_F(ImageViewsTest, OwnAvatarRefreshesAfterAChangeAndOthersCarryNoStamp)
{
    // Makes u7 the user's own id; u8 below stays somebody else's.
    signIn(QStringLiteral("u7"));
    // Queued for the first fetch of this avatar; the reply set later answers the next one.
    dev().queueReply(QStringLiteral("avatar/u7"),
                     DevService::textReply(pictureBytes(Qt::red, 200, 200), "image/png"));
    dev().setReply(QStringLiteral("avatar/u8"),
                   DevService::textReply(pictureBytes(Qt::gray, 200, 200), "image/png"));

    HttpHeaderNetWorkImage own(QStringLiteral("u7"), 40, 40);
    HttpHeaderNetWorkImage other(QStringLiteral("u8"), 40, 40);
    EXPECT_EQ(own.avatarAddress(), AppInitConfig::avatarUrl(QStringLiteral("u7")));
    // The avatar address already has a query, so a stamp would be joined with "&".
    EXPECT_FALSE(own.avatarAddress().contains(QLatin1String("&t=")));
    ASSERT_TRUE(loaded(own.avatarView()));
    // Decoded at twice the logical size.
    EXPECT_EQ(own.avatarView()->decodeSize(), QSize(80, 80));
    EXPECT_EQ(own.avatarView()->image().size(), QSize(80, 80));
    EXPECT_EQ(own.avatarView()->image().pixelColor(40, 40), QColor(Qt::red));
    ASSERT_TRUE(loaded(other.avatarView()));

    // The change: the new picture is served from now on.
    dev().setReply(QStringLiteral("avatar/u7"),
                   DevService::textReply(pictureBytes(Qt::blue, 200, 200), "image/png"));
    QTemporaryDir dir;
    const QString pick = dir.filePath(QStringLiteral("pick.jpg"));
    ASSERT_TRUE(QImage(QSize(8, 8), QImage::Format_RGB32).save(pick, "jpeg"));
    run(UserInfoVm::instance().updateUserAvatar(pick, nullptr));
    // Dereferenced below, so the test must stop here when there is no stamp.
    const auto stamp = UserInfoVm::instance().avatarStamp();
    ASSERT_TRUE(stamp);

    // Nobody calls the widget between the change and this check: it has to take over the new
    // address by itself.
    EXPECT_EQ(own.avatarAddress(), AppInitConfig::avatarUrl(QStringLiteral("u7")) + QStringLiteral("&t=") +
                                       QString::number(*stamp));
    // The entry under the address without a stamp must be gone, or a view that uses that address
    // later would bring back the old picture.
    EXPECT_FALSE(ImageCache::instance().containsOnDisk(AppInitConfig::avatarUrl(QStringLiteral("u7"))));
    // Both conditions are needed: right after the change the view may still be in the loaded state
    // with the red picture.
    ASSERT_TRUE(waitFor([&] {
        return own.avatarView()->state() == CachedNetworkImage::State::loaded &&
               own.avatarView()->image().pixelColor(40, 40) == QColor(Qt::blue);
    }));
    // One fetch for the red picture and one for the blue one. The stamp is in the query, so both
    // count under the same path.
    EXPECT_EQ(fetches(QStringLiteral("avatar/u7")), 2);
    // Another user's avatar is untouched by the change and is not loaded again.
    EXPECT_EQ(other.avatarAddress(), AppInitConfig::avatarUrl(QStringLiteral("u8")));
    EXPECT_EQ(fetches(QStringLiteral("avatar/u8")), 1);

    // A new own-avatar view after the change asks for the stamped address too.
    HttpHeaderNetWorkImage later(QStringLiteral("u7"), 20, 20);
    EXPECT_TRUE(later.avatarAddress().endsWith(QStringLiteral("&t=") + QString::number(*stamp)));
}

TEST_F(ImageViewsTest, GroupAvatarEvictionForcesANewFetch)
{
    dev().setReply(QStringLiteral("group_avatar/g1"),
                   DevService::textReply(pictureBytes(Qt::cyan, 100, 100), "image/png"));
    const QString url = ServerResourceAccessHelp::getGroupAvatar(QStringLiteral("g1"), QStringLiteral("t"));
    CachedNetworkImage view;
    view.setUrl(url);
    ASSERT_TRUE(loaded(&view));
    ASSERT_TRUE(ImageCache::instance().containsOnDisk(url));
    // Takes only the group id, so it must build the very address that getGroupAvatar returned for
    // the view.
    foundations_test::run(ServerResourceAccessHelp::updateGroupAvatarCache(QStringLiteral("g1")), 5000);
    EXPECT_FALSE(ImageCache::instance().containsOnDisk(url));
    CachedNetworkImage again;
    again.setUrl(url);
    ASSERT_TRUE(loaded(&again));
    // A copy left in memory would satisfy the second view and keep the count at 1.
    EXPECT_EQ(fetches(QStringLiteral("group_avatar/g1")), 2);
}

TEST_F(ImageViewsTest, AvatarFrameIsDrawnOnlyWhenAskedFor)
{
    dev().setReply(QStringLiteral("dress/f.png"),
                   DevService::textReply(pictureBytes(Qt::magenta, 90, 90), "image/png"));
    HttpHeaderNetWorkImageOptions withFrame;
    withFrame.dressUrl = cdn(QStringLiteral("dress/f.png"));
    withFrame.isShowDress = true;
    HttpHeaderNetWorkImage framed(QStringLiteral("u9"), 20, 20, withFrame);
    ASSERT_NE(framed.dressView(), nullptr);
    EXPECT_EQ(framed.dressView()->decodeSize(), QSize(90, 90));
    ASSERT_TRUE(loaded(framed.dressView()));

    // In a parent the frame is laid over the avatar, a quarter of its size beyond each edge.
    QWidget parent;
    parent.resize(200, 200);
    auto *placed = new HttpHeaderNetWorkImage(QStringLiteral("u9"), 40, 40, withFrame, &parent);
    placed->move(60, 60);
    parent.show();
    ASSERT_NE(placed->dressView(), nullptr);
    // The frame is a sibling of the avatar, not a child, because Qt clips child widgets to their
    // parent and the frame reaches beyond the avatar.
    EXPECT_EQ(placed->dressView()->parentWidget(), &parent);
    // A quarter of 40 is 10, so the frame starts at 60 - 10 = 50 and measures 40 + 2 * 10 = 60.
    EXPECT_EQ(placed->dressView()->geometry(), QRect(50, 50, 60, 60));
    EXPECT_TRUE(placed->dressView()->isVisible());
    // Hiding a widget does not hide its siblings, so the avatar has to pass this on to the frame
    // itself.
    placed->hide();
    EXPECT_FALSE(placed->dressView()->isVisible());
    // The frame belongs to the parent, which is still alive here, so only the avatar's own
    // destructor can remove it. QPointer turns null when that happens.
    QPointer<CachedNetworkImage> frame = placed->dressView();
    delete placed;
    EXPECT_TRUE(frame.isNull());

    HttpHeaderNetWorkImageOptions hidden = withFrame;
    hidden.isShowDress = false;
    // The temporary widget lives until the end of the full expression, so its pointer may be
    // compared here but not kept.
    EXPECT_EQ(HttpHeaderNetWorkImage(QStringLiteral("u9"), 20, 20, hidden).dressView(), nullptr);
    HttpHeaderNetWorkImageOptions nullText;
    // An address consisting of the word "null" is treated like no address at all.
    nullText.dressUrl = QStringLiteral("null");
    nullText.isShowDress = true;
    EXPECT_EQ(HttpHeaderNetWorkImage(QStringLiteral("u9"), 20, 20, nullText).dressView(), nullptr);
}

TEST_F(ImageViewsTest, AvatarTapOpensTheProfileOnlyWhenEnabled)
{
    QStringList opened;
    // Records the id instead of opening a page.
    HttpHeaderNetWorkImage::profileOpener = [&](QWidget *, const QString &uid) { opened << uid; };
    HttpHeaderNetWorkImageOptions tappable;
    tappable.tapEnabled = true;
    HttpHeaderNetWorkImage on(QStringLiteral("u5"), 30, 30, tappable);
    HttpHeaderNetWorkImage off(QStringLiteral("u6"), 30, 30);
    on.show();
    off.show();
    QTest::mouseClick(&on, Qt::LeftButton, {}, QPoint(15, 15));
    QTest::mouseClick(&off, Qt::LeftButton, {}, QPoint(15, 15));
    EXPECT_EQ(opened, QStringList{QStringLiteral("u5")});
    // Without taps the avatar lets mouse events through to the widget beneath it, so a row that
    // contains it can still be clicked.
    EXPECT_TRUE(off.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ImageViewsTest, ViewerPagesWithIndexTextAndKeys)
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 5; ++i) {
        files << dir.filePath(QStringLiteral("p%1.png").arg(i));
        // Local paths are fine for the viewer, whereas CachedNetworkImage refuses them.
        QImage image(40 + i, 30, QImage::Format_RGB32);
        image.fill(Qt::white);
        ASSERT_TRUE(image.save(files.last()));
    }
    ImageViewer viewer(files, 2);
    ASSERT_NE(viewer.indicator(), nullptr);
    // The index counts from 0 and the text from 1, so index 2 reads "3 / 5".
    EXPECT_EQ(viewer.indicator()->text(), QStringLiteral("3 / 5"));
    EXPECT_EQ(viewer.indicator()->font().pixelSize(), 16);
    // No waiting: a local file must be loaded by the time the constructor returns.
    EXPECT_TRUE(viewer.view(2)->isLoaded());

    // The third Right comes on the last page and changes nothing, so there is no wrap to the first
    // page. Two Lefts then lead from index 4 back to 2.
    const struct {
        Qt::Key key;
        QString text;
    } steps[] = {{Qt::Key_Right, "4 / 5"},
                 {Qt::Key_Right, "5 / 5"},
                 {Qt::Key_Right, "5 / 5"},
                 {Qt::Key_Left, "4 / 5"},
                 {Qt::Key_Left, "3 / 5"}};
    for (const auto &step : steps) {
        QTest::keyClick(&viewer, step.key);
        EXPECT_EQ(viewer.indicator()->text(), step.text);
    }
    EXPECT_EQ(viewer.currentIndex(), 2);

    // A horizontal drag on the picture turns the page.
    viewer.resize(400, 300);
    viewer.show();
    ZoomableImageView *page = viewer.view(2);
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(300, 150));
    // Built by hand because QTest::mouseMove cannot say that a button is held. A move is caused by
    // no button, hence NoButton, while the left one is down during it.
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 150), page->mapToGlobal(QPointF(150, 150)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &move);
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(150, 150));
    // Dragging 150 px to the left, from 300 to 150, leads to the next page.
    EXPECT_EQ(viewer.indicator()->text(), QStringLiteral("4 / 5"));
}

TEST_F(ImageViewsTest, SinglePictureHasNoIndicatorAndDoesNotPage)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("one.png"));
    ASSERT_TRUE(QImage(QSize(10, 10), QImage::Format_RGB32).save(file));
    ImageViewer viewer({file}, 0);
    EXPECT_EQ(viewer.indicator(), nullptr);
    QTest::keyClick(&viewer, Qt::Key_Right);
    EXPECT_EQ(viewer.currentIndex(), 0);
    // A start index beyond an empty list must be accepted and must not lead to any page.
    ImageViewer empty({}, 3);
    EXPECT_EQ(empty.count(), 0);
    EXPECT_EQ(empty.indicator(), nullptr);
}

TEST_F(ImageViewsTest, ViewerZoomIsBoundedByFitAndTwiceCover)
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 2; ++i) {
        files << dir.filePath(QStringLiteral("z%1.png").arg(i));
        ASSERT_TRUE(QImage(QSize(200, 100), QImage::Format_RGB32).save(files.last()));
    }
    ImageViewer viewer(files, 0);
    viewer.resize(400, 400);
    viewer.show();
    ZoomableImageView *view = viewer.view(0);
    // The scales depend on the size of the view, which is final only after the layout has run.
    ASSERT_TRUE(waitFor([&] { return view->width() == 400; }));
    EXPECT_DOUBLE_EQ(view->scale(), 2.0);    // fitted: 200 wide into 400
    EXPECT_DOUBLE_EQ(view->maxScale(), 8.0); // cover is 4 (100 high into 400), twice that
    // Out-of-range values are clamped, not refused: 100 ends at the upper bound 8 and 0.1 at the
    // fitted 2.
    view->setScale(100);
    EXPECT_DOUBLE_EQ(view->scale(), 8.0);
    view->setScale(0.1);
    EXPECT_DOUBLE_EQ(view->scale(), 2.0); // in the pager never below fitted
}

TEST_F(ImageViewsTest, ViewerClosesOnEscapeAndOnTapAndLoadsNetworkPicturesAsCdnRenditions)
{
    dev().setReply(QStringLiteral("v/big.png"),
                   DevService::textReply(pictureBytes(Qt::darkGreen), "image/png"));
    Navigator nav;
    nav.resize(400, 400);
    // Pages change without an animation, so the depth settles soon after a push or a close.
    Navigator::setTransitionDurationMs(0);
    // A page below the viewer, so that closing it has somewhere to return to and the depth goes
    // from 2 to 1.
    nav.pushPage(new QWidget, Navigator::Transition::none);
    nav.show();

    const QString bucketUrl = QStringLiteral("https://media-bucket.oss-region.provider.test/v/big.png");
    auto *viewer = new ImageViewer({bucketUrl, bucketUrl}, 0);
    auto result = FadeRoute::push(nav.topPage(), viewer);
    ASSERT_EQ(nav.depth(), 2);
    // The bucket address first moves to the CDN and then gets the viewer's own rendition, 2048
    // wide at quality 82 instead of the usual 720 and 65.
    EXPECT_EQ(
        viewer->view(0)->requestedUrl(),
        cdn(QStringLiteral("v/big.png")) +
            QStringLiteral("?x-oss-process=image/resize,m_lfit,w_2048,limit_1/format,webp/quality,q_82"));
    ASSERT_TRUE(waitFor([&] { return viewer->view(0)->isLoaded(); }));
    EXPECT_EQ(fetches(QStringLiteral("v/big.png")), 1); // both pages share the one fetch
    QTest::keyClick(viewer, Qt::Key_Escape);
    // The viewer is not touched after this point; the tap is tried on a new one.
    EXPECT_TRUE(waitFor([&] { return nav.depth() == 1; }));

    auto *tapped = new ImageViewer({bucketUrl}, 0);
    auto second = FadeRoute::push(nav.topPage(), tapped);
    ASSERT_EQ(nav.depth(), 2);
    // Press and release in the same spot count as a tap; the drag in the paging test moves in
    // between and turns the page instead.
    QTest::mouseClick(tapped->view(0), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(waitFor([&] { return nav.depth() == 1; }));
}

TEST_F(ImageViewsTest, NameBadgeShowsTheLevelsBadgeAndTurnsTheNameRed)
{
    // The level is compared as text, not as a number: " 1" and "01" get no badge although both
    // would parse as 1.
    const struct {
        QString level;
        QString asset;
    } cases[] = {{"1", "assets/dynamics/img_vip.gif"},
                 {"2", "assets/dynamics/img_svip.gif"},
                 {"3", "assets/dynamics/img_niansvip.gif"},
                 {"4", ""},
                 {"0", ""},
                 {"", ""},
                 {" 1", ""},
                 {"01", ""}};
    const QColor given(10, 20, 30);
    for (const auto &c : cases) {
        NameBadge badge(c.level, QStringLiteral("<b>Ann</b>"), 15, given);
        EXPECT_EQ(badge.nameLabel()->text(), QStringLiteral("<b>Ann</b>"));
        // A QLabel guesses the format by default and would show this name in bold without its
        // tags. Plain text keeps whatever a user typed as it is.
        EXPECT_EQ(badge.nameLabel()->textFormat(), Qt::PlainText);
        EXPECT_EQ(badge.nameLabel()->font().pixelSize(), 15);
        if (c.asset.isEmpty()) {
            EXPECT_EQ(badge.badge(), nullptr) << c.level.toStdString();
            EXPECT_EQ(badge.nameColor(), given);
        } else {
            ASSERT_NE(badge.badge(), nullptr) << c.level.toStdString();
            EXPECT_EQ(badge.badge()->asset(), c.asset);
            EXPECT_EQ(badge.badge()->width(), 35);
            EXPECT_EQ(badge.nameColor(), QColor(Qt::red));
            // The palette is what the label paints with, so nameColor() alone would not prove that
            // the name looks red.
            EXPECT_EQ(badge.nameLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));
        }
    }
}

TEST_F(ImageViewsTest, VipBadgeAnimatesWhileShown)
{
    // Set before the badge exists, so that its timer starts with the short interval.
    VipBadge::frameIntervalMs = 5;
    VipBadge badge(VipBadge::assetFor(QStringLiteral("2")), 35);
    badge.show();
    const int start = badge.frame();
    EXPECT_TRUE(waitFor([&] { return badge.frame() != start; }, 2000));
}

namespace {
// Answers with whatever the test last wrote into value. Changing it sends no notification.
class FixedScheme : public ColorSchemeService {
public:
    Scheme value = Scheme::Light;
    Scheme scheme() const override { return value; }
};
} // namespace

TEST_F(ImageViewsTest, ThemeSwitcherImageFollowsTheThemeMode)
{
    const QString light = QStringLiteral("assets/l.png");
    const QString dark = QStringLiteral("assets/d.png");
    AppTheme darkTheme;
    darkTheme.dark = true;
    ThemeManager manager{AppTheme(), darkTheme};
    FixedScheme scheme;
    manager.setColorSchemeService(&scheme);
    // The fixed modes are paired with the opposite system scheme, so a mode that wrongly followed
    // the system would fail. In system mode an unknown scheme counts as light.
    const struct {
        ThemeManager::ThemeMode mode;
        ColorSchemeService::Scheme system;
        QString expected;
    } cases[] = {
        {ThemeManager::ThemeMode::light, ColorSchemeService::Scheme::Dark, light},
        {ThemeManager::ThemeMode::dark, ColorSchemeService::Scheme::Light, dark},
        {ThemeManager::ThemeMode::system, ColorSchemeService::Scheme::Dark, dark},
        {ThemeManager::ThemeMode::system, ColorSchemeService::Scheme::Light, light},
        {ThemeManager::ThemeMode::system, ColorSchemeService::Scheme::Unknown, light},
    };
    for (const auto &c : cases) {
        manager.setMode(c.mode);
        // Changed after the mode and without a signal, so the path must be worked out at the time
        // of the call and not remembered from setMode.
        scheme.value = c.system;
        EXPECT_EQ(ThemeSwitcherImage::getThemeImagePath(nullptr, light, dark), c.expected);
    }
}

// A picture that is not there yet is a pale box in the light theme and a dark one in the dark theme, as the
// view paints it.
TEST_F(ImageViewsTest, ThePlaceholderFollowsTheTheme)
{
    // Neither this manager nor a theme is handed to the view, so the placeholder colour has to
    // come from the manager currently in place.
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        // No address is set, so the view has nothing to load and keeps showing its placeholder.
        CachedNetworkImage view;
        view.resize(40, 30);
        const QImage shot = view.grab().toImage();
        // Taken from the size of the shot, not from 40 by 30, because grab() returns more pixels
        // on a high-density screen.
        const QColor middle = shot.pixelColor(shot.width() / 2, shot.height() / 2);
        EXPECT_EQ(middle, CachedNetworkImage::placeholderColor());
        // Lightness runs from 0 to 255, so 128 splits it in half. The check above would also pass
        // if the colour were the same in both themes; this one would not.
        EXPECT_EQ(middle.lightness() < 128, dark) << middle.name().toStdString();
    }
}

} // namespace image_views_test
