/*
 * Checks that a picture download is bounded in size and in time, first at the collector and then
 * through the image cache and its view. A scripted TCP server plays the awkward addresses: bodies
 * without an end, a declared length that does not match the body, a slow drip, a head that stays
 * away and an error status. The first test hands replies straight to the collector and compares
 * each outcome with a table. The second sets the limits on the cache, where they are shared static
 * state, so the fixture puts them back after each test.
 */
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include "app/components/cached_network_image.h"
#include "app/components/image_cache.h"
#include "app/utils/bounded_download.h"
#include "tests/support/http_test_support.h"
#include "tests/support/scripted_tcp_server.h"

namespace picture_download_limits_test {

namespace {

using namespace std::chrono_literals;
using bounded_download::Refusal;

constexpr qint64 kCap = 1024 * 1024;
// With no Content-Length the body runs until the connection closes, so a reader can find it too
// large only by counting what arrives.
const QByteArray kOpenEndedHead("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");

// The length is only what the head claims; the script decides what is really sent, so a row can
// claim 1000 bytes over an endless body.
QByteArray headWithLength(qint64 length)
{
    return QByteArray("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: ") +
           QByteArray::number(length) + "\r\n\r\n";
}

class PictureDownloadLimitsTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        ASSERT_TRUE(m_cacheDir.isValid());
        // The folder is switched before the clear, so clearAll runs with the temporary folder in
        // place.
        ImageCache::instance().setDiskFolder(m_cacheDir.filePath(QStringLiteral("images")));
        ImageCache::instance().clearAll();
        CachedNetworkImage::fadeDurationMs = 0;
    }
    void TearDown() override
    {
        // The limits are static and outlive the fixture. Without this line the 300 ms limit of the
        // second test would carry over to later tests in the same process.
        ImageCache::downloadLimits = bounded_download::kPictures;
        ImageCache::instance().clearAll();
        HttpTestBase::TearDown();
    }

    // The reply is owned here and stays alive until run has returned the outcome, because the
    // collector works on the raw pointer.
    bounded_download::Outcome fetch(const QString &url, bounded_download::Limits limits)
    {
        std::unique_ptr<QNetworkReply> reply(m_network.get(QNetworkRequest(QUrl(url))));
        return run(bounded_download::collect(reply.get(), limits), 30000);
    }

    QNetworkAccessManager m_network;

private:
    QTemporaryDir m_cacheDir;
};

// Whatever the address serves, the reader holds at most the cap (plus one read buffer of the reply), keeps
// nothing of a refused body, and ends a body that does not end in time.
TEST_F(PictureDownloadLimitsTest, ABodyIsCutAtTheCapOrTheTimeLimitAndNothingOfItIsKept)
{
    struct Case {
        const char *name;
        ScriptedTcpServer::Action action;
        QByteArray raw;
        std::chrono::milliseconds total;
        std::optional<Refusal> refusal;
        qint64 bodyBytes; // of a body taken whole
    };
    const QByteArray exact(kCap, 'p');
    // The cap itself is still allowed: kCap bytes pass and kCap + 1 are refused. With a claimed
    // length of 1000 the HTTP layer ends the body there, so that row succeeds with 1000 bytes
    // although the server goes on sending.
    const Case cases[] = {
        {"endless, no length", ScriptedTcpServer::Action::streamForever, kOpenEndedHead, 20s,
         Refusal::tooLarge, 0},
        {"endless, a length over the cap", ScriptedTcpServer::Action::streamForever, headWithLength(kCap + 1),
         20s, Refusal::tooLarge, 0},
        {"endless, a length under the cap that lies", ScriptedTcpServer::Action::streamForever,
         headWithLength(1000), 20s, std::nullopt, 1000},
        {"exactly the cap, no length", ScriptedTcpServer::Action::sendRaw, kOpenEndedHead + exact, 20s,
         std::nullopt, kCap},
        {"one byte over the cap, no length", ScriptedTcpServer::Action::sendRaw, kOpenEndedHead + exact + "p",
         20s, Refusal::tooLarge, 0},
        {"a slow drip", ScriptedTcpServer::Action::drip, kOpenEndedHead, 300ms, Refusal::timedOut, 0},
        {"a head that never comes", ScriptedTcpServer::Action::hold, QByteArray(), 300ms, Refusal::timedOut,
         0},
        {"not found", ScriptedTcpServer::Action::sendRaw,
         "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\nConnection: close\r\n\r\nno", 20s, Refusal::status,
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTcpServer server;
        ASSERT_NE(server.start(), 0);
        server.setDripInterval(10);
        server.script(c.action, c.raw);

        const bounded_download::Outcome outcome =
            fetch(server.baseUrl() + QStringLiteral("/p.png"), bounded_download::Limits{kCap, c.total});

        EXPECT_EQ(outcome.refusal, c.refusal);
        // Refused rows expect 0, which shows that a partly read body is dropped; the 404 row does
        // send two bytes.
        EXPECT_EQ(outcome.bytes.size(), c.bodyBytes);
        EXPECT_LE(outcome.peakHeld, kCap + bounded_download::kReadBufferBytes);
        // The row with the false length also streams forever but has no refusal, so it is left out
        // here.
        if (c.action == ScriptedTcpServer::Action::streamForever && c.refusal) {
            // Refused by the head's length before a byte was held, or by the count once it passed the cap.
            if (c.raw.contains("Content-Length"))
                EXPECT_EQ(outcome.peakHeld, 0);
            else
                EXPECT_GT(outcome.peakHeld, 0);
        }
    }
}

// The cache fetches pictures by the same rule: an endless or slow address fails, keeps nothing on disk or
// in memory, and its view shows the failed-picture state; the next picture loads as before.
TEST_F(PictureDownloadLimitsTest, AnEndlessOrSlowPictureFailsAndItsViewShowsTheFailedState)
{
    // The endless server may meet either limit first, depending on speed; the checks below hold
    // for both.
    ImageCache::downloadLimits = bounded_download::Limits{kCap, 300ms};
    ScriptedTcpServer endless;
    ASSERT_NE(endless.start(), 0);
    endless.script(ScriptedTcpServer::Action::streamForever, kOpenEndedHead);
    ScriptedTcpServer slow;
    ASSERT_NE(slow.start(), 0);
    slow.setDripInterval(10);
    slow.script(ScriptedTcpServer::Action::drip, kOpenEndedHead);

    // Both servers listen at once, so their addresses differ and the second picture cannot be
    // answered from the first one's result.
    for (ScriptedTcpServer *server : {&endless, &slow}) {
        const QString url = server->baseUrl() + QStringLiteral("/picture.png");
        SCOPED_TRACE(url.toStdString());
        CachedNetworkImage view;
        view.setDecodeSize(QSize(50, 50));
        view.setUrl(url);
        ASSERT_TRUE(
            test_wait::until([&] { return view.state() != CachedNetworkImage::State::loading; }, 20000));
        EXPECT_EQ(view.state(), CachedNetworkImage::State::failed);
        EXPECT_TRUE(view.image().isNull());
        EXPECT_FALSE(ImageCache::instance().containsOnDisk(url));
        // The lookup takes a size as well as the address, so it must use the decode size given to
        // the view.
        EXPECT_TRUE(ImageCache::instance().memoryImage(url, QSize(50, 50)).isNull());
        // One request shows that the server was really asked and that the failure was not retried.
        EXPECT_EQ(server->requestCount(), 1);
    }
}

} // namespace

} // namespace picture_download_limits_test
