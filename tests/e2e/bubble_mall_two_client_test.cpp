// Two client processes: a VIP member dresses the own messages in a bubble of the shop; the peer's chat draws
// the message on that bubble, and back on the default the next message is plain.
#include <gtest/gtest.h>

#include "tests/e2e/two_client_fixture.h"
#include "tests/support/e2e_client.h"
#include "tests/support/wait_until.h"

namespace bubble_mall_two_client_test {

using namespace two_client;

namespace {

// The bubble picture of the row of `fp` in `c`'s chat with `peer`; none while the row is not there.
std::optional<QString> rowBubble(E2eClient &c, const QString &peer, const QString &fp)
{
    // A command without an answer reads as an empty object, so the search below finds no rows and
    // a polling caller simply tries again.
    const Json rows = c.command(Json{{"cmd", "rows"}, {"chat", peer.toStdString()}, {"chatType", 0}})
                          .value_or(Json::object());
    for (const Json &row : rows.value("rows", Json::array()))
        if (q(row.value("fp", Json())) == fp)
            return q(row.value("bubble", Json()));
    // No row is kept apart from a row without a bubble: the latter returns a present but empty
    // string, which the plain message at the end of the test relies on.
    return std::nullopt;
}

} // namespace

// Each message is checked at two points, in the frames recorded from A and in B's drawn row, with
// its `fp` tying the send to B's state and row.
TEST_F(TwoClientTest, AMembersBubbleTravelsWithTheMessageAndTheDefaultIsPlain)
{
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"), {}, Json{{"userVip", "1"}});
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bob"));

    const std::optional<Json> dressed = a.command(Json{{"cmd", "bubbleMallDress"}, {"bubble", 11}});
    ASSERT_TRUE(dressed) << "no answer";
    // The fallbacks here differ from the expected values, so a key missing from the answer fails
    // the check.
    EXPECT_EQ(dressed->value("tip", true), false);
    EXPECT_EQ(dressed->value("selected", 0), 11);
    EXPECT_EQ(dressed->value("stored", 0), 11);
    EXPECT_EQ(dressed->value("held", 0), 11);

    const std::optional<Json> sent =
        send(a, QStringLiteral("ub"), QStringLiteral("Bob"), QStringLiteral("熊猫"));
    ASSERT_TRUE(sent);
    const QString fp = q(sent->value("fp", Json()));
    // Stopping here when no frame shows up keeps `frames[0]` below from reading an empty list.
    ASSERT_TRUE(test_wait::until([&] { return !sentBy(QStringLiteral("ua"), 3).isEmpty(); }));
    const QList<Protocol> frames = sentBy(QStringLiteral("ua"), 3);
    ASSERT_EQ(frames.size(), 1);
    // The ending pins the bubble as the last key and as a bare number: `"11"` in quotes would not
    // match.
    EXPECT_TRUE(frames[0].dataContent.value_or(QString()).endsWith(QStringLiteral(R"("airbubblesType":11})")))
        << frames[0].dataContent.value_or(QString()).toStdString();

    expectState(
        b, QStringLiteral("ua"), [&](const Json &s) { return messageWithFp(s, fp) != nullptr; },
        "B receives the message");
    std::optional<QString> drawn;
    // The wait ends as soon as the row exists, whatever its bubble, so a wrong picture fails in
    // the comparison below and not as a timeout.
    EXPECT_TRUE(
        test_wait::until([&] { return (drawn = rowBubble(b, QStringLiteral("ua"), fp)).has_value(); }));
    EXPECT_EQ(drawn.value_or(QString()), QStringLiteral(":/assets/images/bubble/qipao_left_11.9.png"));

    const std::optional<Json> plain = a.command(Json{{"cmd", "bubbleMallDress"}, {"bubble", -1}});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->value("stored", 0), -1);
    const std::optional<Json> next =
        send(a, QStringLiteral("ub"), QStringLiteral("Bob"), QStringLiteral("普通"));
    ASSERT_TRUE(next);
    const QString nextFp = q(next->value("fp", Json()));
    // The list still holds the first message's frame, so the plain one is the second, at index 1.
    ASSERT_TRUE(test_wait::until([&] { return sentBy(QStringLiteral("ua"), 3).size() == 2; }));
    EXPECT_TRUE(sentBy(QStringLiteral("ua"), 3)
                    .at(1)
                    .dataContent.value_or(QString())
                    .endsWith(QStringLiteral(R"("airbubblesType":-1})")));
    expectState(
        b, QStringLiteral("ua"), [&](const Json &s) { return messageWithFp(s, nextFp) != nullptr; },
        "B receives the plain message");
    drawn.reset();
    EXPECT_TRUE(
        test_wait::until([&] { return (drawn = rowBubble(b, QStringLiteral("ua"), nextFp)).has_value(); }));
    // The fallback is "?" because an empty one would let a row that never appeared pass as plain.
    EXPECT_EQ(drawn.value_or(QStringLiteral("?")), QString());
}

} // namespace bubble_mall_two_client_test
