// The stand-in service's history: pages around, before and after a message, the ends, the page size, the
// record form the client reads, and a history file that outlives its service.
#include <QDir>
#include <QFile>

#include "app/views/chat/entity/records_msg_entity.h"
#include "tests/devservice/message_test_fixture.h"

namespace message_history_test {

namespace {

const QString kA = QStringLiteral("2001");
const QString kB = QStringLiteral("2002");
const QString kC = QStringLiteral("2003");
const QString kGroup = QStringLiteral("g-9");
// With pages of 20 this gives two full pages and a short one of 5, so both the full and the short
// case occur.
constexpr int kCount = 45;
constexpr qint64 kStart = 1'700'000'000'000;

// Pads the number to two digits: 7 becomes m07 and 45 becomes m45.
QString fpOf(int i)
{
    return QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
}

// Fingerprints m<from> down to m<to> (newest first).
QStringList down(int from, int to)
{
    // Both ends are included, so down(5, 1) gives m05 to m01. If from is below to, the list is
    // empty.
    QStringList out;
    for (int i = from; i >= to; --i)
        out.append(fpOf(i));
    return out;
}

} // namespace

// Stores the messages directly instead of sending them through clients, which lets the tests fix
// their fingerprints, dates and senders exactly.
class MessageHistoryTest : public MessageServiceTest {
protected:
    void SetUp() override
    {
        MessageServiceTest::SetUp();
        // a and b talk 45 times, three messages a second (the id orders equal dates); a talks to c and in a
        // group in between, which no a-b page may show.
        QList<MessageEndpoints::Message> rows;
        for (int i = 1; i <= kCount; ++i) {
            MessageEndpoints::Message m;
            m.fp = fpOf(i);
            // Odd numbers go from A to B and even ones from B to A, so a page must join both
            // directions to be complete.
            m.senderId = i % 2 ? kA : kB;
            m.targetId = i % 2 ? kB : kA;
            m.senderDisplayName = i % 2 ? QStringLiteral("甲") : QStringLiteral("乙");
            m.msgType = i % 5 == 0 ? 1 : 0;
            m.text = QStringLiteral("text %1").arg(i);
            // Integer division makes neighbours share a date: m06, m07 and m08 all lie at kStart +
            // 2000, while m01 and m02 share kStart itself.
            m.date = kStart + (i / 3) * 1000;
            rows.append(m);
            // Runs for 10, 20, 30 and 40. The copies keep the date of m, so they fall right among
            // the A-B messages and a page that filtered badly would show them.
            if (i % 10 == 0) {
                MessageEndpoints::Message other = m;
                other.fp = QStringLiteral("c%1").arg(i);
                other.targetId = kC;
                // m is from B for these even numbers, so the sender has to be set to A as well as
                // the target to C.
                other.senderId = kA;
                rows.append(other);
                MessageEndpoints::Message inGroup = m;
                inGroup.fp = QStringLiteral("g%1").arg(i);
                inGroup.chatType = 2;
                inGroup.targetId = kGroup;
                // A group message is its own parent, which the record test reads back as
                // fingerPrintOfParent.
                inGroup.parentFp = inGroup.fp;
                rows.append(inGroup);
            }
        }
        // 45 messages plus four for C and four for the group make 53. Fewer would mean that some
        // rows were not stored, and the page checks would then mislead.
        ASSERT_EQ(messages().storeMessages(rows), kCount + 2 * (kCount / 10));
    }
};

TEST_F(MessageHistoryTest, PagesAroundBeforeAndAfterAMessageStopAtBothEnds)
{
    // In this table query status 1 asks for messages around the anchor, 2 for older ones and 3 for
    // newer ones.
    struct Case {
        const char *name;
        QString anchor;
        int queryStatus;
        int pageSize;
        QStringList expected;
    };
    // Around m20 the page is m30 to m21, the anchor, then m19 to m11. Around m44 just one newer
    // message exists, so older ones fill the page to 20. Around m03 nothing fills it up: ten
    // newer, the anchor and two older make 13. In the equal-date case m08 shares its date with m07
    // and m06, so comparing dates alone would lose those two.
    const Case cases[] = {
        {"newest page", QString(), 2, 20, down(45, 26)},
        {"around nothing is the newest page", QString(), 1, 20, down(45, 26)},
        {"nothing is newer than no anchor", QString(), 3, 20, {}},
        {"older", fpOf(26), 2, 20, down(25, 6)},
        {"last older page is short", fpOf(6), 2, 20, down(5, 1)},
        {"oldest end", fpOf(1), 2, 20, {}},
        {"newer takes the nearest ones", fpOf(20), 3, 20, down(40, 21)},
        {"last newer page is short", fpOf(40), 3, 20, down(45, 41)},
        {"newest end", fpOf(45), 3, 20, {}},
        {"around: ten newer, the anchor, nine older", fpOf(20), 1, 20, down(30, 11)},
        {"around near the oldest end", fpOf(3), 1, 20, down(13, 1)},
        {"around near the newest end", fpOf(44), 1, 20, down(45, 26)},
        {"equal dates ordered by id", fpOf(8), 2, 3, down(7, 5)},
        {"unknown anchor", QStringLiteral("nope"), 2, 20, {}},
        {"anchor of another conversation", QStringLiteral("c10"), 1, 20, {}},
        {"a smaller page", QString(), 2, 5, down(45, 41)},
        {"page size 0 counts as 20", QString(), 2, 0, down(45, 26)},
        {"an oversized page counts as 20", QString(), 2, 500, down(45, 26)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An anchor that is unknown or belongs to another conversation gives an empty page and not
        // the newest one.
        EXPECT_EQ(fpsOf(messages().page(kA, kB, 0, c.anchor, c.queryStatus, c.pageSize)), c.expected);
        // Both users see the same conversation.
        EXPECT_EQ(fpsOf(messages().page(kB, kA, 0, c.anchor, c.queryStatus, c.pageSize)), c.expected);
    }
}

TEST_F(MessageHistoryTest, PagingOlderFromTheNewestReachesEveryMessageOnceAndThenAnEmptyPage)
{
    QStringList all;
    QString anchor;
    int pages = 0;
    for (;;) {
        const Answer answer = getPage(kA, kB, 0, anchor, 2);
        ASSERT_EQ(answer.status(), 10000);
        const QStringList fps = fpsOf(answer.data());
        ++pages;
        // The empty page ends the walk and also protects fps.last() below, which needs a non-empty
        // list.
        if (fps.isEmpty())
            break;
        all.append(fps);
        // Pages run newest first, so the last entry is the oldest one seen and the next page
        // continues below it. The anchor itself is not repeated.
        anchor = fps.last();
        // Keeps the loop from running forever if the anchor ever stopped moving on.
        ASSERT_LT(pages, 10);
    }
    EXPECT_EQ(all, down(45, 1));
    EXPECT_EQ(pages, 4); // 20 + 20 + 5, then the empty one
}

TEST_F(MessageHistoryTest, RecordsHaveIntegerNumbersAndTextsAndTheClientsReaderTakesThem)
{
    // Around m10 there are ten newer messages, the anchor and nine older ones, exactly 20, so the
    // page is full.
    const Answer answer = getPage(kB, kA, 0, fpOf(10), 1);
    ASSERT_EQ(answer.httpStatus, 200);
    ASSERT_EQ(answer.status(), 10000);
    const Json page = answer.data();
    ASSERT_EQ(page["records"].size(), 20u);
    const Json &r = page["records"][10]; // m10: ten newer ones come first
    // is_number_integer refuses both floating-point numbers and digits sent as text.
    for (const char *key : {"date", "id", "msgType", "chatType", "bubble", "readState"})
        EXPECT_TRUE(r[key].is_number_integer()) << key;
    for (const char *key : {"fingerPrintOfProtocal", "senderId", "senderDisplayName", "text", "time",
                            "destUid", "fingerPrintOfParent", "gId"})
        EXPECT_TRUE(r[key].is_string()) << key;
    // The values follow from the seeding for i = 10: even, so from B to A; divisible by 5, so type
    // 1; and 10 / 3 = 3, so three seconds after kStart.
    EXPECT_EQ(json_util::text(r, "fingerPrintOfProtocal"), fpOf(10));
    EXPECT_EQ(json_util::integer(r, "date"), kStart + 3000);
    EXPECT_EQ(json_util::integer(r, "msgType"), 1);
    EXPECT_EQ(json_util::text(r, "senderId"), kB);
    EXPECT_EQ(json_util::text(r, "destUid"), kA);
    EXPECT_EQ(json_util::text(r, "time"),
              QDateTime::fromMSecsSinceEpoch(kStart + 3000).toString(QStringLiteral("yyyy-MM-dd HH:mm")));

    QString error;
    // Feeds the same page to the client's own reader, so a change of the record form that the
    // client cannot take fails here.
    const auto read = RecordsMsgEntity::fromJson(page, &error);
    ASSERT_TRUE(read) << error.toStdString();
    ASSERT_TRUE(read->records);
    EXPECT_EQ(read->records->size(), 20u);
    EXPECT_EQ((*read->records)[10].id, json_util::integer(r, "id"));

    // Group records name the group and carry their own fingerprint as the parent.
    const Json group = messages().page(kA, kGroup, 2, QString(), 2);
    ASSERT_EQ(fpsOf(group), (QStringList{"g40", "g30", "g20", "g10"}));
    EXPECT_EQ(json_util::text(group["records"][0], "gId"), kGroup);
    EXPECT_EQ(json_util::text(group["records"][0], "fingerPrintOfParent"), QStringLiteral("g40"));
    EXPECT_TRUE(RecordsMsgEntity::fromJson(group, &error)) << error.toStdString();
}

TEST_F(MessageHistoryTest, MalformedPageRequestsAreRefusedAndOutsidersCannotReadAGroup)
{
    // SetUp stores group messages but registers no group. B is left out of the members here and so
    // serves as the outsider.
    groups().addGroup(kGroup, Json{{"g_name", "G"}, {"g_owner_user_uid", kA}});
    groups().addMember(kGroup, kA, QStringLiteral("甲"), true);
    struct Case {
        const char *name;
        QString login, from;
        int chatType, queryStatus;
        std::int64_t status;
    };
    // Query statuses 0 and 4 lie just outside the accepted range of 1 to 3.
    const Case cases[] = {
        {"member", kA, kGroup, 2, 2, 10000},     {"outsider", kB, kGroup, 2, 2, 10001},
        {"no user", QString(), kB, 0, 2, 10001}, {"no conversation", kA, QString(), 0, 2, 10001},
        {"query status 0", kA, kB, 0, 0, 10001}, {"query status 4", kA, kB, 0, 4, 10001},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Answer answer = getPage(c.login, c.from, c.chatType, QString(), c.queryStatus);
        EXPECT_EQ(answer.status(), c.status);
        if (c.status != 10000) {
            EXPECT_FALSE(answer.msg().isEmpty());
        }
    }
}

TEST_F(MessageHistoryTest, AHistoryFileIsKeptForTheNextServiceAndParametersNeverBecomeSql)
{
    const QString path = QDir(QDir::tempPath()).filePath(QStringLiteral("history.db"));
    // Switching to the file leaves behind the messages that SetUp stored, so the count drops to 0.
    ASSERT_TRUE(messages().setHistoryPath(path));
    EXPECT_EQ(messages().messageCount(), 0); // a new file starts empty
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                          QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions())
        << "no one else reads the users' messages";
    MessageEndpoints::Message m;
    // The quote and bracket would end a text value if the fingerprint were pasted into a
    // statement. It must be stored as plain text and come back unchanged below.
    m.fp = QStringLiteral("x'); DROP TABLE messages; --");
    m.senderId = kA;
    m.targetId = kB;
    m.text = QStringLiteral("kept");
    m.date = kStart;
    ASSERT_EQ(messages().storeMessages({m}), 1);
    // Pasted into a query, this conversation id would match any row. As a bound value it matches
    // none.
    EXPECT_EQ(fpsOf(messages().page(kA, QStringLiteral("' OR 1=1 --"), 0, QString(), 2)), QStringList{});

    DevService next;
    MessageEndpoints &reopened = MessageEndpoints::of(next);
    // Both services are alive at once on the same file, so they need separate connection names.
    EXPECT_NE(reopened.connectionName(), messages().connectionName());
    ASSERT_TRUE(reopened.setHistoryPath(path));
    EXPECT_EQ(reopened.messageCount(), 1);
    // Read from B's side, the message that A stored through the first service appears with its
    // fingerprint intact.
    EXPECT_EQ(fpsOf(reopened.page(kB, kA, 0, QString(), 2)), QStringList{m.fp});
    // Back to memory: empty again.
    ASSERT_TRUE(reopened.setHistoryPath(QString()));
    EXPECT_EQ(reopened.messageCount(), 0);
}

} // namespace message_history_test
