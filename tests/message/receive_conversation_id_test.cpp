/*
 * Sends frames without a usable conversation id, or with a join-request count outside the int
 * range, through the receive path and checks that each leaves nothing but one diagnostics line.
 * Further tests feed the two ends of the accepted counts and call the conversation list's upserts
 * directly, so the rule is checked both at the frame handler and at the list behind it. The
 * diagnostics log keeps growing during a test, so the checks compare a count taken before the
 * action with one taken after it.
 */
#include "tests/message/receive_test_fixture.h"

#include <limits>

namespace receive_conversation_id_test {

namespace {

using namespace receive_test;

class ReceiveConversationIdTest : public ReceiveTest {
protected:
    // The appended newline makes the count match only where a log line ends with this text. A
    // longer reason that merely starts the same way is not counted, while a prefix in front of the
    // text does no harm.
    static int lines(const QString &line) { return int(diagnosticsLog().count(line + QLatin1Char('\n'))); }
};

// Frames that name no conversation (or a count no conversation can hold) are dropped with a diagnostics
// line: no record, no conversation, no error report.
TEST_F(ReceiveConversationIdTest, AFrameWithoutAConversationIdIsDroppedWithItsReason)
{
    struct Case {
        const char *name;
        std::int64_t typeu;
        QString from;
        QString content;
        QString line;
    };
    const QString p1 = QStringLiteral("p1");
    // The count cases step just past both ends of a 32-bit int: 2147483648 is the maximum plus
    // one, -2147483649 the minimum minus one. 4294967299 is 2^32 + 3, which a plain narrowing to
    // 32 bits would turn into the believable count 3, so the range has to be checked on the wide
    // value.
    const Case cases[] = {
        {"group message without t", 45, session(p1),
         QStringLiteral(R"({"f":"p1","m":"hi","cy":2,"ty":0,"nickName":"P","parentFp":"g-1"})"),
         QStringLiteral("im.frame.dropped typeu45.noGroupId")},
        {"group message with an empty t", 45, session(p1),
         QStringLiteral(R"({"f":"p1","t":"","m":"hi","cy":2,"ty":0,"parentFp":"g-2"})"),
         QStringLiteral("im.frame.dropped typeu45.noGroupId")},
        {"group message with a blank t", 45, session(p1),
         QStringLiteral(R"({"f":"p1","t":"  ","m":"hi","cy":2,"ty":0,"parentFp":"g-3"})"),
         QStringLiteral("im.frame.dropped typeu45.noGroupId")},
        {"group event from the service without t", 45, kService,
         QStringLiteral(
             R"({"f":"p1","m":"{\"groupId\":\"\",\"groupName\":\"n\"}","cy":2,"ty":92,"parentFp":"g-4"})"),
         QStringLiteral("im.frame.dropped typeu45.noGroupId")},
        {"group join with a blank group id in its event", 45, kService,
         QStringLiteral(
             R"({"f":"p1","t":" ","m":"{\"groupId\":\" \",\"groupName\":\"n\"}","ty":92,"parentFp":"g-5"})"),
         QStringLiteral("im.frame.dropped typeu45.noGroupId")},
        {"my message from my phone without a receiver", 3, QStringLiteral("android_me"),
         QStringLiteral(R"({"f":"me","m":"hi","cy":0,"ty":0})"),
         QStringLiteral("im.frame.dropped typeu3.noConversation")},
        {"my message from my phone with an empty receiver", 3, QStringLiteral("android_me"),
         QStringLiteral(R"({"f":"me","t":"","m":"hi","cy":0,"ty":0})"),
         QStringLiteral("im.frame.dropped typeu3.noConversation")},
        {"group renamed without its id", 51, kService,
         QStringLiteral(R"({"gid":"","nnewGroupName":"新名字"})"),
         QStringLiteral("im.frame.dropped typeu51.noGroupId")},
        {"join requests without the group's id", 53, kService,
         QStringLiteral(R"({"groupId":"","notifyCount":3})"),
         QStringLiteral("im.frame.dropped typeu53.noGroupId")},
        {"join requests beyond the counter's range", 53, kService,
         QStringLiteral(R"({"groupId":"g2","notifyCount":2147483648})"),
         QStringLiteral("im.frame.dropped typeu53.countOutOfRange")},
        {"join requests below the counter's range", 53, kService,
         QStringLiteral(R"({"groupId":"g2","notifyCount":-2147483649})"),
         QStringLiteral("im.frame.dropped typeu53.countOutOfRange")},
        {"join requests far beyond the counter's range", 53, kService,
         QStringLiteral(R"({"groupId":"g2","notifyCount":4294967299})"),
         QStringLiteral("im.frame.dropped typeu53.countOutOfRange")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases share one reason line, so only the increase by one shows that this case's
        // frame was logged.
        const int before = lines(c.line);
        // An unchanged error count tells a deliberate drop from a handler that failed while
        // reading the frame.
        const int errorsBefore = int(diagnosticsLog().count(QStringLiteral("error.uncaught")));

        receive(c.typeu, c.from, c.content);

        EXPECT_EQ(lines(c.line), before + 1);
        EXPECT_EQ(int(diagnosticsLog().count(QStringLiteral("error.uncaught"))), errorsBefore);
        EXPECT_TRUE(sessions().sessionList().isEmpty());
        // Besides blank ids, these are the ids a wrong fallback could have picked: the group the
        // frame names, its sender and the signed-in user. Both chat types are tried, 0 for
        // one-to-one and 2 for group.
        for (const char *id : {"", " ", "  ", "g2", "p1", "me"}) {
            for (const int chatType : {0, 2})
                EXPECT_EQ(recordCount(QString::fromLatin1(id), chatType), 0) << id << " " << chatType;
        }
    }
    EXPECT_EQ(notifications(), 0);
}

// A count at the end of the counter's range is taken whole.
TEST_F(ReceiveConversationIdTest, AJoinRequestCountAtTheEndOfTheRangeIsTakenWhole)
{
    struct Case {
        std::int64_t count;
        std::int64_t stored;
    };
    const Case cases[] = {
        {std::numeric_limits<int>::max(), std::numeric_limits<int>::max()}, {0, 0}, // zero resets the count
    };
    // Both cases use the group g2, so the second one must bring the stored count from the maximum
    // down to 0. A handler that added counts up, or skipped zero, would fail here.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        receive(53, kService, QStringLiteral(R"({"groupId":"g2","notifyCount":%1})").arg(c.count));
        const auto row = conversation(QStringLiteral("g2"));
        ASSERT_TRUE(row.has_value());
        EXPECT_EQ(row->joinVerifyCount, c.stored);
    }
}

// No path makes a conversation without an id: the list's own upserts refuse it and say so.
TEST_F(ReceiveConversationIdTest, TheConversationListRefusesAConversationWithoutAnId)
{
    SessionVm::SessionUpdate values;
    values.messageContent = QStringLiteral("hi");
    // Gives a refused update something to leave behind: if it were counted anyway, the unread
    // total below would not be 0.
    values.flagNumToAdd = 1;
    const int refusedBefore = lines(QStringLiteral("session.update.refused updateSessions.noId"));
    // A null string and a single space: a check for emptiness alone would let the space through.
    for (const QString &id : {QString(), QStringLiteral(" ")})
        sessions().updateSessions(id, 0, values);
    EXPECT_EQ(lines(QStringLiteral("session.update.refused updateSessions.noId")), refusedBefore + 2);

    SessionEntity record;
    record.message = QStringLiteral("hi");
    const int addBefore = lines(QStringLiteral("session.update.refused updateOrAddSession.noId"));
    // The first call passes the id as default construction leaves it, the second one an id set to
    // a null string.
    sessions().updateOrAddSession(record);
    record.id = QString();
    sessions().updateOrAddSession(record);
    EXPECT_EQ(lines(QStringLiteral("session.update.refused updateOrAddSession.noId")), addBefore + 2);

    EXPECT_TRUE(sessions().sessionList().isEmpty());
    EXPECT_EQ(sessions().totalFlagNum(), 0);

    // A real id still goes in.
    sessions().updateSessions(QStringLiteral("p1"), 0, values);
    // The same values are accepted once the id is real, so the refusals above were due to the id
    // alone. A total of exactly 1 also shows that neither refused update was counted late.
    EXPECT_EQ(sessions().sessionList().size(), 1);
    EXPECT_EQ(sessions().totalFlagNum(), 1);
}

} // namespace

} // namespace receive_conversation_id_test
