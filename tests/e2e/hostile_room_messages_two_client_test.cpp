// A plain participant of a meeting or a live room sends what any client of the room could: a gift naming
// fifteen thousand receivers, fifty gifts each naming another effect address, likes of 2^63-1 and -10^12.
// Through the real receive path (two clients and the devservice's media room) the other client keeps its
// bounds, goes on answering, and its memory stays within a few MB.
#include <gtest/gtest.h>

#include "app/components/svga/svga_loader.h"
#include "devservice/account_endpoints.h"
#include "devservice/live_endpoints.h"
#include "tests/e2e/media_two_client_fixture.h"
#include "tests/support/e2e_client.h"
#include "tests/support/wait_until.h"

namespace hostile_room_messages_two_client_test {

using namespace two_client;

// What the receiving client's memory may grow by over a row (in KiB). The effect of a gift that plays is
// decoded and kept: that is in it.
constexpr std::int64_t kMemoryGrowthKb = 16 * 1024;
// AddressSanitizer keeps freed blocks in its quarantine (up to 256 MB), so an instrumented driver's resident
// memory grows with what it freed too: the bound is checked in the normal build, which CI runs.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryBounded = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryBounded = false;
#else
constexpr bool kMemoryBounded = true;
#endif
#else
constexpr bool kMemoryBounded = true;
#endif

class HostileRoomMessagesTest : public MediaTwoClientTest {
protected:
    // A (Ann) and B (Bob) with the media client; why not, when it does not load here.
    std::optional<std::string> startClients(const char *a, const char *b, const char *phoneA,
                                            const char *phoneB)
    {
        m_a = &client(QString::fromLatin1(a), QStringLiteral("Ann"), {}, Json{{"phone", phoneA}});
        m_b = &client(QString::fromLatin1(b), QStringLiteral("Bob"), {}, Json{{"phone", phoneB}});
        const Json media = m_a->command(Json{{"cmd", "callMedia"}, {"toneHz", 440}}).value_or(Json::object());
        if (!media.value("available", false))
            return "the media client does not load here: " + media.value("reason", std::string("no answer"));
        m_b->command(Json{{"cmd", "callMedia"}, {"toneHz", 550}});
        return std::nullopt;
    }
    Json stateWhen(E2eClient &c, const std::function<bool(const Json &)> &holds, const std::string &what)
    {
        bool met = false;
        const Json s = c.stateWhen(holds, QString(), 30000, &met);
        EXPECT_TRUE(met) << what;
        return s;
    }
    static std::int64_t rssKb(const Json &state) { return state.value("rssKb", std::int64_t(0)); }

    E2eClient *m_a = nullptr;
    E2eClient *m_b = nullptr;
};

// B, a plain participant of A's meeting, sends a gift naming 15,000 receivers, then one naming two: A shows
// the second as one line and nothing of the first.
TEST_F(HostileRoomMessagesTest, AMeetingGiftNamingFifteenThousandReceiversShowsNothing)
{
    if (const std::optional<std::string> missing = startClients("ha", "hb", "13800004301", "13800004302"))
        GTEST_SKIP() << *missing;
    E2eClient &a = *m_a;
    E2eClient &b = *m_b;
    const std::string code = "20261219";
    const std::optional<Json> opened =
        a.command(Json{{"cmd", "meetingOpen"}, {"code", code}, {"screen", true}});
    ASSERT_TRUE(opened && opened->value("ok", false)) << (opened ? opened->dump() : std::string());
    const std::optional<Json> joined =
        b.command(Json{{"cmd", "meetingJoin"}, {"code", code}, {"screen", true}});
    ASSERT_TRUE(joined && joined->value("ok", false)) << (joined ? joined->dump() : std::string());
    for (E2eClient *c : {&a, &b})
        stateWhen(
            *c, [](const Json &s) { return s.value("meeting", Json::object()).value("ready", false); },
            "the meeting is ready");
    const Json before = a.state();
    const int linesBefore = before.value("meetingGifts", Json::object()).value("lines", 0);

    const LiveEndpoints &catalogue = LiveEndpoints::of(dev());
    // Fifteen thousand short names: a packet of about 80 KB.
    QStringList names;
    for (int i = 0; i < 15000; ++i)
        names << QString::number(i);
    const auto giftOf = [&](const QStringList &toNames, const QStringList &toIds) {
        return Json{{"giftName", "火箭"},
                    {"giftUrl", catalogue.giftPictureUrl(6).toStdString()},
                    {"giftGif", catalogue.giftAnimationUrl(6).toStdString()},
                    {"giftNum", "1"},
                    {"fromUserId", "hb"},
                    {"fromUserName", "Bob"},
                    {"toUserId", toIds.join(',').toStdString()},
                    {"toUserName", toNames.join(',').toStdString()}}
            .dump();
    };
    struct Row {
        const char *name;
        std::string content;
        int lines; // gift lines A shows after it
    };
    const Row rows[] = {
        {"15,000 receivers", giftOf(names, {QStringLiteral("ha")}), linesBefore},
        {"two receivers",
         giftOf({QStringLiteral("Ann"), QStringLiteral("甲")}, {QStringLiteral("ha"), QStringLiteral("1")}),
         linesBefore + 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<Json> sent =
            b.command(Json{{"cmd", "meetingSend"}, {"msgType", 4}, {"content", row.content}});
        ASSERT_TRUE(sent) << "B could send";
    }
    // The two-receiver gift came after the other: once it shows, the other was handled.
    const Json after = stateWhen(
        a,
        [&](const Json &s) {
            return s.value("meetingGifts", Json::object()).value("lines", -1) == linesBefore + 1;
        },
        "the gift naming two shows as one line");
    EXPECT_EQ(after.value("meetingGifts", Json::object()).value("lines", -1), rows[1].lines);
    EXPECT_LE(after.value("meetingGifts", Json::object()).value("queue", 99), SvgaLoader::kMaxQueuedEffects);
    if (kMemoryBounded)
        EXPECT_LT(rssKb(after) - rssKb(before), kMemoryGrowthKb)
            << "before " << rssKb(before) << " KiB, after " << rssKb(after) << " KiB";
    std::printf("meeting gift of 15,000 receivers: A's memory %lld -> %lld KiB\n",
                static_cast<long long>(rssKb(before)), static_cast<long long>(rssKb(after)));
}

// B, a plain viewer of a live room, sends fifty gifts each naming another address of the room's effect file,
// then likes of 2^63-1 (twice) and -10^12, then 5: A queues at most the bound of effects, fetches them one
// at a time, counts none of the huge likes and the 5.
TEST_F(HostileRoomMessagesTest, FiftyLiveGiftsAndHugeLikesStayWithinTheBounds)
{
    if (const std::optional<std::string> missing = startClients("hla", "hlb", "13800004311", "13800004312"))
        GTEST_SKIP() << *missing;
    E2eClient &a = *m_a;
    E2eClient &b = *m_b;
    const QString code = QStringLiteral("LIVE43");
    const QString no = QStringLiteral("4343");
    const QString streamer = QStringLiteral("hlst");
    AccountEndpoints::of(dev()).addUser(streamer, QStringLiteral("13899990043"), QStringLiteral("pw"),
                                        QStringLiteral("主播"));
    QString error;
    ASSERT_TRUE(LiveEndpoints::of(dev()).addRoom(
        Json{{"liveRoomCode", code}, {"liveRoomNo", no}, {"streamer", streamer}}, &error))
        << error.toStdString();
    MediaRoomServer::Scripted host;
    host.room = code;
    host.identity = streamer;
    host.name = QStringLiteral("主播");
    devservice::media::TestSource picture;
    picture.kind = devservice::media::TestSource::Kind::Picture;
    host.picture = picture;
    ASSERT_FALSE(MediaRoomServer::of(dev()).addScripted(host).has_value());
    const Json card{
        {"cmd", "liveRoomEnter"}, {"liveRoomCode", code.toStdString()}, {"liveRoomNo", no.toStdString()}};
    for (E2eClient *c : {&a, &b}) {
        const std::optional<Json> entered = c->command(card);
        ASSERT_TRUE(entered && entered->value("opened", false))
            << (entered ? entered->dump() : std::string());
    }
    const auto live = [](const Json &s) { return s.value("live", Json::object()); };
    stateWhen(
        a, [&](const Json &s) { return live(s).value("video", Json()) == Json(streamer.toStdString()); },
        "A is in the room");
    stateWhen(
        b, [&](const Json &s) { return live(s).value("video", Json()) == Json(streamer.toStdString()); },
        "B is in the room");

    const QString effect = LiveEndpoints::of(dev()).giftAnimationUrl(6);
    std::vector<std::string> gifts;
    for (int i = 0; i < 50; ++i)
        gifts.push_back(Json{
            {"giftName", "火箭"},
            {"giftGif", (effect + QStringLiteral("?copy=%1").arg(i)).toStdString()},
            {"giftNum",
             "1"}}.dump());
    struct Row {
        const char *name;
        std::vector<std::pair<int, std::string>> messages; // msgType, content
        std::int64_t likesAdded;
    };
    std::vector<std::pair<int, std::string>> fifty;
    for (const std::string &g : gifts)
        fifty.emplace_back(4, g);
    const Row rows[] = {
        {"50 gifts with distinct addresses", fifty, 0},
        {"likes of 2^63-1, twice", {{12, "9223372036854775807"}, {12, "9223372036854775807"}}, 0},
        {"likes of -10^12", {{12, "-1000000000000"}}, 0},
        {"likes of 5", {{12, "5"}}, 5},
    };
    dev().clearRequests();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const Json before = a.state();
        const std::int64_t likes = live(before).value("likes", std::int64_t(0));
        for (const auto &[type, content] : row.messages)
            ASSERT_TRUE(b.command(Json{{"cmd", "liveRoomSend"}, {"msgType", type}, {"content", content}}));
        // A marker after the row: once A shows it, A has handled every message of the row.
        const std::string marker = std::string("row done: ") + row.name;
        ASSERT_TRUE(b.command(
            Json{{"cmd", "liveRoomSend"},
                 {"msgType", 0},
                 {"content",
                  Json{{"name", "Bob"}, {"content", marker}, {"userId", "hlb"}, {"msgType", 0}}.dump()}}));
        const Json after = stateWhen(
            a,
            [&](const Json &s) {
                for (const Json &line : live(s).value("lines", Json::array()))
                    if (line == Json(marker))
                        return true;
                return false;
            },
            "A handled the row");
        EXPECT_EQ(live(after).value("likes", std::int64_t(-1)), likes + row.likesAdded);
        EXPECT_GE(live(after).value("likes", std::int64_t(-1)), 0);
        EXPECT_LE(live(after).value("giftQueue", 99), SvgaLoader::kMaxQueuedEffects);
        if (kMemoryBounded)
            EXPECT_LT(rssKb(after) - rssKb(before), kMemoryGrowthKb)
                << "before " << rssKb(before) << " KiB, after " << rssKb(after) << " KiB";
        std::printf("%s: A's memory %lld -> %lld KiB, %d effects queued\n", row.name,
                    static_cast<long long>(rssKb(before)), static_cast<long long>(rssKb(after)),
                    live(after).value("giftQueue", -1));
    }
    // A fetched the effect file one address at a time, each of the queued ones at most once.
    const int fetches = int(dev().requestsFor(QStringLiteral("live-gifts/6.svga")).size());
    EXPECT_LE(fetches, 2 * SvgaLoader::kMaxQueuedEffects) << "A and B together";
}

} // namespace hostile_room_messages_two_client_test
