/*
 * Drives a message revoke from the tap on 撤回 in A's chat menu to its effects: the HTTP request at
 * the devservice, the notice frame that reaches B, and the message's removal from A's own list.
 * The tests compare three views of one message, namely A's ChatVM, the service's store and the
 * frames B has received. They cover a one-to-one revoke, a refused one and group revokes by an
 * owner, an admin and a plain member. Requests and frames arrive asynchronously, so a test first
 * waits until both sides hold the message and only then revokes it.
 */
#include "app/views/chat/group/group_vm.h"
#include "devservice/group_endpoints.h"
#include "tests/chat/message_actions_fixture.h"
#include "tests/support/im_test_client.h"

namespace message_revoke_test {

namespace {

const QString kPeer = QStringLiteral("peer");
constexpr const char *kRevokePath = "io-im/api/messages/revokeMessage";

// A revokes through the chat screen's menu; B is a second signed-in client on its own IM link. What went
// over the wire is read at the devservice and at B.
class MessageRevokeTest : public MessageActionsTest {
protected:
    void SetUp() override
    {
        // B logs in against dev(), which comes from the base fixture, so the base set-up has to
        // run first.
        MessageActionsTest::SetUp();
        connectIm();
        b = ImTestClient::login(dev(), kPeer);
    }
    void TearDown() override
    {
        // Reverse order of SetUp(): B lets go of its link before the base fixture takes down the
        // service it is logged in to.
        b.reset();
        MessageActionsTest::TearDown();
    }

    std::shared_ptr<ImTestClient> b;

    GroupEndpoints &groups() { return GroupEndpoints::of(dev()); }
    MessageEndpoints &messages() { return MessageEndpoints::of(dev()); }

    // The revoke notices B received: the bodies of chat frames of type 91.
    QList<Json> noticesAtB() const
    {
        QList<Json> out;
        for (const Protocol &p : b->received) {
            if (p.type != Protocol::kData || !p.dataContent)
                continue;
            const std::optional<Json> body = json_util::parse(p.dataContent->toUtf8());
            // The comparison is between JSON values: the number 91 matches, while a string "91" or
            // a missing `ty`, read as null, does not.
            if (!body || !body->is_object() || body->value("ty", Json()) != Json(91))
                continue;
            // The notice is JSON within JSON: `m` holds it as a string and needs a second parse. A
            // body that fails to parse is added as null, so the frame still counts in size()
            // instead of vanishing.
            out << json_util::parse(json_util::text(*body, "m").toUtf8()).value_or(Json());
        }
        return out;
    }

    // Matches a frame by its own fingerprint or by text anywhere in its data. The second way lets
    // the refusal test look for its "marker" text, but a revoke notice naming a fingerprint
    // matches too, so this can't show that a message is gone.
    bool bHas(const QString &fp) const
    {
        return std::any_of(b->received.cbegin(), b->received.cend(), [&](const Protocol &p) {
            return p.fp == fp || (p.dataContent && p.dataContent->contains(fp));
        });
    }

    // The newest own message A holds for conversation `id`.
    static std::optional<ChatRecord> newestOwn(const QString &id, int chatType = 0)
    {
        // The first own record from the front is the newest. It is returned as a copy, so callers
        // can still read it after the revoke has taken it out of the list.
        if (const ChatVM::MessageList *list = ChatVM::instance().messageList(id, chatType)) {
            for (const ChatRecord &r : *list) {
                if (r.isSelf())
                    return r;
            }
        }
        return std::nullopt;
    }

    // Opens `gid` with "me" in `role` and B ("peer") as a member; the group cache as at sign-in.
    ChatGroup *openGroupAs(const QString &gid, const QString &role)
    {
        const bool owner = role == QStringLiteral("owner");
        groups().addGroup(gid, Json{{"g_name", "登山队"}, {"g_owner_user_uid", owner ? "me" : "boss"}});
        // When "me" is not the owner, "boss" is, and has to be listed as a member as well.
        if (!owner)
            groups().addMember(gid, QStringLiteral("boss"), QStringLiteral("Boss"));
        groups().addMember(gid, QStringLiteral("me"), QStringLiteral("Me"), role == QStringLiteral("admin"));
        groups().addMember(gid, kPeer, QStringLiteral("Peer"));
        run(GroupVm::instance().getGroupList({}));
        auto *screen = openRoute<ChatGroup>(session(2, gid, QStringLiteral("登山队")));
        // EXPECT rather than ASSERT, because a gtest ASSERT can't be used in a function that
        // returns a value.
        EXPECT_TRUE(test_wait::until([&] { return screen->historyLoaded(); }));
        // amAdmin() takes no group id, so a value from the previous group could linger. The member
        // case follows the admin case and must wait until the flag has turned false.
        EXPECT_TRUE(test_wait::until([&] {
            return GroupVm::instance().hasGroup() && GroupVm::instance().isGroupOwner(gid) == owner &&
                   GroupVm::instance().amAdmin() == (role == QStringLiteral("admin"));
        }));
        return screen;
    }
};

TEST_F(MessageRevokeTest, ARevokedTextGoesAtBothEndsAndTheNoticeSaysWhoAndWhat)
{
    Chat *chat = openChat(kPeer);
    ASSERT_TRUE(run(MessageHelp::sendMessage(kPeer, QStringLiteral("Peer"), QStringLiteral("说错了"), 0)));
    const std::optional<ChatRecord> sent = newestOwn(kPeer);
    ASSERT_TRUE(sent);
    const QString fp = sent->fingerPrintOfProtocal.value_or(QString());
    // The service has to hold the message before it can accept a revoke, and B must have received
    // it for its removal to mean something.
    ASSERT_TRUE(test_wait::until([&] { return bHas(fp) && messages().message(fp).has_value(); }));

    ASSERT_TRUE(tapMenu(chat, *sent, QStringLiteral("撤回")));
    ASSERT_TRUE(waitForRequests(kRevokePath, 1));
    const DevService::Request request = dev().requestsFor(QString::fromLatin1(kRevokePath)).front();
    EXPECT_EQ(param(request, "uid"), "me");
    EXPECT_EQ(param(request, "fp"), fp.toStdString());
    EXPECT_EQ(param(request, "toUid"), "peer");
    // The side that does not apply is sent as the text "null", not left out; in a group it is
    // toUid instead.
    EXPECT_EQ(param(request, "groupId"), "null");

    ASSERT_TRUE(test_wait::until([&] { return noticesAtB().size() == 1; }));
    const Json notice = noticesAtB().front();
    // The whole object is compared, so an extra key fails the test, and so does a missing one,
    // even where null is expected.
    const Json expected{{"identity", 0},
                        {"operatorUserId", "me"},
                        {"operatorName", "Me"},
                        {"operatorMsgType", 0},
                        {"operatorContent", "说错了"},
                        {"operatorMsgSendUserId", "me"},
                        {"operatorMsgSendName",
                         sent->senderDisplayName ? Json(sent->senderDisplayName->toStdString()) : Json()},
                        {"operatorFp", fp.toStdString()},
                        {"chatType", nullptr},
                        {"gId", nullptr},
                        {"systemRevoke", nullptr},
                        {"reason", nullptr}};
    EXPECT_EQ(notice, expected);
    // The notice at B says nothing about when A drops its copy, so the local removal gets its own
    // wait.
    EXPECT_TRUE(test_wait::until([&] { return !held(kPeer, fp).has_value(); })) << "gone at A";
    ASSERT_TRUE(messages().message(fp).has_value());
    // The service keeps the record and flags it as revoked; it is not deleted from the store.
    EXPECT_TRUE(messages().message(fp)->revoked);
    // B's history holds the notice (which names the fingerprint) but not the message.
    const Json page = messages().page(kPeer, QStringLiteral("me"), 0, QString(), 2);
    QStringList fpsAtB;
    for (const Json &r : page.value("records", Json::array()))
        fpsAtB << json_util::text(r, "fingerPrintOfProtocal");
    EXPECT_FALSE(fpsAtB.contains(fp)) << "gone from B's history";
    EXPECT_EQ(fpsAtB.size(), 1);
}

TEST_F(MessageRevokeTest, ARefusedRevokeSendsNothingAndKeepsTheMessage)
{
    Chat *chat = openChat(kPeer);
    // A message the service never kept: it refuses to revoke it.
    ChatRecord local = record(0, true, 10, QStringLiteral("只在本地"), QStringLiteral("local-only"));
    ChatVM::instance().addMessage(local, kPeer, 0);
    // B may already have frames from before the revoke, so the check below counts from this
    // baseline.
    const int framesBefore = int(b->received.size());
    ASSERT_TRUE(tapMenu(chat, local, QStringLiteral("撤回")));
    ASSERT_TRUE(waitForRequests(kRevokePath, 1));
    // The refusal must have been handled before the marker is sent. A marker sent earlier could
    // arrive ahead of a late notice and prove nothing.
    ASSERT_TRUE(test_wait::until([] { return toastText() == QStringLiteral("消息不存在"); }));
    // A marker behind it on the same link: once B has it, anything the revoke sent would have arrived.
    ASSERT_TRUE(run(MessageHelp::sendMessage(kPeer, QStringLiteral("Peer"), QStringLiteral("marker"), 0)));
    ASSERT_TRUE(test_wait::until([&] { return bHas(QStringLiteral("marker")); }));
    EXPECT_TRUE(noticesAtB().isEmpty());
    // The one extra frame is the marker. This also catches a stray frame of another type, which
    // noticesAtB() would filter out.
    EXPECT_EQ(int(b->received.size()), framesBefore + 1);
    EXPECT_TRUE(held(kPeer, QStringLiteral("local-only")).has_value());
}

TEST_F(MessageRevokeTest, InAGroupTheNoticeCarriesTheRevokersRole)
{
    struct Case {
        const char *role;
        bool othersOldMessage; // owners and admins revoke B's day-old message; a member their own new one
        int identity;
    };
    const Case cases[] = {{"owner", true, 1}, {"admin", true, 2}, {"member", false, 0}};
    // B stays signed in through all cases, so its notices pile up. The admin case, for example,
    // waits for a size of 2 and reads index 1.
    int notices = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.role);
        const QString gid = QStringLiteral("g-%1").arg(QLatin1String(c.role));
        MessageEndpoints::Message old;
        old.fp = gid + QStringLiteral("-old");
        old.chatType = 2;
        old.senderId = kPeer;
        old.targetId = gid;
        old.senderDisplayName = QStringLiteral("Peer");
        old.text = QStringLiteral("昨天的消息");
        old.date = now().addDays(-1).toMSecsSinceEpoch();
        // Stored before the group opens, so that the screen's history load brings it to A.
        ASSERT_EQ(messages().storeMessages({old}), 1);

        ChatGroup *group = openGroupAs(gid, QString::fromLatin1(c.role));
        std::optional<ChatRecord> target;
        if (c.othersOldMessage) {
            ASSERT_TRUE(test_wait::until([&] { return held(gid, old.fp, 2).has_value(); }));
            target = held(gid, old.fp, 2);
        } else {
            ASSERT_TRUE(run(
                MessageHelp::sendGroupMessage(gid, QStringLiteral("登山队"), QStringLiteral("发错群了"), 0)));
            target = newestOwn(gid, 2);
            ASSERT_TRUE(target);
            // The old message is already at the service; a new one has to get there before the
            // revoke can name it.
            ASSERT_TRUE(test_wait::until(
                [&] { return messages().message(*target->fingerPrintOfProtocal).has_value(); }));
        }
        const QString fp = target->fingerPrintOfProtocal.value_or(QString());
        ASSERT_TRUE(tapMenu(group, *target, QStringLiteral("撤回")));
        ASSERT_TRUE(test_wait::until([&] { return noticesAtB().size() == notices + 1; }));
        const Json notice = noticesAtB().at(notices++);
        EXPECT_EQ(notice.value("identity", Json()), Json(c.identity));
        EXPECT_EQ(notice.value("chatType", Json()), Json(2));
        EXPECT_EQ(notice.value("gId", Json()), Json(gid.toStdString()));
        EXPECT_EQ(notice.value("operatorFp", Json()), Json(fp.toStdString()));
        // This names the author of the revoked message, not the person revoking: "peer" for the
        // owner and admin cases, "me" for the member.
        EXPECT_EQ(notice.value("operatorMsgSendUserId", Json()), Json(c.othersOldMessage ? "peer" : "me"));
        // Requests also add up over the cases, so the latest one belongs to this case; front()
        // would return the owner's.
        const DevService::Request request = dev().requestsFor(QString::fromLatin1(kRevokePath)).back();
        EXPECT_EQ(param(request, "groupId"), gid.toStdString());
        EXPECT_EQ(param(request, "toUid"), "null");
        EXPECT_TRUE(test_wait::until([&] { return !held(gid, fp, 2).has_value(); }));
        EXPECT_TRUE(messages().message(fp)->revoked);
        // The screen is closed and pending events are run, so the next case does not open its
        // group on top of this one.
        host().removeRoute(group);
        test_wait::drain();
    }
}

} // namespace

} // namespace message_revoke_test
