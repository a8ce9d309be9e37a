/*
 * Runs SvgaLoader against scripted local servers and checks what it fetches, keeps, evicts and
 * refuses. The bodies are movies built by svga_writer or deliberately bad ones, so a frame count
 * or a piece of the error text tells which answer came back. Loads return a shared outcome that
 * settles while the event loop runs, and the helpers turn it into a movie or a reason. The
 * loader's cache is reached through static calls and outlives a test, which is why four of the
 * tests clear it before and after their work.
 */
#include <gtest/gtest.h>

#include "app/components/svga/svga_loader.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/scripted_tcp_server.h"
#include "tests/support/svga_writer.h"
#include "tests/support/wait_until.h"

namespace {

// Content-Length is computed from the body, so a reply stays well formed whatever movie or broken
// bytes it carries.
QByteArray httpReply(const QByteArray &body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// The outcome once settled: the movie, or the reason it failed.
std::variant<SvgaMovie, std::string> settled(const SharedOutcome<SvgaMovie> &outcome)
{
    // ASSERT_TRUE cannot be used in a function that returns a value, so a timeout is recorded as a
    // failure without returning here.
    EXPECT_TRUE(test_wait::until([&] { return outcome.isSettled(); }));
    if (outcome.error()) {
        try {
            // An exception pointer gives access to its message only by being thrown again and
            // caught.
            std::rethrow_exception(outcome.error());
        } catch (const std::exception &error) {
            return std::string(error.what());
        }
    }
    // The movie is alternative 0 and the reason alternative 1; tests that check index() against 0
    // rely on this order.
    return *outcome.value();
}

std::string reasonOf(const SharedOutcome<SvgaMovie> &outcome)
{
    const auto result = settled(outcome);
    return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "(decoded)";
}

} // namespace

TEST(SvgaLoader, FetchesOnceAndKeepsTheLastSixteen)
{
    ScriptedTcpServer server;
    server.start();
    // Scripted without a path, so this one answer serves every /gift/ address below.
    server.script(ScriptedTcpServer::Action::sendRaw,
                  httpReply(svga_writer::write(svga_writer::sampleMovie(2))));
    const QString first = server.baseUrl() + QStringLiteral("/gift/0.svga");

    // Two loads of one address while it is fetched share the fetch.
    const SharedOutcome<SvgaMovie> a = SvgaLoader::load(first);
    // Nothing waits between the two calls, so the first fetch is still under way when the second
    // load asks for the same address.
    const SharedOutcome<SvgaMovie> b = SvgaLoader::load(first);
    const auto movie = settled(a);
    // The streamed message is evaluated only when the assertion fails, so std::get<std::string>
    // does not throw for a movie.
    ASSERT_TRUE(std::holds_alternative<SvgaMovie>(movie)) << std::get<std::string>(movie);
    EXPECT_EQ(std::get<SvgaMovie>(movie).frameCount(), 2);
    EXPECT_TRUE(settled(b).index() == 0);
    EXPECT_EQ(server.requestCount(), 1);

    // Kept: no second request, and the same movie again, twice over (each load moves it to the front).
    for (int round = 0; round < 2; ++round) {
        const SharedOutcome<SvgaMovie> again = SvgaLoader::load(first);
        // Checked without running the event loop: a kept movie has to be there as soon as load()
        // returns.
        ASSERT_TRUE(again.isSettled());
        ASSERT_TRUE(again.value());
        EXPECT_EQ(again.value()->frameCount(), 2);
        EXPECT_FALSE(again.value()->isNull());
    }
    EXPECT_EQ(server.requestCount(), 1);

    // With /gift/0 this makes 17 addresses for 16 places. Each load is settled before the next
    // starts, so the order of age is certain and number 0 is the one to go.
    for (int i = 1; i <= SvgaLoader::kCacheSize; ++i)
        ASSERT_EQ(
            settled(SvgaLoader::load(server.baseUrl() + QStringLiteral("/gift/%1.svga").arg(i))).index(), 0u);
    EXPECT_EQ(server.requestCount(), 1 + SvgaLoader::kCacheSize);
    const QStringList cached = SvgaLoader::cachedUrls();
    EXPECT_EQ(cached.size(), SvgaLoader::kCacheSize);
    EXPECT_FALSE(cached.contains(first)) << "the oldest went";
    // The newest address stands first. The 16 is spelled out, so this line has to change together
    // with kCacheSize.
    EXPECT_EQ(cached.first(), server.baseUrl() + QStringLiteral("/gift/16.svga"));
}

// A kept movie comes back as the one of its own address, wherever it stood in the cache.
TEST(SvgaLoader, AKeptMovieIsTheOneOfItsAddress)
{
    SvgaLoader::clearCache();
    ScriptedTcpServer server;
    server.start();
    // The frame count doubles as the movie's identity: a mix-up between addresses shows as a wrong
    // count.
    const int frames[] = {2, 3, 4};
    QStringList urls;
    for (const int n : frames) {
        const QByteArray path = "/kept/" + QByteArray::number(n) + ".svga";
        server.scriptFor(path, ScriptedTcpServer::Action::sendRaw,
                         httpReply(svga_writer::write(svga_writer::sampleMovie(n))));
        urls << server.baseUrl() + QString::fromLatin1(path);
        ASSERT_EQ(settled(SvgaLoader::load(urls.last())).index(), 0u);
    }
    // Newest first: 4, 3, 2. Each load in this order takes a movie from the middle, the end and the front.
    for (const int n : {3, 2, 2, 4, 3}) {
        SCOPED_TRACE(n);
        // Counts start at 2, so n - 2 is the index of the address: 3 gives urls[1]. The cache goes
        // from 4,3,2 to 3,4,2, then 2,3,4, unchanged for the repeated 2, then 4,2,3 and at last
        // 3,4,2.
        const SharedOutcome<SvgaMovie> kept = SvgaLoader::load(urls[n - 2]);
        ASSERT_TRUE(kept.isSettled());
        ASSERT_TRUE(kept.value());
        EXPECT_EQ(kept.value()->frameCount(), n);
        EXPECT_EQ(SvgaLoader::cachedUrls().first(), urls[n - 2]);
    }
    // One request for each address from the filling loop; the five loads after it added none.
    EXPECT_EQ(server.requestCount(), 3);
    SvgaLoader::clearCache();
}

// The form players use: the movie when it was had, else the reason, never an exception.
TEST(SvgaLoader, LoadOrReasonGivesTheMovieOrWhyNot)
{
    SvgaLoader::clearCache();
    ScriptedTcpServer server;
    server.start();
    server.scriptFor("/good.svga", ScriptedTcpServer::Action::sendRaw,
                     httpReply(svga_writer::write(svga_writer::sampleMovie(3))));
    // The body begins with a zip file's signature, which is why the expected reason mentions zip.
    // The space after \x04 also ends the hex escape.
    server.scriptFor("/broken.svga", ScriptedTcpServer::Action::sendRaw, httpReply("PK\x03\x04 not a movie"));

    const SvgaLoader::Loaded good =
        foundations_test::run(SvgaLoader::loadOrReason(server.baseUrl() + QStringLiteral("/good.svga")));
    EXPECT_TRUE(good.failure.isEmpty()) << good.failure.toStdString();
    EXPECT_EQ(good.movie.frameCount(), 3);

    struct Case {
        QString url;
        const char *reason;
    };
    for (const Case &c : {Case{QStringLiteral("http://gifts.example.com/a.svga"), "not an https address"},
                          Case{server.baseUrl() + QStringLiteral("/broken.svga"), "zip"}}) {
        // A failure comes back as a filled reason beside a null movie, so a caller can test either
        // field.
        const SvgaLoader::Loaded bad = foundations_test::run(SvgaLoader::loadOrReason(c.url));
        EXPECT_TRUE(bad.failure.contains(QLatin1String(c.reason))) << bad.failure.toStdString();
        EXPECT_TRUE(bad.movie.isNull()) << c.url.toStdString();
    }
    SvgaLoader::clearCache();
}

// Two kinds of refusal share one table: addresses turned down before any request, and answers
// turned down after one.
TEST(SvgaLoader, RefusesAddressesLargeFilesAndBrokenOnes)
{
    ScriptedTcpServer server;
    server.start();
    // 9 MiB, declared and then streamed; and a body without a length that never ends.
    server.scriptFor("/big-declared", ScriptedTcpServer::Action::streamForever,
                     "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 9437184\r\n\r\n");
    // Without a declared length only counting the received bytes can reveal the size, so the load
    // has to give up in mid-stream; waiting for the end would never settle. The cases ask for
    // these paths with .svga added and rely on the shorter registered path matching.
    server.scriptFor("/big-streamed", ScriptedTcpServer::Action::streamForever,
                     "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    server.scriptFor("/broken", ScriptedTcpServer::Action::sendRaw, httpReply("PK\x03\x04 not a movie"));
    server.scriptFor("/missing", ScriptedTcpServer::Action::sendRaw,
                     "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");

    struct Case {
        QString url;
        const char *reason;
        bool requested;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("http://gifts.example.com/a.svga"), "not an https address", false},
        {QStringLiteral("ftp://127.0.0.1/a.svga"), "not an https address", false},
        {QStringLiteral("https://user:pw@gifts.example.com/a.svga"), "not an https address", false},
        {QString(), "not an https address", false},
        {server.baseUrl() + QStringLiteral("/big-declared.svga"), "larger than 8 MiB", true},
        {server.baseUrl() + QStringLiteral("/big-streamed.svga"), "larger than 8 MiB", true},
        {server.baseUrl() + QStringLiteral("/broken.svga"), "zip", true},
        {server.baseUrl() + QStringLiteral("/missing.svga"), "answered 404", true},
    };
    for (const Case &c : cases) {
        const int before = server.requestCount();
        const SharedOutcome<SvgaMovie> outcome = SvgaLoader::load(c.url);
        // This must come before reasonOf(), which runs the event loop and would hide a refusal
        // that settled late.
        if (!c.requested)
            EXPECT_TRUE(outcome.isSettled()) << c.url.toStdString() << ": refused before any fetch";
        const std::string reason = reasonOf(outcome);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.url.toStdString() << ": " << reason;
        if (c.requested)
            EXPECT_GE(server.requestCount() - before, 1) << c.url.toStdString();
        else
            EXPECT_EQ(server.requestCount(), before) << c.url.toStdString();
        // A failed load leaves no entry behind.
        EXPECT_FALSE(SvgaLoader::cachedUrls().contains(c.url));
    }
}

// The decoded movies kept stay within their bound in bytes: a movie larger than the whole bound plays but
// is not kept, and older ones go to make room for a new one.
TEST(SvgaLoader, TheCacheKeepsWithinItsBytes)
{
    SvgaLoader::clearCache();
    // Pictures of 2048 x 2048 (16 MiB each decoded) in a few bytes of PNG.
    const auto movieOf = [](int pictures) {
        // No sprites are needed, since the pictures alone carry the cost: 2048 x 2048 x 4 bytes is
        // 16 MiB, so two make 32 MiB and four make 64 MiB. The byte bound has to lie between those
        // for the checks below to hold.
        svga_writer::Movie m;
        for (int i = 0; i < pictures; ++i)
            m.images.push_back({QString::number(i), svga_writer::png(QSize(2048, 2048), Qt::red)});
        return svga_writer::write(m);
    };
    ScriptedTcpServer server;
    server.start();
    server.scriptFor("/two-a.svga", ScriptedTcpServer::Action::sendRaw, httpReply(movieOf(2)));
    server.scriptFor("/two-b.svga", ScriptedTcpServer::Action::sendRaw, httpReply(movieOf(2)));
    server.scriptFor("/four.svga", ScriptedTcpServer::Action::sendRaw, httpReply(movieOf(4)));
    const QString twoA = server.baseUrl() + QStringLiteral("/two-a.svga");
    const QString twoB = server.baseUrl() + QStringLiteral("/two-b.svga");
    const QString four = server.baseUrl() + QStringLiteral("/four.svga");

    // Loaded into an empty cache, so an empty list afterwards means this movie was never stored
    // and nothing else had been pushed out.
    const auto fourLoaded = settled(SvgaLoader::load(four));
    ASSERT_EQ(fourLoaded.index(), 0u);
    EXPECT_GT(std::get<SvgaMovie>(fourLoaded).byteCost(), SvgaLoader::kCacheBytes);
    EXPECT_TRUE(SvgaLoader::cachedUrls().isEmpty()) << "larger than the whole cache: played, not kept";

    ASSERT_EQ(settled(SvgaLoader::load(twoA)).index(), 0u);
    EXPECT_EQ(SvgaLoader::cachedUrls(), QStringList{twoA});
    ASSERT_EQ(settled(SvgaLoader::load(twoB)).index(), 0u);
    EXPECT_EQ(SvgaLoader::cachedUrls(), QStringList{twoB}) << "the older went to make room";
    EXPECT_LE(SvgaLoader::cachedBytes(), SvgaLoader::kCacheBytes);
    // The lower limit shows that decoded pixels are counted, not the small compressed file.
    EXPECT_GE(SvgaLoader::cachedBytes(), 32LL * 1024 * 1024);
    SvgaLoader::clearCache();
}

// One fetch at a time: a second address waits until the first fetch is over, however that ends.
TEST(SvgaLoader, FetchesOneAtATime)
{
    SvgaLoader::clearCache();
    // Held by pointer so the server can be destroyed in the middle of the test, while its request
    // is still unanswered.
    auto silent = std::make_unique<ScriptedTcpServer>();
    silent->start();
    silent->script(ScriptedTcpServer::Action::hold);
    ScriptedTcpServer answering;
    answering.start();
    answering.script(ScriptedTcpServer::Action::sendRaw, httpReply(svga_writer::write(svga_writer::sampleMovie(2))));

    const SharedOutcome<SvgaMovie> first = SvgaLoader::load(silent->baseUrl() + QStringLiteral("/a.svga"));
    const SharedOutcome<SvgaMovie> second = SvgaLoader::load(answering.baseUrl() + QStringLiteral("/b.svga"));
    // The first request must have arrived before the drain; the drain then gives a second fetch
    // started too early the chance to show up. Without it, a count of zero would prove little.
    ASSERT_TRUE(test_wait::until([&] { return silent->requestCount() == 1; }));
    test_wait::drain();
    EXPECT_EQ(answering.requestCount(), 0) << "the second waits for the first";
    EXPECT_FALSE(second.isSettled());

    // The first server goes away: its fetch fails, and the second goes out and plays.
    silent.reset();
    // Any failure will do, as the wording depends on how the lost connection is reported.
    EXPECT_NE(reasonOf(first), "(decoded)");
    const auto movie = settled(second);
    ASSERT_EQ(movie.index(), 0u);
    EXPECT_EQ(answering.requestCount(), 1);
    SvgaLoader::clearCache();
}
