#include "tests/message/receive_test_fixture.h"

#include "app/views/chat/entity/reply_entity.h"
#include "app/views/chat/entity/revoke_msg_entity.h"
#include "app/views/chat/group/group_vm.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace receive_revoke_test {

namespace {

using namespace receive_test;

using ReceiveRevokeTest = ReceiveTest;

ChatRecord stored(const QString &fingerprint, const QString &sender, std::int64_t date, int chatType)
{
    ChatRecord record;
    record.fingerPrintOfProtocal = fingerprint;
    record.senderId = sender;
    record.date = date;
    record.chatType = chatType;
    record.msgType = 0;
    record.text = QStringLiteral("原文");
    return record;
}

// A reply that quotes the record `quoted`.
ChatRecord quoting(const QString &quoted, const QString &sender, int chatType)
{
    ReplyEntity reply;
    reply.reply = QStringLiteral("原文");
    reply.msg = QStringLiteral("回复");
    reply.replyName = QStringLiteral("小林");
    reply.replyType = 0;
    ChatRecord record = stored(QStringLiteral("reply-fp"), sender, 2, chatType);
    record.msgType = 9;
    record.fingerPrintOfParent = quoted;
    record.text = json_util::dump(reply.toJson());
    return record;
}

QString revokeContent(const QString &operatorUserId, const QString &targetFp)
{
    RevokeMsgEntity revoke;
    revoke.operatorUserId = operatorUserId;
    revoke.operatorFp = targetFp;
    revoke.operatorName = QStringLiteral("小林");
    return json_util::dump(revoke.toJson());
}

// A revoke notice removes its record and marks the replies quoting it only when its author may revoke
// that record; a refused one is dropped, notice included.
TEST_F(ReceiveRevokeTest, ARevokeRemovesTheRecordOnlyWhenItsAuthorMayRevokeIt)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    GroupInfoEntity group;
    group.g_id = QStringLiteral("g1");
    group.g_owner_user_uid = QStringLiteral("owner");
    GroupVm::instance().updateGroupInfoByGroupInfoEntity(group);

    struct Case {
        const char *name;
        int chatType;           // 0 one-to-one, 2 group
        QString conversation;   // where the revoked record is
        QString recordSender;   // who sent the revoked record
        QString frameFrom;      // the frame's sender
        QString revoker;        // the body's f
        QString operatorUserId; // what the revoke body claims
        bool removed;
    };
    const QString p1 = QStringLiteral("p1");
    const QString p2 = QStringLiteral("p2");
    const QString g1 = QStringLiteral("g1");
    const QString owner = QStringLiteral("owner");
    const Case cases[] = {
        {"peer revokes its own message", 0, p1, p1, session(p1), p1, p1, true},
        {"peer revokes my message", 0, p1, kMe, session(p1), p1, p1, false},
        {"peer claims another revoker", 0, p1, p1, session(p1), p1, p2, false},
        {"I revoke mine on another device", 0, p1, kMe, QStringLiteral("android_me"), kMe, kMe, true},
        {"the service revokes in its notices", 0, QStringLiteral("10000"), QStringLiteral("10000"), kService,
         QStringLiteral("10000"), QStringLiteral("admin-desk"), true},
        {"member revokes its own message", 2, g1, p1, session(p1), p1, p1, true},
        {"member revokes another member's", 2, g1, p2, session(p1), p1, p1, false},
        {"owner revokes a member's", 2, g1, p2, session(owner), owner, owner, true},
        {"member claims to be the owner", 2, g1, p2, session(p1), p1, owner, false},
        {"the service revokes a member's", 2, g1, p2, kService, p1, p1, true},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = QStringLiteral("target-%1").arg(++n);
        chat().clearMessageList(c.conversation, c.chatType, false);
        chat().addMessage(stored(target, c.recordSender, 1, c.chatType), c.conversation, c.chatType);
        chat().addMessage(quoting(target, p2, c.chatType), c.conversation, c.chatType);

        const QString notice = revokeContent(c.operatorUserId, target);
        if (c.chatType == 0) {
            const QString to = c.revoker == kMe ? c.conversation : kMe;
            receive(3, c.frameFrom, body(c.revoker, to, notice, 91), QStringLiteral("notice-%1").arg(n));
        } else {
            receive(45, c.frameFrom, groupBody(c.revoker, g1, notice, QStringLiteral("notice-%1").arg(n), 91),
                    QStringLiteral("frame-%1").arg(n));
        }

        EXPECT_EQ(chat().getMessageByFp(c.conversation, c.chatType, target) == nullptr, c.removed);
        const ChatRecord *reply =
            chat().getMessageByFp(c.conversation, c.chatType, QStringLiteral("reply-fp"));
        ASSERT_NE(reply, nullptr);
        const ReplyEntity quoted = ReplyEntity::fromJson(*json_util::parse(reply->text.value_or(QString())));
        EXPECT_EQ(quoted.reply, c.removed ? QStringLiteral("[原消息已被撤回]") : QStringLiteral("原文"));
        // A notice taken is a record of its own, newest in the conversation.
        const ChatRecord *top = newest(c.conversation, c.chatType);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->msgType == 91, c.removed);
    }
}

TEST_F(ReceiveRevokeTest, ARevokeOfAMessageNotInMemoryStillStoresTheNotice)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    receive(3, session(QStringLiteral("p1")),
            body(QStringLiteral("p1"), kMe, revokeContent(QStringLiteral("p1"), QStringLiteral("gone")), 91),
            QStringLiteral("notice"));
    ASSERT_EQ(recordCount(QStringLiteral("p1")), 1);
    EXPECT_EQ(newest(QStringLiteral("p1"))->msgType, 91);
    EXPECT_EQ(unread(QStringLiteral("p1")), 1);
}

} // namespace

} // namespace receive_revoke_test
