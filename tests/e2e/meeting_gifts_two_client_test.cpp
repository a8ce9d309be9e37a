// A gift the service sends into a meeting room reaches both clients on the room screen: its chat line, its
// flight and its effect, played once at each.
#include <gtest/gtest.h>

#include "devservice/live_endpoints.h"
#include "tests/e2e/media_two_client_fixture.h"
#include "tests/support/e2e_client.h"
#include "tests/support/wait_until.h"

namespace meeting_gifts_two_client_test {

using namespace two_client;

// Both clients open or join the meeting under this code, and the server's gift is addressed to the
// same string as its media room, so the two uses must stay equal.
const std::string kCode = "20261218";

class MeetingGiftsTwoClientTest : public MediaTwoClientTest {
protected:
    // Waits up to 20 s for a state whose gift part satisfies `holds`. A state without that part
    // hands `holds` a null Json, and `value()` on null throws, so each predicate must test
    // `is_object()` first. A timeout is a non-fatal failure, and the caller goes on with the state
    // returned.
    Json giftsWhen(E2eClient &c, const std::function<bool(const Json &)> &holds, const char *what)
    {
        bool met = false;
        const Json s =
            c.stateWhen([&](const Json &state) { return holds(state.value("meetingGifts", Json())); },
                        QString(), 20000, &met);
        EXPECT_TRUE(met) << what << "; last: " << s.value("meetingGifts", Json()).dump();
        return s.value("meetingGifts", Json());
    }
};

TEST_F(MeetingGiftsTwoClientTest, AServerSentGiftShowsItsLineFlightAndOneEffectAtEachClient)
{
    E2eClient &a = client(QStringLiteral("ga"), QStringLiteral("Ann"));
    E2eClient &b = client(QStringLiteral("gb"), QStringLiteral("Bob"));
    // No answer at all becomes an empty object, which reads as not available and skips the test
    // rather than failing it.
    const Json media = a.command(Json{{"cmd", "callMedia"}, {"toneHz", 440}}).value_or(Json::object());
    if (!media.value("available", false))
        GTEST_SKIP() << "the media client does not load here: "
                     << media.value("reason", std::string("no answer"));
    b.command(Json{{"cmd", "callMedia"}, {"toneHz", 550}});
    const std::optional<Json> opened =
        a.command(Json{{"cmd", "meetingOpen"}, {"code", kCode}, {"screen", true}});
    ASSERT_TRUE(opened && opened->value("ok", false)) << (opened ? opened->dump() : std::string());
    const std::optional<Json> joined =
        b.command(Json{{"cmd", "meetingJoin"}, {"code", kCode}, {"screen", true}});
    ASSERT_TRUE(joined && joined->value("ok", false)) << (joined ? joined->dump() : std::string());
    // Both clients must be ready and watching before the gift goes out, because it is sent only
    // once.
    for (E2eClient *c : {&a, &b}) {
        bool ready = false;
        c->stateWhen([](const Json &s) { return s.value("meeting", Json::object()).value("ready", false); },
                     QString(), 20000, &ready);
        ASSERT_TRUE(ready);
        ASSERT_TRUE(c->command(Json{{"cmd", "meetingGiftWatch"}}).value_or(Json()).value("ok", false));
    }

    // The owner's gift to the owner: a line, a flight from the host's place, an effect.
    const LiveEndpoints &catalogue = LiveEndpoints::of(dev());
    const Json gift{{"giftName", "火箭"},
                    {"giftUrl", catalogue.giftPictureUrl(6).toStdString()},
                    {"giftGif", catalogue.giftAnimationUrl(6).toStdString()},
                    {"giftNum", "1"},
                    {"fromUserId", "ga"},
                    {"toUserId", "ga"},
                    {"fromUserName", "Ann"},
                    {"toUserName", "Ann"}};
    // The gift travels as JSON text inside JSON: `content` is the dumped gift, and the whole
    // envelope is dumped again as the payload.
    const Json envelope{{"msgType", 4}, {"content", gift.dump()}, {"userId", nullptr}, {"nickName", nullptr}};
    ASSERT_EQ(MediaRoomServer::of(dev()).sendServerData(
                  Json{{"room", kCode}, {"payload", envelope.dump()}, {"reliable", true}}),
              std::nullopt);

    for (E2eClient *c : {&a, &b}) {
        giftsWhen(
            *c,
            [](const Json &g) {
                // Lines and effects must be exactly 1, so a duplicate that is already counted
                // keeps this from holding; flights only need to reach 1.
                return g.is_object() && g.value("lines", 0) == 1 && g.value("mostFlights", 0) >= 1 &&
                       g.value("effectsStarted", 0) == 1;
            },
            "the gift's line, flight and effect");
        // The effect (2 s) ends and nothing is left waiting; it played once.
        const Json after = giftsWhen(
            *c,
            [](const Json &g) {
                // The defaults stand for "still busy": a missing `playing` reads as true and a
                // missing `queue` as 1, so an incomplete state can't end the wait.
                return g.is_object() && !g.value("playing", true) && g.value("queue", 1) == 0;
            },
            "the effect is over");
        // Checked again once the queue is empty, since a repeat that started after the first wait
        // would make this 2.
        EXPECT_EQ(after.value("effectsStarted", 0), 1);
    }
}

} // namespace meeting_gifts_two_client_test
