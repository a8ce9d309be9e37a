// Video files fetched ahead: named by their address's hash, one fetch per address, whole files only, the
// least recently used going first; the bucket's ranges that players ask for.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <qcoro/qcoronetworkreply.h>

#include "app/utils/media_file_cache.h"
#include "devservice/oss_bucket.h"
#include "tests/support/http_test_support.h"
#include "tests/support/scripted_tcp_server.h"

namespace media_file_cache_test {

namespace {

// The cache is one shared instance, so a test first points it at a temporary folder of its own,
// which goes away with the fixture.
class MediaFileCacheTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        ASSERT_TRUE(folder.isValid());
        MediaFileCache::instance().setFolder(folder.path());
    }

    QString put(const QString &name, QByteArray content)
    {
        // The object's name has no leading slash; the address adds one, and getsOf() compares the
        // request's path with the bare name.
        OssBucket::of(dev()).putObject(name, {"video/mp4", std::move(content), "", ""});
        return dev().baseUrl() + QLatin1Char('/') + name;
    }
    // Counts what reached the service, so an answer from the folder shows as a number that does
    // not grow.
    int getsOf(const QString &name)
    {
        int count = 0;
        for (const DevService::Request &request : dev().requests())
            count += request.method == "GET" && request.path == name ? 1 : 0;
        return count;
    }
    QStringList filesLeft() const
    {
        return QDir(folder.path()).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    // Runs the fetch to its end; a failed one comes out as an exception, which the tests below
    // expect as std::runtime_error.
    static QString fetch(const QString &url) { return run(MediaFileCache::instance().getSingleFile(url)); }

    QTemporaryDir folder;
};

TEST_F(MediaFileCacheTest, AFetchedFileIsStoredUnderItsHashAndServedFromThereAfter)
{
    const QByteArray content(100000, 'v');
    const QString url = put(QStringLiteral("short/a.mp4"), content);
    MediaFileCache &cache = MediaFileCache::instance();
    EXPECT_TRUE(cache.cachedFile(url).isEmpty());
    const QString path = fetch(url);
    // The name is the SHA-256 of the whole address, not of the content: 64 hex digits with no
    // extension.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(path, QDir(folder.path()).filePath(hash));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
    EXPECT_EQ(cache.cachedFile(url), path);
    EXPECT_EQ(fetch(url), path);
    // Two fetches and two lookups were made after the put, yet the service saw a single GET.
    EXPECT_EQ(getsOf(QStringLiteral("short/a.mp4")), 1);
    EXPECT_EQ(filesLeft(), QStringList({hash})) << "no temporary file is left";
}

TEST_F(MediaFileCacheTest, CallersOfOneAddressShareOneFetch)
{
    const QString url = put(QStringLiteral("short/b.mp4"), QByteArray(50000, 'b'));
    // Both calls are made before either is run to its end, so the second has to find the first
    // still under way. Running the first to completion here would test the stored file instead of
    // the shared fetch.
    auto first = MediaFileCache::instance().getSingleFile(url);
    auto second = MediaFileCache::instance().getSingleFile(url);
    EXPECT_EQ(MediaFileCache::instance().fetchesInFlight(), 1);
    const QString a = run(std::move(first));
    const QString b = run(std::move(second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(getsOf(QStringLiteral("short/b.mp4")), 1);
    // The entry must go once the fetch is over, or later callers would join one that has ended.
    EXPECT_EQ(MediaFileCache::instance().fetchesInFlight(), 0);
}

TEST_F(MediaFileCacheTest, RefusedAddressesAndFailedFetchesKeepNothing)
{
    const QString large = put(QStringLiteral("short/large.mp4"), QByteArray(6000, 'x'));
    MediaFileCache::maxBytes = 5000;
    // The first two fail for their scheme, the third because the service has no such object, and
    // the last because its 6,000 bytes exceed the limit of 5,000 set above.
    const struct {
        const char *what;
        QString url;
    } cases[] = {
        {"a local file", QStringLiteral("file:///etc/passwd")},
        {"another scheme", QStringLiteral("ftp://127.0.0.1/x.mp4")},
        {"not found", dev().baseUrl() + QStringLiteral("/short/missing.mp4")},
        {"larger than the whole cache", large},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(fetch(c.url), std::runtime_error);
        EXPECT_TRUE(MediaFileCache::instance().cachedFile(c.url).isEmpty());
        EXPECT_TRUE(filesLeft().isEmpty()) << filesLeft().join(QLatin1Char(' ')).toStdString();
    }
    // The address may be asked again once the service has it.
    MediaFileCache::maxBytes = 512LL * 1024 * 1024;
    // The same address as in the "not found" case, so a remembered failure would show here.
    const QString later = dev().baseUrl() + QStringLiteral("/short/missing.mp4");
    put(QStringLiteral("short/missing.mp4"), QByteArray("now it is there"));
    EXPECT_FALSE(fetch(later).isEmpty());
}

// Lookups with cachedFile() count as use, so the order of the checks is part of the test: moving
// one changes which file goes next.
TEST_F(MediaFileCacheTest, TheLeastRecentlyUsedFilesGoBeyondTheFileAndByteLimits)
{
    MediaFileCache &cache = MediaFileCache::instance();
    MediaFileCache::maxFiles = 2;
    const QString a = put(QStringLiteral("short/1.mp4"), QByteArray(1000, '1'));
    const QString b = put(QStringLiteral("short/2.mp4"), QByteArray(1000, '2'));
    const QString c = put(QStringLiteral("short/3.mp4"), QByteArray(1000, '3'));
    const QString d = put(QStringLiteral("short/4.mp4"), QByteArray(2500, '4'));
    fetch(a);
    fetch(b);
    EXPECT_FALSE(cache.cachedFile(a).isEmpty()); // a is now used after b
    // A third file against a limit of two. The order of use is b, a, so b goes; without the lookup
    // just above it would have been a.
    fetch(c);
    EXPECT_FALSE(cache.cachedFile(a).isEmpty());
    EXPECT_TRUE(cache.cachedFile(b).isEmpty());
    EXPECT_FALSE(cache.cachedFile(c).isEmpty());
    EXPECT_EQ(filesLeft().size(), 2);

    // By size: 3,000 bytes at most keeps the new file and drops what no longer fits, oldest first.
    MediaFileCache::maxFiles = 20;
    MediaFileCache::maxBytes = 3000;
    // With a, c and d there are 1,000 + 1,000 + 2,500 = 4,500 bytes. Dropping a leaves 3,500,
    // still over 3,000, so c goes too and d stays alone with 2,500.
    fetch(d);
    EXPECT_FALSE(cache.cachedFile(d).isEmpty());
    EXPECT_TRUE(cache.cachedFile(a).isEmpty());
    EXPECT_TRUE(cache.cachedFile(c).isEmpty());
    EXPECT_EQ(filesLeft().size(), 1);
}

// Lying servers on this machine: a body short of its declared length, a drip that never ends in time and
// an endless body each fail, leave no file and free the address; the limits are the test's, so nothing
// waits long in real time (a byte every 10 ms against a whole fetch of 300 ms stands for a byte every 10 s
// against minutes).
TEST_F(MediaFileCacheTest, LyingServersFailAndLeaveNothing)
{
    using namespace std::chrono_literals;
    // Small limits keep the endless body short: it ends at 256 KiB or at 300 ms, whichever comes
    // first.
    MediaFileCache::maxBytes = 256 * 1024;
    MediaFileCache::totalTime = 300ms;
    // With no Content-Length, the closing of the connection marks the end of the body, so there is
    // no declared size to check against.
    const QByteArray openEnded("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nConnection: close\r\n\r\n");
    // The cases below send 60 bytes of the 100 declared here, so the missing 40 are what must make
    // the fetch fail.
    const QByteArray declares100("HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 100\r\n"
                                 "Connection: close\r\n\r\n");
    const struct {
        const char *what;
        ScriptedTcpServer::Action action;
        QByteArray raw;
    } cases[] = {
        {"a body short of its declared length", ScriptedTcpServer::Action::sendRaw,
         declares100 + QByteArray(60, 'v')},
        {"a body short of its declared length, then a reset", ScriptedTcpServer::Action::sendRawThenReset,
         declares100 + QByteArray(60, 'v')},
        {"one byte at a time, past the whole fetch's time", ScriptedTcpServer::Action::drip, openEnded},
        {"an endless body", ScriptedTcpServer::Action::streamForever, openEnded},
        {"a head that never comes", ScriptedTcpServer::Action::hold, QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A new server for each case, so no script or open connection carries over to the next.
        ScriptedTcpServer server;
        ASSERT_NE(server.start(), 0);
        // At 10 ms a byte, some 30 bytes arrive in the 300 ms allowed, far below the byte limit.
        // The time for the whole fetch has to end it; a timeout that starts again with each byte
        // would not.
        server.setDripInterval(10);
        server.script(c.action, c.raw);
        const QString url = server.baseUrl() + QStringLiteral("/short/lie.mp4");
        EXPECT_THROW(fetch(url), std::runtime_error);
        EXPECT_TRUE(MediaFileCache::instance().cachedFile(url).isEmpty());
        EXPECT_TRUE(filesLeft().isEmpty()) << filesLeft().join(QLatin1Char(' ')).toStdString();
        // A failed fetch must leave the list as well, or the address would stay blocked by it.
        EXPECT_EQ(MediaFileCache::instance().fetchesInFlight(), 0);
    }
}

TEST_F(MediaFileCacheTest, TheBucketAnswersARangeWithItsPart)
{
    QByteArray content;
    // The letters repeat every 26 bytes, so a part cut one byte off differs from the expected one:
    // byte 0 is 'a' and byte 990 is 'c', as 990 % 26 is 2.
    for (int i = 0; i < 1000; ++i)
        content += char('a' + i % 26);
    const QString url = put(QStringLiteral("short/range.mp4"), content);
    QNetworkAccessManager network;
    // The last byte is number 999. "-5" asks for the final five, 995 to 999; an end of 5000 is cut
    // back to 999, which gives 500 bytes; a start of 1000 lies past the end and gets 416 with just
    // the total size.
    const struct {
        const char *range;
        int status;
        QByteArray body;
        QByteArray contentRange;
    } cases[] = {
        {"bytes=0-9", 206, content.left(10), "bytes 0-9/1000"},
        {"bytes=990-", 206, content.mid(990), "bytes 990-999/1000"},
        {"bytes=-5", 206, content.right(5), "bytes 995-999/1000"},
        {"bytes=500-5000", 206, content.mid(500), "bytes 500-999/1000"},
        {"bytes=1000-", 416, QByteArray(), "bytes */1000"},
        {"", 200, content, QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.range);
        // The inner braces matter: with round brackets this line would declare a function.
        QNetworkRequest request{QUrl(url)};
        // The case with an empty range sends no header and expects the whole object with 200 and
        // no Content-Range.
        if (*c.range)
            request.setRawHeader("Range", c.range);
        QNetworkReply *reply = network.get(request);
        // get() returns before any answer has come, so status, body and headers are read after the
        // reply has finished.
        test_wait::until([&] { return reply->isFinished(); });
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status);
        EXPECT_EQ(reply->readAll(), c.body);
        EXPECT_EQ(reply->rawHeader("Content-Range"), c.contentRange);
        // The manager would otherwise keep the reply until the end of the test.
        reply->deleteLater();
    }
}

} // namespace

} // namespace media_file_cache_test
