/*
 * Checks how picture addresses are rewritten: bucket addresses move to the CDN host, display
 * queries are appended, comma lists are split and avatar addresses are built. The tests run tables
 * of inputs through static functions and compare the returned strings. What those functions answer
 * depends on three environment variables, which the fixture sets before each test and puts back
 * afterwards. The settings must take effect on the next call, because the last test changes the
 * CDN host several times and expects each new value to count.
 */
#include <QUrl>

#include <gtest/gtest.h>

#include "app/app_init_config.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/oss_image_util.h"
#include "app/utils/server_resource_access_help.h"

namespace image_url_test {

namespace {

// Points the three host settings at fixed test hosts for one test and restores them afterwards.
class ImageUrlTest : public ::testing::Test {
protected:
    // Goes through set() rather than qputenv, so that every old value is on record before it is
    // overwritten.
    void SetUp() override
    {
        set("TELVI_IMAGE_CDN_HOST", "https://img.cdn.test");
        set("TELVI_OSS_BUCKET_HOST", "https://media-bucket.oss-region.provider.test");
        set("TELVI_OSS_PROVIDER_DOMAIN", "provider.test");
    }
    void TearDown() override
    {
        // Newest first, so a setting changed twice ends at its value from before the test.
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            // qgetenv gives a null array for a variable that does not exist. Such a variable is
            // removed again, not left behind with an empty value, which code reading it could
            // treat differently.
            const auto &[name, old] = *it;
            if (old.isNull())
                qunsetenv(name);
            else
                qputenv(name, old);
        }
    }
    // The old value must be read before the new one is written, or TearDown would restore the
    // test's own value.
    void set(const char *name, const QByteArray &value)
    {
        m_saved.emplace_back(name, qgetenv(name));
        qputenv(name, value);
    }

private:
    // One entry per call of set(), not per variable. Three changes of the CDN host give three
    // entries, and the oldest, restored last, wins. The names are stored as bare pointers, so they
    // must outlive the test, as string literals do.
    std::vector<std::pair<const char *, QByteArray>> m_saved;
};

// A row whose expected text equals its input says that the address must come back untouched.
struct Case {
    const char *input;
    const char *expected;
};

} // namespace

// The whole origin is replaced, not just the host: the http row comes out as https because the CDN
// setting says so. The host is compared without regard to case, as the MEDIA-BUCKET row shows.
TEST_F(ImageUrlTest, ResolveMovesOnlyUnsignedPlainBucketUrlsToTheCdn)
{
    // A prefix test on x-oss- would not be enough to spot a signature: x-oss-process still moves
    // to the CDN, while X-OSS-Credential keeps the address on the bucket. A signature is made for
    // one particular request, so a signed address must not be altered at all.
    const Case cases[] = {
        // Path, plain query and fragment stay exactly as written.
        {"https://media-bucket.oss-region.provider.test/a/b%20c.png?v=1#frag",
         "https://img.cdn.test/a/b%20c.png?v=1#frag"},
        {"http://MEDIA-BUCKET.oss-region.provider.test/x.jpg", "https://img.cdn.test/x.jpg"},
        {"https://media-bucket.oss-region.provider.test", "https://img.cdn.test"},
        {"https://media-bucket.oss-region.provider.test?x-oss-process=image/resize,w_10",
         "https://img.cdn.test?x-oss-process=image/resize,w_10"},
        // Signed ones, in any letter case, stay where they are.
        {"https://media-bucket.oss-region.provider.test/x.jpg?Expires=1&OSSAccessKeyId=k&Signature=s",
         "https://media-bucket.oss-region.provider.test/x.jpg?Expires=1&OSSAccessKeyId=k&Signature=s"},
        {"https://media-bucket.oss-region.provider.test/x.jpg?EXPIRES=1",
         "https://media-bucket.oss-region.provider.test/x.jpg?EXPIRES=1"},
        {"https://media-bucket.oss-region.provider.test/x.jpg?ossaccesskeyid=k",
         "https://media-bucket.oss-region.provider.test/x.jpg?ossaccesskeyid=k"},
        {"https://media-bucket.oss-region.provider.test/x.jpg?security-token=t",
         "https://media-bucket.oss-region.provider.test/x.jpg?security-token=t"},
        {"https://media-bucket.oss-region.provider.test/x.jpg?auth_key=a",
         "https://media-bucket.oss-region.provider.test/x.jpg?auth_key=a"},
        {"https://media-bucket.oss-region.provider.test/x.jpg?X-OSS-Credential=c",
         "https://media-bucket.oss-region.provider.test/x.jpg?X-OSS-Credential=c"},
        // Explicit port, user information, other hosts and schemes stay.
        {"https://media-bucket.oss-region.provider.test:443/x.jpg",
         "https://media-bucket.oss-region.provider.test:443/x.jpg"},
        {"https://user:pw@media-bucket.oss-region.provider.test/x.jpg",
         "https://user:pw@media-bucket.oss-region.provider.test/x.jpg"},
        {"https://other.oss-region.provider.test/x.jpg", "https://other.oss-region.provider.test/x.jpg"},
        {"ftp://media-bucket.oss-region.provider.test/x.jpg",
         "ftp://media-bucket.oss-region.provider.test/x.jpg"},
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"not a url at all %%", "not a url at all %%"},
        {"", ""},
    };
    // The input is printed with a failure, since all rows share this one line.
    for (const Case &c : cases)
        EXPECT_EQ(ImageCdnUrl::resolve(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
}

// The three refusals differ in where the suspicious word stands: in a processing parameter's name,
// in a value, and in the path. None of these makes an address signed.
TEST_F(ImageUrlTest, IsSignedLooksAtParameterNamesOnly)
{
    EXPECT_TRUE(ImageCdnUrl::isSigned(QUrl(QStringLiteral("https://h/x?Signature=1"))));
    // The telling parameter comes second here, so looking at the first one alone would miss it.
    EXPECT_TRUE(ImageCdnUrl::isSigned(QUrl(QStringLiteral("https://h/x?a=1&x-oss-date=2"))));
    EXPECT_FALSE(ImageCdnUrl::isSigned(QUrl(QStringLiteral("https://h/x?x-oss-process=image/resize,w_1"))));
    EXPECT_FALSE(ImageCdnUrl::isSigned(QUrl(QStringLiteral("https://h/x?name=signature"))));
    EXPECT_FALSE(ImageCdnUrl::isSigned(QUrl(QStringLiteral("https://h/signature/expires"))));
}

TEST_F(ImageUrlTest, ConvertUrlAppendsTheDisplayQueryToCdnAndBucketPictures)
{
    // The part that convertUrl adds for width 720 and quality 65; the two numbers end up after w_
    // and q_.
    const QString q720 =
        QStringLiteral("x-oss-process=image/resize,m_lfit,w_720,limit_1/format,webp/quality,q_65");
    // The query is joined with "?" when there is none yet and with "&" otherwise, and it always
    // goes before the fragment: a.jpg?v=2#top becomes a.jpg?v=2&...#top. Width is held to 1..4096
    // and quality to 1..100, so 5000 and 101 give w_4096 and q_100. The evilprovider.test row ends
    // in the provider's domain as plain text, so a match on the provider needs the dot in front.
    const struct {
        QString input;
        int width;
        int quality;
        QString expected;
    } cases[] = {
        {"https://img.cdn.test/a.jpg", 720, 65, "https://img.cdn.test/a.jpg?" + q720},
        {"https://img.cdn.test/a.jpg?v=2", 720, 65, "https://img.cdn.test/a.jpg?v=2&" + q720},
        {"https://img.cdn.test/a.jpg#top", 720, 65, "https://img.cdn.test/a.jpg?" + q720 + "#top"},
        {"https://img.cdn.test/a.jpg?v=2#top", 720, 65, "https://img.cdn.test/a.jpg?v=2&" + q720 + "#top"},
        // Bucket URLs move to the CDN first.
        {"https://media-bucket.oss-region.provider.test/p/a.png", 720, 65,
         "https://img.cdn.test/p/a.png?" + q720},
        // Any other host of the provider keeps its host but gets the query.
        {"https://other.oss-region.provider.test/a.png", 720, 65,
         "https://other.oss-region.provider.test/a.png?" + q720},
        // Clamping.
        {"https://img.cdn.test/a.jpg", 0, 0,
         "https://img.cdn.test/a.jpg?x-oss-process=image/resize,m_lfit,w_1,limit_1/format,webp/quality,q_1"},
        {"https://img.cdn.test/a.jpg", 5000, 101,
         "https://img.cdn.test/a.jpg?x-oss-process=image/resize,m_lfit,w_4096,limit_1/format,webp/"
         "quality,q_100"},
        {"https://img.cdn.test/a.jpg", 2048, 82,
         "https://img.cdn.test/a.jpg?x-oss-process=image/resize,m_lfit,w_2048,limit_1/format,webp/"
         "quality,q_82"},
        // Left alone: already processed, signed, foreign host, the provider's bare domain, other schemes,
        // empty.
        {"https://img.cdn.test/a.jpg?x-oss-process=image/resize,w_100", 720, 65,
         "https://img.cdn.test/a.jpg?x-oss-process=image/resize,w_100"},
        {"https://img.cdn.test/a.jpg?X-Oss-Process=style/x", 720, 65,
         "https://img.cdn.test/a.jpg?X-Oss-Process=style/x"},
        {"https://img.cdn.test/a.jpg?Signature=s", 720, 65, "https://img.cdn.test/a.jpg?Signature=s"},
        {"https://media-bucket.oss-region.provider.test/a.jpg?Expires=9&OSSAccessKeyId=k", 720, 65,
         "https://media-bucket.oss-region.provider.test/a.jpg?Expires=9&OSSAccessKeyId=k"},
        {"https://example.org/a.jpg", 720, 65, "https://example.org/a.jpg"},
        {"https://provider.test/a.jpg", 720, 65, "https://provider.test/a.jpg"},
        {"https://evilprovider.test/a.jpg", 720, 65, "https://evilprovider.test/a.jpg"},
        {"data:image/png;base64,AAAA", 720, 65, "data:image/png;base64,AAAA"},
        {"", 720, 65, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OssImageUtil::convertUrl(c.input, c.width, c.quality), c.expected) << c.input.toStdString();
    // Leaving out width and quality must mean the same as passing 720 and 65.
    EXPECT_EQ(OssImageUtil::convertUrl(QStringLiteral("https://img.cdn.test/a.jpg")),
              QStringLiteral("https://img.cdn.test/a.jpg?") + q720);
}

// The first row holds three commas, but only the last one separates two addresses; the other two
// belong to the resize step. Splitting at every comma would tear that address into pieces.
TEST_F(ImageUrlTest, SplitUrlsKeepsCommasInsideProcessingQueries)
{
    // Blanks around an entry are trimmed and entries that are then empty are dropped, so "a.jpg,
    // ,b.jpg" gives two entries and " , " gives none.
    const struct {
        QString input;
        QStringList expected;
    } cases[] = {
        {"https://img.cdn.test/a.jpg?x-oss-process=image/resize,m_lfit,w_100, https://img.cdn.test/b.jpg",
         {"https://img.cdn.test/a.jpg?x-oss-process=image/resize,m_lfit,w_100",
          "https://img.cdn.test/b.jpg"}},
        {"  http://h/a.jpg ,http://h/b.jpg  ", {"http://h/a.jpg", "http://h/b.jpg"}},
        {"a.jpg, ,b.jpg", {"a.jpg", "b.jpg"}},
        {"https://h/a.jpg", {"https://h/a.jpg"}},
        {" , ", {}},
        {"", {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OssImageUtil::splitUrls(c.input), c.expected) << c.input.toStdString();
}

TEST_F(ImageUrlTest, AvatarAddressesUseTheCdnAndEncodeIds)
{
    // Avatars have a query of their own: 240 wide and without the webp format step that convertUrl
    // adds.
    const QString query = QStringLiteral("?x-oss-process=image/resize,m_lfit,w_240,limit_1/quality,q_65");
    EXPECT_EQ(AppInitConfig::avatarUrl(QStringLiteral("u42")),
              QStringLiteral("https://img.cdn.test/avatar/u42") + query);
    EXPECT_EQ(AppInitConfig::groupUrl(QStringLiteral("g7")),
              QStringLiteral("https://img.cdn.test/group_avatar/g7") + query);
    // An id never adds path segments, queries or fragments of its own.
    EXPECT_EQ(AppInitConfig::avatarUrl(QStringLiteral("../a?b#c d")),
              QStringLiteral("https://img.cdn.test/avatar/..%2Fa%3Fb%23c%20d") + query);
    // The second argument leaves the address unchanged, whatever it holds. A changed group picture
    // therefore keeps its address, and a cached copy has to be evicted to be replaced.
    EXPECT_EQ(ServerResourceAccessHelp::getGroupAvatar(QStringLiteral("g7"), QStringLiteral("2024-01-01")),
              AppInitConfig::groupUrl(QStringLiteral("g7")));
    EXPECT_EQ(ServerResourceAccessHelp::getGroupAvatar(QStringLiteral("g7"), QStringLiteral("other")),
              AppInitConfig::groupUrl(QStringLiteral("g7")));
}

TEST_F(ImageUrlTest, CdnHostSettingMayCarrySchemeAndPortButPlainHttpOnlyOnLoopback)
{
    set("TELVI_IMAGE_CDN_HOST", "http://127.0.0.1:8123");
    // Plain http survives here because the host is a loopback address; compare img.remote.test at
    // the end of the test.
    EXPECT_EQ(ImageCdnUrl::cdnOrigin(), QStringLiteral("http://127.0.0.1:8123"));
    EXPECT_TRUE(ImageCdnUrl::isCdnHost(QUrl(QStringLiteral("http://127.0.0.1:8123/a.jpg"))));
    // The port is part of the host's identity: same address, other port, not the CDN.
    EXPECT_FALSE(ImageCdnUrl::isCdnHost(QUrl(QStringLiteral("http://127.0.0.1:9999/a.jpg"))));

    // A port the URL spells out is the same host when it is the scheme's default.
    const struct {
        // A setting without a scheme fits both http on port 80 and https on port 443. Port 80 on
        // an https address is an explicit foreign port, so that row is false.
        const char *setting;
        const char *url;
        bool cdn;
    } ports[] = {
        {"https://img.cdn.test", "https://img.cdn.test:443/a.jpg", true},
        {"https://img.cdn.test", "https://IMG.cdn.test:443/a.jpg", true},
        {"img.cdn.test", "https://img.cdn.test:443/a.jpg", true},
        {"img.cdn.test", "http://img.cdn.test:80/a.jpg", true},
        {"img.cdn.test:443", "https://img.cdn.test/a.jpg", true},
        {"https://img.cdn.test", "https://img.cdn.test:8443/a.jpg", false},
        {"https://img.cdn.test", "https://img.cdn.test:80/a.jpg", false},
        {"img.cdn.test:8443", "https://img.cdn.test/a.jpg", false},
    };
    for (const auto &p : ports) {
        set("TELVI_IMAGE_CDN_HOST", p.setting);
        EXPECT_EQ(ImageCdnUrl::isCdnHost(QUrl(QString::fromUtf8(p.url))), p.cdn) << p.setting << " " << p.url;
    }
    set("TELVI_IMAGE_CDN_HOST", "https://img.cdn.test");
    const QString q720 =
        QStringLiteral("x-oss-process=image/resize,m_lfit,w_720,limit_1/format,webp/quality,q_65");
    // The default port is recognised as the CDN but not tidied away: ":443" stays in the result.
    EXPECT_EQ(OssImageUtil::convertUrl(QStringLiteral("https://img.cdn.test:443/a.jpg")),
              QStringLiteral("https://img.cdn.test:443/a.jpg?") + q720);
    // The host check accepts the spelled-out default port, although resolve() leaves an address
    // with an explicit port where it is.
    EXPECT_TRUE(ImageCdnUrl::isBucketHost(
        QUrl(QStringLiteral("https://media-bucket.oss-region.provider.test:443/x"))));

    set("TELVI_IMAGE_CDN_HOST", "http://img.remote.test");
    // A remote host given with http is raised to https, and a bare host name gets https as well.
    EXPECT_EQ(ImageCdnUrl::cdnOrigin(), QStringLiteral("https://img.remote.test"));
    set("TELVI_IMAGE_CDN_HOST", "img.bare.test");
    EXPECT_EQ(ImageCdnUrl::cdnOrigin(), QStringLiteral("https://img.bare.test"));
}

} // namespace image_url_test
