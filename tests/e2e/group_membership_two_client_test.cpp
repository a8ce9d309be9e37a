/*
 * Drives two clients, ua and ub, and the dev service behind them through one group's life. Each
 * stage sends a UI-like command to a client, waits until that client's state or page answer
 * satisfies a predicate, and then compares it with the service's own membership records and
 * recorded frames. The stages build on each other: the group made first gives the gid and number
 * used by the later ones, and B must be removed before it can join again. Toasts pile up in each
 * client's state, and the last checks compare the whole lists.
 */
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>

#include "app/im/protocol.h"
#include "app/utils/json_util.h"
#include "app/views/chat/entity/member_group_arguments.h"
#include "devservice/account_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/group_endpoints.h"
#include "devservice/im_service.h"
#include "tests/e2e/two_client_fixture.h"
#include "tests/support/e2e_client.h"
#include "tests/support/wait_until.h"

namespace group_membership_two_client_test {

using two_client::answerWhen;
using two_client::entryWithId;
using two_client::q;
using two_client::toasted;
using two_client::TwoClientTest;

// The same uids stand as plain literals in the Json below, so a change here has to be made there
// too.
const QString kA = QStringLiteral("ua");
const QString kB = QStringLiteral("ub");
const QString kC = QStringLiteral("uc");

// The row of a conversation on the messages page, null when it is not listed.
const Json *conversationRow(const Json &page, const QString &id)
{
    // Callers keep the page in a named variable for as long as they use the pointer.
    return entryWithId(page, "rows", id);
}

// A null row gives an empty string, so a wait for a mark to appear needs no check of its own that
// the row is listed.
QString region(const Json *row, const char *name)
{
    return row ? q(row->value("regions", Json::object()).value(name, Json())) : QString();
}

// Looks through the whole "detail" array, so a page counts as shown wherever it stands in it, not
// just at one end. A page answer without that array gives false.
bool detailShows(const Json &page, const char *pageClass)
{
    for (const Json &c : page.value("detail", Json::array())) {
        if (q(c) == QLatin1String(pageClass))
            return true;
    }
    return false;
}

// Null means that the client does not hold the group; the test waits on this both for the group's
// arrival and for its removal.
const Json *cachedGroup(const Json &state, const QString &gid)
{
    return entryWithId(state, "groupCache", gid);
}

// Compares the uids exactly, order included, and demands "loaded", so a list still being filled is
// not taken for the final one. After B's removal, for example, {"ub","uc"} no longer passes for
// {"uc"}.
bool pickerRowsAre(const Json &picker, const QStringList &uids)
{
    QStringList shown;
    for (const Json &row : picker.value("rows", Json::array()))
        shown << q(row.value("uid", Json()));
    return picker.value("loaded", false) && shown == uids;
}

// Rows, the selection and the open detail pages are read from this command's answer; toasts,
// friends and the group cache come from the client's state instead.
Json page(E2eClient &c, const std::function<bool(const Json &)> &holds, const char *what)
{
    return answerWhen(c, Json{{"cmd", "conversations"}}, holds, what);
}

Json pickerWhen(E2eClient &c, const std::function<bool(const Json &)> &holds, const char *what)
{
    return answerWhen(c, Json{{"cmd", "picker"}}, holds, what);
}

// Finds its target by the visible label. Asserting on the result only shows that the client
// answered; what the click led to is checked by the wait that follows it.
std::optional<Json> click(E2eClient &c, const char *label)
{
    return c.command(Json{{"cmd", "click"}, {"label", label}});
}

// The answer carries the picker's rows with their "ticked" flags, which the new-group stage reads.
std::optional<Json> tick(E2eClient &c, const QString &uid)
{
    return c.command(Json{{"cmd", "tickPicker"}, {"uid", uid.toStdString()}});
}

// The service-made group events (typeu 45 from "0") of one message type that went to a user's connections,
// their bodies in order.
QList<Json> serviceEventsTo(ImService &im, const QString &uid, std::int64_t type)
{
    QList<Json> out;
    for (const ImService::RecordedFrame &f : im.sentData()) {
        // The empty-frame test has to come first, since the others dereference the frame. An event
        // for several members is recorded per connection, so matching the session counts only this
        // user's copies.
        if (!f.frame || f.frame->typeu != GroupEndpoints::kChatFrame || f.frame->from != QLatin1String("0") ||
            im.sessionOf(f.connection) != two_client::session(uid))
            continue;
        // Content that does not parse becomes an empty object, whose "ty" is null and so equals no
        // event type.
        const Json body = json_util::parse(f.frame->dataContent.value_or(QString())).value_or(Json::object());
        if (body.value("ty", Json()) == Json(type))
            out << body;
    }
    return out;
}

// A, B and C are friends of A's (C has no client); A starts a group with both, mentions B, B tries to remove
// C and is refused, A removes B, and B finds the group by its number and asks to join under approval, then
// joins without.
TEST_F(TwoClientTest, NewUsersStartAGroupMentionRemoveAndJoinItByNumber)
{
    ContactEndpoints &contacts = ContactEndpoints::of(dev());
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    // The users as the service knows them; A is friends with B and C.
    contacts.addUser(Json{{"user_uid", "ua"}, {"nickname", "Ann"}});
    contacts.addUser(Json{{"user_uid", "ub"}, {"nickname", "Bob"}});
    contacts.addUser(Json{{"user_uid", "uc"}, {"nickname", "Cid"}});
    // Friendship is entered one direction at a time, hence two calls per pair. B and C are not
    // made friends of each other.
    for (const QString &other : {kB, kC}) {
        contacts.addFriend(kA, other);
        contacts.addFriend(other, kA);
    }
    AccountEndpoints::of(dev()).addUser(kC, QStringLiteral("13900000003"), QStringLiteral("pw-uc"),
                                        QStringLiteral("Cid"));
    dev().setUserRecord(kC, Json{{"user_uid", "uc"}, {"nickname", "Cid"}});
    // The friendships are entered before the clients start, so A's friend list needs no later
    // change to become complete.
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    // Later steps find buttons by their Chinese labels, so the language must be applied on both
    // clients first. The word checked here, 完成, is itself a label clicked below.
    for (E2eClient *c : {&a, &b}) {
        ASSERT_EQ(
            q(c->command(Json{{"cmd", "applyLanguage"}}).value_or(Json::object()).value("complete", Json())),
            QStringLiteral("完成"));
    }

    // --- A starts the group from the messages page's "+" menu, ticking B and C.
    expectState(
        a, QString(),
        [](const Json &st) {
            return st.value("friends", Json()) == Json::array({"ub", "uc"});
        },
        "A's friends are loaded");
    ASSERT_TRUE(a.command(Json{{"cmd", "openConversations"}}));
    ASSERT_TRUE(b.command(Json{{"cmd", "openConversations"}}));
    ASSERT_TRUE(a.command(Json{{"cmd", "conversationsTool"}, {"key", "new-group"}}));
    Json picker = pickerWhen(
        a,
        [](const Json &p) {
            return pickerRowsAre(p, {"ub", "uc"});
        },
        "A's friends in the new-group picker");
    EXPECT_EQ(q(picker.value("class", Json())), QStringLiteral("CreateGroup"));
    ASSERT_TRUE(tick(a, kB));
    // Only the second tick's answer is examined: it must show B still ticked beside C.
    picker = tick(a, kC).value_or(Json::object());
    for (const Json &row : picker.value("rows", Json::array()))
        EXPECT_TRUE(row.value("ticked", false)) << picker.dump();
    ASSERT_TRUE(click(a, "完成"));
    Json s = expectState(
        a, QString(), [](const Json &st) { return toasted(st, "创建群聊成功"); },
        "A is told the group is made");
    // Read only after the success toast, when the service already holds the group.
    ASSERT_EQ(groups.groupIds().size(), 1);
    const QString gid = groups.groupIds().first();
    QStringList members;
    for (const Json &m : groups.members(gid))
        members << q(m.value("user_uid", Json()));
    EXPECT_EQ(members, (QStringList{kA, kB, kC})) << "the creator first, then the ticks in list order";

    // Each client hears of it once, from the service; both cache it and list its conversation once.
    struct Member {
        E2eClient *client;
        QString uid;
        const char *preview; // how the conversation's row tells it
    };
    // The same event is worded for its reader: A, who invited, reads "你邀请了…", while B reads
    // "Ann邀请…".
    for (const Member &m :
         {Member{&a, kA, "你邀请了Bob,Cid加入群聊"}, Member{&b, kB, "Ann邀请Bob,Cid加入群聊"}}) {
        E2eClient *who = m.client;
        const QString &uid = m.uid;
        SCOPED_TRACE(uid.toStdString());
        s = expectState(
            *who, QString(), [&](const Json &st) { return cachedGroup(st, gid) != nullptr; },
            "the group is in the client's cache");
        const QList<Json> joins = serviceEventsTo(im(), uid, GroupEndpoints::kJoinEvent);
        ASSERT_EQ(joins.size(), 1);
        EXPECT_EQ(q(joins[0].value("t", Json())), gid);
        // The body's "m" is JSON held in a string, so it takes a second parse to reach the
        // payload.
        const Json payload =
            json_util::parse(q(joins[0].value("m", Json())).toUtf8()).value_or(Json::object());
        EXPECT_EQ(payload.value("cGroup", Json()), Json(GroupEndpoints::kCreatedKind));
        // Two, though the group has three members: the previews likewise name only Bob and Cid as
        // invited.
        EXPECT_EQ(payload.value("members", Json::array()).size(), 2u);
        const Json rows = page(
            *who, [&](const Json &p) { return conversationRow(p, gid) != nullptr; },
            "the group's conversation");
        // Counted by hand because conversationRow yields a single entry and would not reveal a
        // duplicate.
        int listed = 0;
        for (const Json &row : rows.value("rows", Json::array()))
            listed += q(row.value("id", Json())) == gid ? 1 : 0;
        EXPECT_EQ(listed, 1);
        EXPECT_EQ(region(conversationRow(rows, gid), "preview"), QString::fromUtf8(m.preview));
        EXPECT_EQ(region(conversationRow(rows, gid), "title"), QStringLiteral("Ann、Bob、Cid"));
    }
    // After the loop s holds B's state, so A's is fetched before its cache entry is read.
    s = a.state();
    ASSERT_NE(cachedGroup(s, gid), nullptr);
    const QString number = q(cachedGroup(s, gid)->value("number", Json()));
    EXPECT_EQ(q(cachedGroup(s, gid)->value("owner", Json())), kA);
    EXPECT_FALSE(number.isEmpty());
    EXPECT_FALSE(
        detailShows(a.command(Json{{"cmd", "conversations"}}).value_or(Json::object()), "CreateGroup"))
        << "the new-group page closed";

    // --- A opens the group, types "@", ticks B in the member picker and sends.
    ASSERT_TRUE(a.command(Json{{"cmd", "openConversation"}, {"chat", gid.toStdString()}, {"chatType", 2}}));
    page(
        a, [](const Json &p) { return detailShows(p, "ChatGroup"); }, "A's group chat is open");
    ASSERT_TRUE(a.command(Json{{"cmd", "compose"}, {"text", "@"}}));
    picker = pickerWhen(
        a,
        [](const Json &p) {
            return pickerRowsAre(p, {"ub", "uc"});
        },
        "the members but A in the mention picker");
    EXPECT_EQ(q(picker.value("class", Json())), QStringLiteral("MemberGroup"));
    EXPECT_EQ(q(picker.value("title", Json())), QStringLiteral("选择提醒的人"));
    EXPECT_TRUE(picker.value("atAll", false)) << "the owner may mention everyone";
    ASSERT_TRUE(tick(a, kB));
    ASSERT_TRUE(click(a, "完成"));
    // Composing an empty text leaves the composer as it is and returns it. The typed "@" has
    // become "@Bob " with its trailing space, so adding "看这里" next gives "@Bob 看这里".
    answerWhen(
        a, Json{{"cmd", "compose"}, {"text", ""}},
        [](const Json &r) { return q(r.value("composer", Json())) == QStringLiteral("@Bob "); },
        "the mention stands in the composer");
    ASSERT_TRUE(a.command(Json{{"cmd", "compose"}, {"text", "看这里"}, {"send", true}}));
    // Sending finishes later than the command, so the frames are polled; the poll ends at the
    // first one, and the size check then rules out a second.
    ASSERT_TRUE(test_wait::until([&] { return !sentBy(kA, 44).isEmpty(); }));
    const QList<Protocol> sent = sentBy(kA, 44);
    ASSERT_EQ(sent.size(), 1);
    const Json body = json_util::parse(sent[0].dataContent.value_or(QString())).value_or(Json::object());
    EXPECT_EQ(body.value("ty", Json()), Json(10));
    const Json mention = json_util::parse(q(body.value("m", Json())).toUtf8()).value_or(Json::object());
    EXPECT_EQ(mention.value("userIds", Json()), Json::array({"ub"})) << body.dump();
    EXPECT_EQ(q(mention.value("content", Json())), QStringLiteral("@Bob 看这里"));

    // Read while B has not yet opened the group.
    const Json bRows = page(
        b, [&](const Json &p) { return !region(conversationRow(p, gid), "mention").isEmpty(); },
        "B's row of the group shows the mention mark");
    EXPECT_EQ(region(conversationRow(bRows, gid), "mention"), QStringLiteral("[有人@你]"));

    // --- B opens the group; B's removal of C is refused by the service, and B is told.
    ASSERT_TRUE(b.command(Json{{"cmd", "openConversation"}, {"chat", gid.toStdString()}, {"chatType", 2}}));
    // This chat stays open until A removes B, which is what lets that stage check that it closes.
    page(
        b, [](const Json &p) { return detailShows(p, "ChatGroup"); }, "B's group chat is open");
    ASSERT_TRUE(b.command(Json{{"cmd", "openMemberPicker"},
                               {"group", gid.toStdString()},
                               {"use", int(MemberGroupArguments::removeMembers)}}));
    picker = pickerWhen(
        b,
        [](const Json &p) {
            return pickerRowsAre(p, {"ua", "uc"});
        },
        "the members but B in B's picker");
    EXPECT_EQ(q(picker.value("action", Json())), QStringLiteral("移除"));
    ASSERT_TRUE(tick(b, kC));
    ASSERT_TRUE(click(b, "移除"));
    expectState(
        b, QString(), [](const Json &st) { return toasted(st, "您没有权限进行此操作"); }, "B is refused");
    // The refusal toast has already arrived, so these checks see a finished request: C is still a
    // member, no success was shown and no removal event went out.
    EXPECT_TRUE(groups.isMember(gid, kC));
    EXPECT_FALSE(toasted(b.state(), "操作成功"));
    EXPECT_TRUE(serviceEventsTo(im(), kB, GroupEndpoints::kRemoveEvent).isEmpty());
    ASSERT_TRUE(b.command(Json{{"cmd", "back"}}));

    // --- A removes B: B's group, conversation and open chat go.
    ASSERT_TRUE(a.command(Json{{"cmd", "openMemberPicker"},
                               {"group", gid.toStdString()},
                               {"use", int(MemberGroupArguments::removeMembers)}}));
    pickerWhen(
        a,
        [](const Json &p) {
            return pickerRowsAre(p, {"ub", "uc"});
        },
        "A's removal picker");
    ASSERT_TRUE(tick(a, kB));
    ASSERT_TRUE(click(a, "移除"));
    expectState(
        a, QString(), [](const Json &st) { return toasted(st, "操作成功"); }, "A's removal is done");
    EXPECT_FALSE(groups.isMember(gid, kB));
    // The picker stays open after the removal, and its rows go from {"ub","uc"} to {"uc"}.
    pickerWhen(
        a, [](const Json &p) { return pickerRowsAre(p, {"uc"}); }, "B's row left A's picker");
    ASSERT_TRUE(a.command(Json{{"cmd", "back"}}));
    s = expectState(
        b, QString(), [&](const Json &st) { return cachedGroup(st, gid) == nullptr; },
        "B's cache drops the group");
    // Both conditions sit in one predicate, so a single answer must show the row and the chat gone
    // together.
    const Json bGone = page(
        b, [&](const Json &p) { return !conversationRow(p, gid) && !detailShows(p, "ChatGroup"); },
        "B's conversation and open chat go");
    EXPECT_TRUE(bGone.value("selected", Json()).is_null()) << bGone.dump();
    // The refused attempt left this count at zero, so the one event belongs to A's removal.
    EXPECT_EQ(serviceEventsTo(im(), kB, GroupEndpoints::kRemoveEvent).size(), 1);

    // --- Under approval: B finds the group by its number and asks to join; A's row shows the request.
    groups.updateGroup(gid, Json{{"groupingVerification", "1"}});
    ASSERT_TRUE(b.command(Json{{"cmd", "conversationsTool"}, {"key", "find-group"}}));
    // The leading space means the search has to find the group despite a stray blank around the
    // number.
    ASSERT_TRUE(b.command(Json{{"cmd", "type"},
                               {"placeholder", "请输入群号"},
                               {"text", (QStringLiteral(" ") + number).toStdString()}}));
    ASSERT_TRUE(click(b, "搜索"));
    page(
        b, [](const Json &p) { return detailShows(p, "SearchGroupInfo"); }, "B sees the group's card");
    ASSERT_TRUE(click(b, "加入群聊"));
    expectState(
        b, QString(), [](const Json &st) { return toasted(st, "该群开启了群验证，请等待群主审核"); },
        "B is told to wait for the owner");
    const QList<Json> requests = groups.pendingRequests(gid);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(q(requests[0].value("beUserUid", Json())), kB);
    EXPECT_EQ(requests[0].value("status", Json()), Json(4));
    EXPECT_FALSE(groups.isMember(gid, kB));
    const Json aRows = page(
        a, [&](const Json &p) { return !region(conversationRow(p, gid), "join").isEmpty(); },
        "A's row shows the join request");
    EXPECT_EQ(region(conversationRow(aRows, gid), "join"), QStringLiteral("[1条进群申请]"));
    EXPECT_TRUE(
        detailShows(b.command(Json{{"cmd", "conversations"}}).value_or(Json::object()), "SearchGroupInfo"))
        << "the card stays";

    // --- Without approval: B searches again and joins; A reads how B came in.
    groups.updateGroup(gid, Json{{"groupingVerification", "2"}});
    // Leaves the first card, so the wait below is met by the card that the new search opens.
    ASSERT_TRUE(b.command(Json{{"cmd", "detailBack"}}));
    // The number is not typed again; the search uses what the field still holds.
    ASSERT_TRUE(click(b, "搜索"));
    page(
        b, [](const Json &p) { return detailShows(p, "SearchGroupInfo"); }, "B sees the card again");
    ASSERT_TRUE(click(b, "加入群聊"));
    // B's cache dropped the group earlier, so finding it there again shows that this join put it
    // back.
    expectState(
        b, QString(),
        [&](const Json &st) { return toasted(st, "邀请成功") && cachedGroup(st, gid) != nullptr; },
        "B joined and caches the group");
    EXPECT_TRUE(groups.isMember(gid, kB));
    const QList<Json> joinsToA = serviceEventsTo(im(), kA, GroupEndpoints::kJoinEvent);
    // The first event is the group's creation and the second is B's join, which is why index 1 is
    // read next.
    ASSERT_EQ(joinsToA.size(), 2);
    const Json joined = json_util::parse(q(joinsToA[1].value("m", Json())).toUtf8()).value_or(Json::object());
    EXPECT_EQ(joined.value("cGroup", Json()), Json(GroupEndpoints::kJoinedBySearch));
    const QString line = QStringLiteral("Bob通过搜索群聊加入群聊");
    const Json rows = answerWhen(
        a, Json{{"cmd", "rows"}, {"chat", gid.toStdString()}, {"chatType", 2}},
        [&](const Json &r) {
            for (const Json &row : r.value("rows", Json::array())) {
                for (const Json &t : row.value("texts", Json::array()))
                    if (q(t) == line)
                        return true;
            }
            return false;
        },
        "A's open chat shows how B joined");
    EXPECT_FALSE(rows.value("rows", Json::array()).empty());

    // Nothing else was said to either user along the way.
    EXPECT_EQ(a.state().value("toasts", Json()), Json::array({"创建群聊成功", "操作成功"}));
    // The comparison is exact in order and number, so a new step that raises a toast must add its
    // text here. Each text occurs once per client, so no wait above could be met by an earlier
    // step's toast.
    EXPECT_EQ(b.state().value("toasts", Json()),
              Json::array({"您没有权限进行此操作", "该群开启了群验证，请等待群主审核", "邀请成功"}));
}

} // namespace group_membership_two_client_test
