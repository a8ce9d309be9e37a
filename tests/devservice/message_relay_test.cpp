// Chat frames through the stand-in service: who receives them, in what form, what is refused, and what
// each kept message does to the conversation records of both sides.
#include "devservice/conversation_endpoints.h"
#include "tests/devservice/message_test_fixture.h"

namespace message_relay_test {

namespace {

const QString kA = QStringLiteral("1001");
const QString kB = QStringLiteral("1002");
const QString kC = QStringLiteral("1003");
const QString kD = QStringLiteral("1004");
const QString kGroup = QStringLiteral("g-77");

} // namespace

class MessageRelayTest : public MessageServiceTest {
protected:
    void makeGroup()
    {
        groups().addGroup(kGroup, Json{{"g_name", "周末小组"}, {"g_owner_user_uid", kA}});
        groups().addMember(kGroup, kA, QStringLiteral("阿甲"), true);
        groups().addMember(kGroup, kB, QStringLiteral("阿乙"));
        groups().addMember(kGroup, kC, QStringLiteral("阿丙"));
    }
};

TEST_F(MessageRelayTest, OneToOneReachesEveryOtherSessionOfBothUsersFromTheSendersSession)
{
    auto a1 = login(kA);
    auto a2 = login(kA);
    auto b1 = login(kB);
    auto b2 = login(kB);
    auto c = login(kC);
    const Json sent = body(kA, kB, QStringLiteral("你好"));
    const QString fp = newFp();
    send(*a1, kB, MessageEndpoints::kChat, json_util::dump(sent), fp);

    for (ImTestClient *client : {a2.get(), b1.get(), b2.get()}) {
        ASSERT_TRUE(waitFrames(*client, MessageEndpoints::kChat, 1)) << client->uid.toStdString();
        const Protocol got = client->dataFrames(MessageEndpoints::kChat).first();
        EXPECT_EQ(got.from, sessionOf(kA));
        EXPECT_EQ(got.to, sessionOf(client->uid));
        EXPECT_EQ(got.fp, fp);
        EXPECT_EQ(got.dataContent, json_util::dump(sent)); // the body as the sender wrote it
    }
    // A probe the other way: once a1 has it, anything for a1 or c from the first message would be there.
    const QString probe = sendChat(*b1, kA, QStringLiteral("probe"));
    ASSERT_TRUE(waitFrames(*a1, MessageEndpoints::kChat, 1));
    EXPECT_EQ(a1->dataFrames(MessageEndpoints::kChat).size(), 1);
    EXPECT_EQ(a1->dataFrames(MessageEndpoints::kChat).first().fp, probe);
    EXPECT_TRUE(c->dataFrames(MessageEndpoints::kChat).isEmpty());
    ASSERT_TRUE(waitFrames(*b2, MessageEndpoints::kChat, 2));
    EXPECT_EQ(b2->dataFrames(MessageEndpoints::kChat).size(), 2);

    const auto kept = messages().message(fp);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->chatType, 0);
    EXPECT_EQ(kept->senderId, kA);
    EXPECT_EQ(kept->targetId, kB);
    EXPECT_EQ(kept->text, QStringLiteral("你好"));
    EXPECT_EQ(kept->date, clockMs);
    EXPECT_EQ(kept->senderDisplayName, QStringLiteral("nick-") + kA);
}

TEST_F(MessageRelayTest, GroupMessageGoesToEveryMemberSessionAsTypeu45WithTheRecordFingerprintInParentFp)
{
    makeGroup();
    auto a1 = login(kA);
    auto a2 = login(kA);
    auto b = login(kB);
    auto c = login(kC);
    auto d = login(kD); // not a member
    const QString fp = sendGroupChat(*a1, kGroup, QStringLiteral("大家好"));

    QSet<QString> frameFps;
    for (ImTestClient *client : {a1.get(), a2.get(), b.get(), c.get()}) {
        ASSERT_TRUE(waitFrames(*client, MessageEndpoints::kGroupChatIn, 1)) << client->uid.toStdString();
        const Protocol got = client->dataFrames(MessageEndpoints::kGroupChatIn).first();
        EXPECT_EQ(got.from, sessionOf(kA));
        frameFps.insert(got.fp.value_or(QString()));
        Json expected = body(kA, kGroup, QStringLiteral("大家好"), 2);
        expected["parentFp"] = fp;
        EXPECT_EQ(got.dataContent, json_util::dump(expected));
    }
    EXPECT_EQ(frameFps.size(), 4); // each delivery is acknowledged on its own
    EXPECT_TRUE(a1->dataFrames(MessageEndpoints::kChat).isEmpty());

    // d is outside the group: a one-to-one probe to d arrives, the group message never did.
    const QString probe = sendChat(*b, kD, QStringLiteral("probe"));
    ASSERT_TRUE(waitFrames(*d, MessageEndpoints::kChat, 1));
    EXPECT_TRUE(d->dataFrames(MessageEndpoints::kGroupChatIn).isEmpty());
    Q_UNUSED(probe);

    const auto kept = messages().message(fp);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->chatType, 2);
    EXPECT_EQ(kept->targetId, kGroup);
    EXPECT_EQ(kept->parentFp, fp);
}

TEST_F(MessageRelayTest, ChatFramesWithAForgedSenderOrFromOutsidersAreNeitherKeptNorDelivered)
{
    makeGroup();
    auto a = login(kA);
    auto b = login(kB);
    auto d = login(kD);
    // A connection that never logged in.
    QWebSocket anonymous;
    anonymous.open(QUrl(service.imEndpoint()));
    ASSERT_TRUE(test_wait::until([&] { return anonymous.state() == QAbstractSocket::ConnectedState; }, 5000));

    struct Case {
        const char *name;
        ImTestClient *from; // null: the anonymous connection
        std::int64_t typeu;
        Json body;
        QString reason;
    };
    const Case cases[] = {
        {"one-to-one as somebody else", a.get(), MessageEndpoints::kChat, body(kB, kA, "forged"),
         "sender is not the session's user"},
        {"group as somebody else", a.get(), MessageEndpoints::kGroupChatOut, body(kB, kGroup, "forged", 2),
         "sender is not the session's user"},
        {"group by an outsider", d.get(), MessageEndpoints::kGroupChatOut, body(kD, kGroup, "intruder", 2),
         "sender is not a member"},
        {"never logged in", nullptr, MessageEndpoints::kChat, body(kA, kB, "anonymous"), "not logged in"},
        {"no body", a.get(), MessageEndpoints::kChat, Json("not an object"), "unreadable body"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype refusalsBefore = messages().refusals().size();
        const qsizetype framesBefore = service.im().frames().size();
        const QString text = c.body.is_object() ? json_util::dump(c.body) : QStringLiteral("{broken");
        const QString to = c.typeu == MessageEndpoints::kChat ? kB : QStringLiteral("0");
        const Protocol frame =
            Protocol::data(to, sessionOf(c.from ? c.from->uid : kA), newFp(), c.typeu, text);
        if (c.from)
            c.from->socket->sendTextMessage(frame.toText());
        else
            anonymous.sendTextMessage(frame.toText());
        ASSERT_TRUE(test_wait::until([&] { return service.im().frames().size() > framesBefore; }, 5000));
        ASSERT_EQ(messages().refusals().size(), refusalsBefore + 1);
        EXPECT_EQ(messages().refusals().last().reason, c.reason);
        EXPECT_FALSE(messages().message(*frame.fp));
    }
    EXPECT_EQ(messages().messageCount(), 0);
    // Probes through the same links: b gets exactly these, nothing from the refused frames.
    sendChat(*a, kB, QStringLiteral("probe"));
    sendGroupChat(*a, kGroup, QStringLiteral("probe"));
    ASSERT_TRUE(waitFrames(*b, MessageEndpoints::kGroupChatIn, 1));
    EXPECT_EQ(b->dataFrames(MessageEndpoints::kChat).size(), 1);
    EXPECT_EQ(b->dataFrames(MessageEndpoints::kGroupChatIn).size(), 1);
    EXPECT_EQ(json_util::text(*ConversationEndpoints::of(service).conversation(kA, kB), "message"),
              QStringLiteral("probe"));
}

TEST_F(MessageRelayTest, TwoWayClearIsRelayedToThePeerOnlyForTheSendersOwnConversation)
{
    auto a = login(kA);
    auto b = login(kB);
    auto c = login(kC);
    // The client sends fp = content = its own uid.
    send(*a, kB, MessageEndpoints::kTwoWayClear, kA, kA);
    ASSERT_TRUE(waitFrames(*b, MessageEndpoints::kTwoWayClear, 1));
    const Protocol got = b->dataFrames(MessageEndpoints::kTwoWayClear).first();
    EXPECT_EQ(got.from, sessionOf(kA));
    EXPECT_EQ(got.dataContent, kA);
    EXPECT_EQ(got.fp, kA);

    // Naming somebody else's conversation is refused.
    send(*a, kB, MessageEndpoints::kTwoWayClear, kC, kA);
    EXPECT_EQ(messages().refusals().size(), 1);
    sendChat(*a, kB, QStringLiteral("probe"));
    ASSERT_TRUE(waitFrames(*b, MessageEndpoints::kChat, 1));
    EXPECT_EQ(b->dataFrames(MessageEndpoints::kTwoWayClear).size(), 1);
    EXPECT_TRUE(c->dataFrames(MessageEndpoints::kTwoWayClear).isEmpty());
}

TEST_F(MessageRelayTest, ReadReceiptsMarkThePeersMessagesOrTheGroupsMessagesReadForTheReader)
{
    makeGroup();
    auto a = login(kA);
    auto b = login(kB);
    auto c = login(kC);
    const QString toB1 = sendChat(*a, kB, QStringLiteral("one"));
    const QString toB2 = sendChat(*a, kB, QStringLiteral("two"));
    const QString toA = sendChat(*b, kA, QStringLiteral("back"));
    const QString toC = sendChat(*a, kC, QStringLiteral("other"));
    const QString inGroup = sendGroupChat(*a, kGroup, QStringLiteral("group"));
    EXPECT_FALSE(messages().readBy(toB1, kB));

    auto receipt = [](const QString &groupId, const QString &from, const QString &to) {
        return json_util::dump(Json{{"groupId", groupId}, {"fromUid", from}, {"toUid", to}});
    };
    send(*b, QStringLiteral("0"), MessageEndpoints::kReadReceipt, receipt(QString(), kB, kA), newFp());
    EXPECT_TRUE(messages().readBy(toB1, kB));
    EXPECT_TRUE(messages().readBy(toB2, kB));
    EXPECT_FALSE(messages().readBy(toA, kA)); // b's own message to a is a's to read
    EXPECT_FALSE(messages().readBy(toC, kC));
    EXPECT_FALSE(messages().readBy(inGroup, kB));
    // The sender's history shows it read.
    const Json page = messages().page(kA, kB, 0, QString(), 2);
    for (const Json &r : page["records"]) {
        const bool mine = json_util::text(r, "senderId") == kA;
        EXPECT_EQ(json_util::integer(r, "readState"), mine ? 1 : 0) << json_util::dump(r).toStdString();
    }

    // A group receipt covers what came before it, not what comes after; a receipt for somebody else is
    // refused.
    send(*c, QStringLiteral("0"), MessageEndpoints::kReadReceipt, receipt(kGroup, kC, QString()), newFp());
    const QString later = sendGroupChat(*a, kGroup, QStringLiteral("later"));
    EXPECT_TRUE(messages().readBy(inGroup, kC));
    EXPECT_FALSE(messages().readBy(later, kC));
    EXPECT_FALSE(messages().readBy(inGroup, kB));
    send(*c, QStringLiteral("0"), MessageEndpoints::kReadReceipt, receipt(kGroup, kB, QString()), newFp());
    EXPECT_FALSE(messages().readBy(inGroup, kB));
    EXPECT_EQ(messages().refusals().size(), 1);
}

TEST_F(MessageRelayTest, EachMessageUpdatesBothSidesConversationRecords)
{
    service.setUserRecord(kB, Json{{"user_uid", kB}, {"nickname", "乙"}});
    makeGroup();
    auto a = login(kA);
    auto b = login(kB);
    ConversationEndpoints &conversations = ConversationEndpoints::of(service);

    clockMs += 1000;
    sendChat(*a, kB, QStringLiteral("first"));
    clockMs += 1000;
    sendChat(*a, kB, QStringLiteral("second"));
    const Json mine = *conversations.conversation(kA, kB);
    const Json theirs = *conversations.conversation(kB, kA);
    EXPECT_EQ(json_util::integer(mine, "unreadEntries"), 0);
    EXPECT_EQ(json_util::integer(theirs, "unreadEntries"), 2);
    EXPECT_EQ(json_util::text(mine, "nickName"), QStringLiteral("乙"));
    EXPECT_EQ(json_util::text(theirs, "nickName"), QStringLiteral("nick-") + kA);
    for (const Json &record : {mine, theirs}) {
        EXPECT_EQ(json_util::text(record, "message"), QStringLiteral("second"));
        EXPECT_EQ(json_util::integer(record, "msgType"), 0);
        EXPECT_EQ(json_util::integer(record, "msgTime2"), clockMs);
        EXPECT_EQ(json_util::text(record, "lastUid"), kA);
        EXPECT_EQ(json_util::integer(record, "chatType"), 0);
    }
    const std::int64_t recordBefore = json_util::integer(theirs, "recordId");

    // The reply raises a's unread and leaves b's as it was; both records get new recordIds.
    sendChat(*b, kA, QStringLiteral("reply"));
    EXPECT_EQ(json_util::integer(*conversations.conversation(kA, kB), "unreadEntries"), 1);
    EXPECT_EQ(json_util::integer(*conversations.conversation(kB, kA), "unreadEntries"), 2);
    EXPECT_GT(json_util::integer(*conversations.conversation(kB, kA), "recordId"), recordBefore);

    // A group message: the group's name, the sender's name as the last one; unread for everyone else.
    sendGroupChat(*b, kGroup, QStringLiteral("hi all"));
    for (const auto &[uid, unread] : {std::pair{kA, 1}, std::pair{kB, 0}, std::pair{kC, 1}}) {
        SCOPED_TRACE(uid.toStdString());
        const auto record = conversations.conversation(uid, kGroup);
        ASSERT_TRUE(record);
        EXPECT_EQ(json_util::integer(*record, "chatType"), 2);
        EXPECT_EQ(json_util::integer(*record, "unreadEntries"), unread);
        EXPECT_EQ(json_util::text(*record, "nickName"), QStringLiteral("周末小组"));
        EXPECT_EQ(json_util::text(*record, "lastNickName"), QStringLiteral("nick-") + kB);
        EXPECT_EQ(json_util::text(*record, "message"), QStringLiteral("hi all"));
    }
}

TEST_F(MessageRelayTest, AResentFingerprintIsKeptAndDeliveredOnce)
{
    auto a = login(kA);
    auto b = login(kB);
    const QString fp = sendChat(*a, kB, QStringLiteral("once"));
    sendChat(*a, kB, QStringLiteral("once"), fp);
    sendChat(*a, kB, QStringLiteral("probe"));
    ASSERT_TRUE(waitFrames(*b, MessageEndpoints::kChat, 2));
    EXPECT_EQ(b->dataFrames(MessageEndpoints::kChat).size(), 2);
    EXPECT_EQ(messages().messageCount(), 2);
    EXPECT_EQ(json_util::integer(*ConversationEndpoints::of(service).conversation(kB, kA), "unreadEntries"),
              2);
}

TEST_F(MessageRelayTest, NoticesComeFromTheServiceIdentityAndDroppedRelaysStillKeepTheMessage)
{
    auto a1 = login(kA);
    auto a2 = login(kA);
    auto b = login(kB);
    EXPECT_EQ(messages().sendNotice(kA, 20, QStringLiteral("{}")), 2);
    for (ImTestClient *client : {a1.get(), a2.get()}) {
        ASSERT_TRUE(waitFrames(*client, 20, 1));
        const Protocol got = client->dataFrames(20).first();
        EXPECT_EQ(got.from, QStringLiteral("0"));
        EXPECT_EQ(got.QoS, true);
        EXPECT_EQ(got.dataContent, QStringLiteral("{}"));
    }
    EXPECT_EQ(messages().sendNotice(kC, 20, QStringLiteral("{}")), 0); // nobody of c is online

    messages().setDropRelays(true);
    const QString dropped = sendChat(*a1, kB, QStringLiteral("lost on the way"));
    EXPECT_TRUE(messages().message(dropped));
    messages().resetFailures();
    const QString probe = sendChat(*a1, kB, QStringLiteral("probe"));
    ASSERT_TRUE(waitFrames(*b, MessageEndpoints::kChat, 1));
    EXPECT_EQ(b->dataFrames(MessageEndpoints::kChat).size(), 1);
    EXPECT_EQ(b->dataFrames(MessageEndpoints::kChat).first().fp, probe);
    // Redelivering the dropped one finds no delivery to repeat; the probe can be sent again to b.
    EXPECT_EQ(messages().redeliver(dropped), 0);
    EXPECT_EQ(messages().redeliver(probe, kB), 1);
    ASSERT_TRUE(waitFrames(*b, MessageEndpoints::kChat, 2));
    EXPECT_EQ(b->dataFrames(MessageEndpoints::kChat).last(), b->dataFrames(MessageEndpoints::kChat).first());
}

TEST_F(MessageRelayTest, ASessionWhoseLoginWasRefusedNeitherSendsNorReceives)
{
    service.im().queueLoginReplies({QStringLiteral("{\"code\":1,\"msg\":\"token\"}")});
    auto refused = login(kA);
    auto accepted = login(kA);
    auto b = login(kB);
    EXPECT_EQ(messages().sessionsOf(kA), QList<int>{service.im().latestConnection() - 1});

    const QString fp = sendChat(*refused, kB, QStringLiteral("not signed in"));
    ASSERT_EQ(messages().refusals().size(), 1);
    EXPECT_EQ(messages().refusals().first().reason, QStringLiteral("not logged in"));
    EXPECT_FALSE(messages().message(fp));
    EXPECT_EQ(messages().sendNotice(kA, 20, QStringLiteral("{}")), 1);
}

} // namespace message_relay_test
