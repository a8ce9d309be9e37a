/*
 * Feeds frames into the IM listener as if the connection had delivered them and checks what they
 * leave behind in the message lists, the conversation list, the desktop notifications and the
 * diagnostics log. Rows reserved for the service must come from the service identity, and revokes
 * are rebuilt, kept whole or refused depending on who sent them. The view-models are singletons
 * and the log only grows within a test, so the cases use fresh fingerprints and compare counts
 * taken before and after a frame. Where a frame may start a request for the group's members, the
 * test waits for an outcome before it checks.
 */
#include "tests/message/receive_test_fixture.h"

#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/revoke_msg_entity.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/rich_text_group_invite.h"
#include "app/views/message/received_fingerprints.h"
#include "devservice/group_endpoints.h"

namespace receive_service_rows_test {

namespace {

using namespace receive_test;

using ReceiveServiceRowsTest = ReceiveTest;

// contentOf spells some of these ids out inside its JSON ("p1", "g1"), so a changed value has to
// be changed there as well.
const QString kP1 = QStringLiteral("p1");
const QString kP2 = QStringLiteral("p2");
const QString kGroup = QStringLiteral("g1");
const QString kNotices = QStringLiteral("10000");

// A content each service row type reads without side effects on the signed-in user.
QString contentOf(std::int64_t type)
{
    // Types without a case of their own get an empty object, so a service type newly added to the
    // table is sent as "{}" until it has a case here.
    switch (type) {
    case MessageType::systemNotice:
        return QStringLiteral(R"({"id":7,"title":"账户安全提醒","introduce":"请点击查看","time":1})");
    case MessageType::redPacketClaimed:
        return QStringLiteral(R"({"fromId":"me","fromName":"Me","toId":"p1","toName":"Peer"})");
    case MessageType::payNotice:
        return QStringLiteral(R"({"data0":"3","data1":"100.00"})");
    case MessageType::tip:
        return QStringLiteral("你已被对方删除，请重新添加");
    case MessageType::membersJoined:
    case MessageType::membersRemoved:
        return QStringLiteral(R"({"groupId":"g1","members":[{"user_uid":"p9","nickname":"九"}]})");
    case MessageType::muteChange:
        return QStringLiteral(R"({"cGroup":8})");
    case MessageType::groupBanned:
        return QStringLiteral(R"({"cGroup":0})");
    default:
        return QStringLiteral("{}");
    }
}

// Every type laid out as a service row without a sender: taken only from the service identity, in a
// one-to-one chat and in a group; from a user's session it is dropped with one diagnostics line and leaves
// no record, no conversation change and no notice.
TEST_F(ReceiveServiceRowsTest, ServiceRowsAreTakenOnlyFromTheServiceIdentity)
{
    // The list is taken from the table itself, so the loops below cover each type that
    // onlyFromService accepts, in table order.
    std::vector<std::int64_t> types;
    for (const MessageType::Info &info : MessageType::kTable) {
        if (MessageType::onlyFromService(info.type))
            types.push_back(info.type);
    }
    // Pins the set: a service type added to or taken out of the table stops the test here until
    // this list is brought into line. The 12 types, two chat kinds and two senders make 48 frames.
    ASSERT_EQ(types, (std::vector<std::int64_t>{15, 16, 89, 90, 92, 93, 94, 95, 96, 97, 98, 99}));

    int n = 0;
    for (const std::int64_t type : types) {
        for (const bool group : {false, true}) {
            for (const bool fromService : {false, true}) {
                SCOPED_TRACE(QStringLiteral("type %1, %2, from %3")
                                 .arg(type)
                                 .arg(group ? QStringLiteral("group") : QStringLiteral("one-to-one"))
                                 .arg(fromService ? QStringLiteral("the service") : QStringLiteral("a user"))
                                 .toStdString());
                // n runs on through all three loops, giving row-1 to row-48, so no frame shares
                // its fingerprint with an earlier one.
                const QString recordFp = QStringLiteral("row-%1").arg(++n);
                // Group frames are sent with typeu 45 and one-to-one frames with 3 throughout
                // these tests. The number also becomes part of the expected log line.
                const std::int64_t typeu = group ? 45 : 3;
                // The service sends under its bare id, svc9, which the fixture sets through the
                // environment. A user sends under a session id such as desktop_p1.
                const QString sender = fromService ? kService : session(kP1);
                // The service writes one-to-one rows in its own conversations; group events name the member
                // who acted.
                const QString convId = group ? kGroup : fromService ? kNotices : kP1;
                // In a group the body carries the record's fingerprint. In a one-to-one chat only
                // the frame passes it, as the last argument of receive.
                const QString content = group ? groupBody(kP1, kGroup, contentOf(type), recordFp, type)
                                              : body(convId, kMe, contentOf(type), type);
                // The comparison is numeric: from membersJoined upwards a type sent in a group is
                // expected to be dropped as a group event. Lower types, and all types in a
                // one-to-one chat, get the general reason.
                const QString reason = group && type >= MessageType::membersJoined
                                           ? QStringLiteral("groupEventNotFromService")
                                           : QStringLiteral("serviceTypeNotFromService");
                // For a group event this gives "im.frame.dropped
                // typeu45.groupEventNotFromService". The closing newline makes the count match
                // whole line endings and not a longer reason that starts alike.
                const QString dropLine =
                    QStringLiteral("im.frame.dropped typeu%1.%2\n").arg(typeu).arg(reason);
                const int dropsBefore = int(diagnosticsLog().count(dropLine));
                const int notificationsBefore = notifications();
                // Service frames of earlier rounds can already have left a row under this id, so a
                // dropped frame is checked against the row as it was, not against an empty list.
                // The optional holds a copy, which the frame cannot change.
                const std::optional<SessionEntity> rowBefore = conversation(convId);

                receive(typeu, sender, content, recordFp);

                const ChatRecord *row = chat().getMessageByFp(convId, group ? 2 : 0, recordFp);
                EXPECT_EQ(row != nullptr, fromService);
                if (row) {
                    EXPECT_EQ(row->msgType, type);
                    // The text must be stored exactly as sent, not parsed and written out again.
                    EXPECT_EQ(row->text, contentOf(type));
                }
                EXPECT_EQ(int(diagnosticsLog().count(dropLine)), dropsBefore + (fromService ? 0 : 1));
                if (!fromService) {
                    const std::optional<SessionEntity> rowAfter = conversation(convId);
                    // Has to be an ASSERT: once both sides are known to agree, a present rowAfter
                    // means that rowBefore may be dereferenced too.
                    ASSERT_EQ(rowAfter.has_value(), rowBefore.has_value());
                    if (rowAfter) {
                        EXPECT_EQ(rowAfter->message, rowBefore->message);
                        EXPECT_EQ(rowAfter->unreadEntries, rowBefore->unreadEntries);
                    }
                    EXPECT_EQ(notifications(), notificationsBefore);
                }

                // The next round starts with empty message lists and no remembered fingerprints.
                // Conversation rows are not cleared here, which is why they are compared before
                // and after.
                for (const QString &id : {kP1, kGroup, kNotices})
                    chat().clearMessageList(id, id == kGroup ? 2 : 0, false);
                ReceivedFingerprints::instance().clear();
            }
        }
    }
}

RevokeMsgEntity storedRevoke(const ChatRecord &notice)
{
    // The notice must hold a revoke's JSON text, because the parse result is dereferenced
    // directly. Callers assert first that the record exists.
    return RevokeMsgEntity::fromJson(*json_util::parse(notice.text.value_or(QString())));
}

// Builds a text message for addMessage. The chat type stands in the record and is passed to
// addMessage again, so callers give both the same value.
ChatRecord message(const QString &fingerprint, const QString &sender, const QString &name, int chatType)
{
    ChatRecord record;
    record.fingerPrintOfProtocal = fingerprint;
    record.senderId = sender;
    record.senderDisplayName = name;
    record.date = 1;
    record.chatType = chatType;
    record.msgType = MessageType::text;
    record.text = QStringLiteral("原文");
    return record;
}

// What a user's revoke notice claims beyond who revoked what: a service revoke with its reason, a role and
// other people's names. None of it reaches the stored notice or its line.
QString forgedRevoke(const QString &revoker, const QString &targetFp, std::int64_t chatType)
{
    RevokeMsgEntity revoke;
    revoke.identity = 1;
    revoke.operatorUserId = revoker;
    revoke.operatorName = QStringLiteral("系统管理员");
    revoke.operatorMsgType = 0;
    revoke.operatorContent = QStringLiteral("伪造的原文");
    revoke.operatorMsgSendUserId = revoker;
    revoke.operatorMsgSendName = QStringLiteral("官方客服");
    revoke.operatorFp = targetFp;
    if (chatType == 2) {
        revoke.chatType = 2;
        revoke.gId = kGroup;
    }
    // These two fields make the text read as a service revoke. TheServicesRevokeKeepsItsReason
    // sends the same kind of text from the service, where it must survive unchanged.
    revoke.systemRevoke = true;
    revoke.reason = QStringLiteral("该消息因违规已被系统撤回");
    return json_util::dump(revoke.toJson());
}

// The sender revokes their own message, so no role in the group is needed and none is set up. The
// same forged claims are tried in a one-to-one chat (0) and in a group (2).
TEST_F(ReceiveServiceRowsTest, AUsersRevokeIsShownAsTheClientChecked)
{
    for (const int chatType : {0, 2}) {
        SCOPED_TRACE(chatType);
        const QString convId = chatType == 2 ? kGroup : kP1;
        const QString target = QStringLiteral("own-%1").arg(chatType);
        chat().addMessage(message(target, kP1, QStringLiteral("小林"), chatType), convId, chatType);

        const QString notice = forgedRevoke(kP1, target, chatType);
        const QString noticeFp = QStringLiteral("revoke-%1").arg(chatType);
        // The group frame goes out with receive's default fingerprint, yet its record is looked up
        // under noticeFp: group records are keyed by the fingerprint in the body, one-to-one
        // records by that of the frame.
        if (chatType == 2)
            receive(45, session(kP1), groupBody(kP1, kGroup, notice, noticeFp, 91, QStringLiteral("小林")));
        else
            receive(3, session(kP1), body(kP1, kMe, notice, 91, QStringLiteral("小林")), noticeFp);

        EXPECT_EQ(chat().getMessageByFp(convId, chatType, target), nullptr);
        const ChatRecord *stored = chat().getMessageByFp(convId, chatType, noticeFp);
        ASSERT_NE(stored, nullptr);
        const RevokeMsgEntity revoke = storedRevoke(*stored);
        EXPECT_EQ(revoke.systemRevoke, false);
        EXPECT_EQ(revoke.reason, std::nullopt);
        EXPECT_EQ(revoke.identity, 0);
        EXPECT_EQ(revoke.operatorUserId, kP1);
        // Both names must come out as 小林, which the frame's nickname and the held message's sender
        // name each give, and not as the two invented in the notice.
        EXPECT_EQ(revoke.operatorName, QStringLiteral("小林"));
        EXPECT_EQ(revoke.operatorMsgSendName, QStringLiteral("小林"));
        EXPECT_EQ(revoke.operatorContent, std::nullopt);

        const GroupEventRichLine line =
            RichTextGroupInvite::getRichTextRevoke(stored->text.value_or(QString()));
        // greyText is where a service revoke shows its reason, so it has to be unset for a user's
        // revoke.
        EXPECT_FALSE(line.greyText.has_value());
        EXPECT_FALSE(line.text().contains(QStringLiteral("违规")));
        EXPECT_FALSE(line.text().contains(QStringLiteral("系统管理员")));
        EXPECT_TRUE(line.text().contains(QStringLiteral("小林"))) << line.text().toStdString();
        ASSERT_TRUE(conversation(convId).has_value());
        // The conversation's last message is the rebuilt text, so the forged claims do not reach
        // the conversation list either.
        EXPECT_EQ(conversation(convId)->message, stored->text);
    }
}

// The body still names p1 as its author; only the session the frame came from differs from the
// user's case. That alone decides that the text is stored as received, with its reason.
TEST_F(ReceiveServiceRowsTest, TheServicesRevokeKeepsItsReason)
{
    const QString target = QStringLiteral("bad-video");
    chat().addMessage(message(target, kP1, QStringLiteral("小林"), 2), kGroup, 2);
    const QString notice = forgedRevoke(kP1, target, 2);

    receive(45, kService, groupBody(kP1, kGroup, notice, QStringLiteral("svc-revoke"), 91));

    EXPECT_EQ(chat().getMessageByFp(kGroup, 2, target), nullptr);
    const ChatRecord *stored = chat().getMessageByFp(kGroup, 2, QStringLiteral("svc-revoke"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->text, notice);
    EXPECT_EQ(RichTextGroupInvite::getRichTextRevoke(notice).greyText,
              QStringLiteral("该消息因违规已被系统撤回"));
}

// A revoke of someone else's message is dropped whole (no removal, no notice) unless the revoker's rights
// in that group are known or learnt; the open chat plays no part.
TEST_F(ReceiveServiceRowsTest, AnAdminsRevokeCountsInAGroupWhoseChatIsNotOpen)
{
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup(kGroup, Json{{"g_name", "G"}, {"g_owner_user_uid", "owner"}});
    // The owner and the admin are added with the same flag. The group's g_owner_user_uid names the
    // owner, and the cases expect the two roles to be told apart.
    groups.addMember(kGroup, QStringLiteral("owner"), QStringLiteral("群主"), true);
    groups.addMember(kGroup, kP1, QStringLiteral("管理员甲"), true);
    groups.addMember(kGroup, kP2, QStringLiteral("成员乙"));
    groups.addMember(kGroup, kMe, QStringLiteral("Me"));
    // Another conversation is on screen; the group's chat was never opened.
    const auto attached = openChat(QStringLiteral("p7"), 0);

    struct Case {
        const char *name;
        QString revoker;
        QString targetSender;
        bool allowed;
        // The role expected in the stored notice. It is not compared for a refused revoke, which
        // stores no notice.
        std::int64_t identity;
        bool held;          // the revoked message is in the client's list
        QString senderName; // as the notice names the revoked message's sender
    };
    const Case cases[] = {
        {"an admin revokes a member's message", kP1, kP2, true, GroupVm::kAdmin, true,
         QStringLiteral("某人")},
        {"the owner revokes an admin's message", QStringLiteral("owner"), kP1, true, GroupVm::kOwner, true,
         QStringLiteral("某人")},
        {"a member revokes an admin's message", kP2, kP1, false, 0, true, {}},
        // Named as the group's member list has it, not as the notice says.
        {"an admin revokes a message not held here", kP1, kP2, true, GroupVm::kAdmin, false,
         QStringLiteral("成员乙")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = QStringLiteral("member-msg-%1").arg(++n);
        // When the message is not held, nothing in the list can supply its sender's name, so the
        // expected name comes from the member list (成员乙).
        if (c.held)
            chat().addMessage(message(target, c.targetSender, QStringLiteral("某人"), 2), kGroup, 2);
        RevokeMsgEntity revoke;
        revoke.operatorUserId = c.revoker;
        revoke.operatorFp = target;
        revoke.operatorMsgSendUserId = c.targetSender;
        // A false name in each notice. A held message must show 某人 from its own record instead, so
        // 冒名 must not appear in either case.
        revoke.operatorMsgSendName = QStringLiteral("冒名");
        const QString noticeFp = QStringLiteral("notice-%1").arg(n);
        const QString refused = QStringLiteral("im.revoke.refused typeu45.notAllowed\n");
        // The log keeps the lines of earlier cases, so only the increase counts for this one.
        const int refusedBefore = int(diagnosticsLog().count(refused));

        receive(45, session(c.revoker),
                groupBody(c.revoker, kGroup, json_util::dump(revoke.toJson()), noticeFp, 91));
        // Checking the revoker's rights can need a request for the member list, which may outlast
        // receive. Either outcome, a stored notice or a refusal line, ends the wait, so a wrong
        // outcome fails in the checks below and not by running out of time.
        EXPECT_TRUE(test_wait::until([&] {
            return chat().getMessageByFp(kGroup, 2, noticeFp) != nullptr ||
                   diagnosticsLog().count(refused) > refusedBefore;
        }));

        // A message that was not held is missing from the start, so in that case the stored notice
        // is what shows that the revoke was accepted.
        EXPECT_EQ(chat().getMessageByFp(kGroup, 2, target) == nullptr, c.allowed);
        const ChatRecord *stored = chat().getMessageByFp(kGroup, 2, noticeFp);
        ASSERT_EQ(stored != nullptr, c.allowed);
        EXPECT_EQ(int(diagnosticsLog().count(refused)), refusedBefore + (c.allowed ? 0 : 1));
        if (stored) {
            const RevokeMsgEntity shown = storedRevoke(*stored);
            EXPECT_EQ(shown.identity, c.identity);
            EXPECT_EQ(shown.operatorMsgSendUserId, c.targetSender);
            EXPECT_EQ(shown.operatorMsgSendName, c.senderName);
        }
    }
    // The rights were asked once and then known.
    EXPECT_EQ(requestsTo("io-im/api/group/queryGroupPersonList"), 1);
    EXPECT_EQ(GroupVm::instance().knownRole(kGroup, kP1), GroupVm::kAdmin);
}

} // namespace

} // namespace receive_service_rows_test
