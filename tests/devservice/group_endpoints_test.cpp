/*
 * Tests the group side of the service through its HTTP and WebSocket interfaces: creating groups,
 * lists, info, members, events, avatars and the data file. Most tests begin with createAbc, then
 * mix requests with direct calls on the GroupEndpoints store and check that both sides agree.
 * Group requests posted through the helpers carry their parameters enciphered in newData, and data
 * and message decipher the answers with the service's key. Clients log in before the action whose
 * frames they are to receive. Times come from clockMs, so expected stamps are exact.
 */
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "app/im/im_client_platform.h"
#include "app/im/protocol.h"
#include "devservice/contact_endpoints.h"
#include "devservice/conversation_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/group_endpoints.h"
#include "devservice/im_service.h"
#include "devservice/message_endpoints.h"
#include "tests/support/group_record_keys.h"
#include "tests/support/im_test_client.h"
#include "tests/support/wait_until.h"

namespace group_endpoints_test {

namespace {

const QByteArray kKey = "0a1b2c3d4e5f6a7b";
const QString kGroupApi = QStringLiteral("io-im/api/group/");

// One HTTP answer; json is empty when the body does not parse, and status then reports -1.
struct Answer {
    int httpStatus = 0;
    QByteArray body;
    std::optional<Json> json;
};

} // namespace

// Holds a running service with its own group store and a clock the test controls, along with
// helpers for enveloped requests. The helpers talk to this one service; a test that starts another
// has to build its requests by hand.
class GroupEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        service.setPayloadKey(kKey);
        ASSERT_NE(service.start(), 0);
        // The clock is read through the fixture at each call, so assigning clockMs in a test moves
        // the service's time from then on.
        groups().setClock([this] { return clockMs; });
    }

    GroupEndpoints &groups() { return GroupEndpoints::of(service); }

    QString url(const QString &path) const { return service.baseUrl() + QLatin1Char('/') + path; }

    // Takes ownership of the reply and deletes it on return. A reply that does not finish in time
    // records a failure but still gives back an Answer, so the caller's own checks run as well.
    Answer finish(QNetworkReply *reply)
    {
        std::unique_ptr<QNetworkReply> owned(reply);
        EXPECT_TRUE(test_wait::until([&] { return reply->isFinished(); }, 5000));
        Answer answer;
        answer.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.body = reply->readAll();
        answer.json = json_util::parse(answer.body);
        return answer;
    }

    // Takes plain text and not JSON because queryGroupList expects a bare user id inside the
    // envelope.
    Answer postEnvelopeText(const QString &path, const QString &plain)
    {
        QNetworkRequest request{QUrl(url(path))};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        return finish(network.post(request, json_util::dumpUtf8(Json{{"newData", service.encrypt(plain)}})));
    }

    Answer post(const QString &endpoint, const Json &params)
    {
        return postEnvelopeText(kGroupApi + endpoint, json_util::dump(params));
    }

    // Sends a plain GET without an envelope, as the avatar and the join-request list are fetched.
    Answer get(const QString &path) { return finish(network.get(QNetworkRequest(QUrl(url(path))))); }

    // The envelope's status and its deciphered data and message.
    std::int64_t status(const Answer &a) { return a.json ? json_util::integer(*a.json, "status", -1) : -1; }
    std::optional<Json> data(const Answer &a)
    {
        // Data that is not a string, such as null, was not enciphered and gives no value; neither
        // does text that deciphers to something other than JSON.
        if (!a.json || !(*a.json)["data"].is_string())
            return std::nullopt;
        return json_util::parse(service.decrypt(json_util::text(*a.json, "data")));
    }
    QString message(const Answer &a)
    {
        // An answer that is not JSON gives an empty message, so checks for a non-empty one fail on
        // it.
        return a.json ? service.decrypt(json_util::text(*a.json, "msg")) : QString();
    }

    std::shared_ptr<ImTestClient> login(const QString &uid) { return ImTestClient::login(service, uid); }

    // A creates a group with B and C (in that order); answers the new group's id.
    QString createAbc()
    {
        Json members = Json::array();
        members.push_back(Json{{"nickname", "A"}, {"user_uid", "uA"}});
        members.push_back(Json{{"nickname", "B"}, {"user_uid", "uB"}});
        members.push_back(Json{{"nickname", "C"}, {"user_uid", "uC"}});
        // The member list travels as a string holding JSON, not as a nested array, hence the dump
        // inside the parameters.
        const Answer a =
            post(QStringLiteral("createGroup"),
                 Json{{"owner_uid", "uA"}, {"owner_nickname", "A"}, {"members", json_util::dump(members)}});
        EXPECT_EQ(status(a), 10000);
        const QStringList ids = groups().groupIds();
        // The store lists groups in the order they were made, so the new one is last. An empty id
        // tells the caller that nothing was created.
        return ids.isEmpty() ? QString() : ids.last();
    }

    // The group list `uid` gets, by group id.
    std::map<QString, Json> groupListOf(const QString &uid)
    {
        std::map<QString, Json> out;
        // The user id itself is the whole enciphered content. An empty list is still a list, so a
        // user without groups passes the check below.
        const auto list = data(postEnvelopeText(kGroupApi + QStringLiteral("queryGroupList"), uid));
        EXPECT_TRUE(list && list->is_array());
        if (list && list->is_array()) {
            for (const Json &g : *list)
                out[json_util::text(g, "g_id")] = g;
        }
        return out;
    }

    // Declared before the service, so it is destroyed after it and the clock callback has a valid
    // value to read for as long as the service exists.
    qint64 clockMs = 1700000000123;
    DevService service;
    QNetworkAccessManager network;
};

// One group gives a different row to each reader: isAdmin and nickname_ingroup describe the member
// who asks, while owner, count, status and creation time are the same for all three.
TEST_F(GroupEndpointsTest, CreatingAGroupShowsItToEveryMemberAsTheySeeIt)
{
    auto a = login(QStringLiteral("uA"));
    auto b = login(QStringLiteral("uB"));
    auto c = login(QStringLiteral("uC"));
    auto outsider = login(QStringLiteral("uD"));
    const QString gid = createAbc();
    ASSERT_FALSE(gid.isEmpty());

    struct Row {
        const char *uid;
        const char *isAdmin;
        const char *nickname;
    };
    for (const Row &row : {Row{"uA", "1", "A"}, Row{"uB", "0", "B"}, Row{"uC", "0", "C"}}) {
        SCOPED_TRACE(row.uid);
        const auto list = groupListOf(QString::fromLatin1(row.uid));
        ASSERT_EQ(list.size(), 1u);
        ASSERT_TRUE(list.count(gid));
        const Json &g = list.at(gid);
        EXPECT_EQ(json_util::text(g, "isAdmin"), QLatin1String(row.isAdmin));
        EXPECT_EQ(json_util::text(g, "nickname_ingroup"), QLatin1String(row.nickname));
        EXPECT_EQ(json_util::text(g, "imIsInGroup"), QStringLiteral("1"));
        EXPECT_EQ(json_util::text(g, "g_owner_user_uid"), QStringLiteral("uA"));
        EXPECT_EQ(json_util::text(g, "g_owner_name"), QStringLiteral("A"));
        EXPECT_EQ(json_util::integer(g, "g_member_count"), 3);
        EXPECT_EQ(json_util::text(g, "g_status"), QStringLiteral("1"));
        // The creation time is the clock's milliseconds written as text, here "1700000000123".
        EXPECT_EQ(json_util::text(g, "create_time"), QString::number(clockMs));
        EXPECT_FALSE(json_util::text(g, "groupNumber").isEmpty());
        // The client's key order of a group record.
        EXPECT_EQ(jsonKeysOf(g), kGroupRecordKeys);
    }
    // A user in no group and an empty user id both get an empty list, not an error.
    EXPECT_TRUE(groupListOf(QStringLiteral("uD")).empty());
    EXPECT_TRUE(groupListOf(QString()).empty());

    // A second group gets another id and number.
    const QString second = createAbc();
    EXPECT_NE(second, gid);
    EXPECT_NE(json_util::text(*groups().group(second), "groupNumber"),
              json_util::text(*groups().group(gid), "groupNumber"));
    // B is in both groups, so the second creation must add a row and leave the first in place.
    EXPECT_EQ(groupListOf(QStringLiteral("uB")).size(), 2u);
}

TEST_F(GroupEndpointsTest, EachMemberConnectionGetsOneJoinEventFromTheService)
{
    auto a = login(QStringLiteral("uA"));
    auto b = login(QStringLiteral("uB"));
    auto c = login(QStringLiteral("uC"));
    auto outsider = login(QStringLiteral("uD"));
    const QString gid = createAbc();
    // All three must have their frame before the drain that follows, which then gives a duplicate
    // or a frame for the outsider time to arrive. Without the drain, the checks for exactly one
    // and for none could pass too early.
    ASSERT_TRUE(test_wait::until([&] {
        return a->dataFrames(45).size() == 1 && b->dataFrames(45).size() == 1 &&
               c->dataFrames(45).size() == 1;
    }));
    test_wait::drain();

    for (const auto &client : {a, b, c}) {
        SCOPED_TRACE(client->uid.toStdString());
        ASSERT_EQ(client->dataFrames(45).size(), 1);
        const Protocol frame = client->dataFrames(45).first();
        // The service itself is the sender of the frame, written as "0"; the user who acted is
        // named in the body under f.
        EXPECT_EQ(frame.from, QStringLiteral("0"));
        // The frame is addressed to a session id derived from the user id for the desktop
        // platform, not to the bare user id.
        EXPECT_EQ(frame.to, ImClientPlatform::desktop.sessionIdFor(client->uid));
        EXPECT_FALSE(frame.fp.value_or(QString()).isEmpty());
        const auto body = json_util::parse(frame.dataContent.value_or(QString()));
        ASSERT_TRUE(body && body->is_object());
        EXPECT_EQ(json_util::text(*body, "f"), QStringLiteral("uA"));
        EXPECT_EQ(json_util::text(*body, "t"), gid);
        EXPECT_EQ(json_util::integer(*body, "cy"), 2);
        EXPECT_EQ(json_util::integer(*body, "ty"), 92);
        // The field m is JSON written as text inside the JSON body, so it needs a parse of its
        // own.
        const auto payload = json_util::parse(json_util::text(*body, "m"));
        ASSERT_TRUE(payload && payload->is_object());
        EXPECT_EQ(json_util::text(*payload, "userId"), QStringLiteral("uA"));
        EXPECT_EQ(json_util::text(*payload, "nickname"), QStringLiteral("A"));
        EXPECT_EQ(json_util::text(*payload, "groupId"), gid);
        // The default of -1 stands for a missing cGroup, and the check below rejects it along with
        // 13, 14 and 15.
        const std::int64_t kind = json_util::integer(*payload, "cGroup", -1);
        EXPECT_TRUE(kind != 13 && kind != 14 && kind != 15 && kind != -1) << kind;
        // The members are the invited ones, in order, without the owner.
        const Json expectedMembers =
            Json::array({Json{{"user_uid", "uB"}, {"nickname", "B"}, {"isAdmin", "0"}},
                         Json{{"user_uid", "uC"}, {"nickname", "C"}, {"isAdmin", "0"}}});
        // Compares the whole list, so order, key names and the text "0" for isAdmin all count; A
        // was sent in the creation's member list but must not appear here.
        EXPECT_EQ((*payload)["members"], expectedMembers);
    }
    EXPECT_TRUE(outsider->dataFrames(45).isEmpty());
}

// A service event is a message of the group's history as well: one record, whatever the number of
// connections, that a member who was offline finds on the chat's first page, and whose fingerprint every
// delivered frame carries in parentFp (so a client that got the frame and then loads the page lists it once).
TEST_F(GroupEndpointsTest, AGroupEventIsKeptOnceInTheHistoryUnderTheFingerprintItsFramesCarry)
{
    // Two connections of the same user: both get a frame, yet the history may grow by one record
    // only.
    auto a1 = login(QStringLiteral("uA"));
    auto a2 = login(QStringLiteral("uA"));
    MessageEndpoints &history = MessageEndpoints::of(service);
    const int before = history.messageCount();
    const QString gid = createAbc();
    ASSERT_TRUE(
        test_wait::until([&] { return a1->dataFrames(45).size() == 1 && a2->dataFrames(45).size() == 1; }));
    // Gives a possible second record time to be filed before the count is taken.
    test_wait::drain();
    EXPECT_EQ(history.messageCount(), before + 1);

    QStringList recordFps;
    QStringList frameFps;
    for (const auto &client : {a1, a2}) {
        const Protocol frame = client->dataFrames(45).first();
        // Two fingerprints are at play: fp belongs to one delivery and differs between the
        // connections, while parentFp names the shared history record and must be equal.
        frameFps << frame.fp.value_or(QString());
        const auto body = json_util::parse(frame.dataContent.value_or(QString()));
        ASSERT_TRUE(body && body->is_object());
        recordFps << json_util::text(*body, "parentFp");
    }
    EXPECT_NE(frameFps[0], frameFps[1]) << "each delivery is acknowledged on its own";
    ASSERT_EQ(recordFps[0], recordFps[1]);
    // The shared fingerprint has to lead to the stored message, so it is looked up directly before
    // the fields are compared.
    const std::optional<MessageEndpoints::Message> kept = history.message(recordFps[0]);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->chatType, 2);
    EXPECT_EQ(kept->msgType, 92);
    EXPECT_EQ(kept->targetId, gid);
    EXPECT_EQ(kept->senderId, QStringLiteral("uA"));
    EXPECT_EQ(kept->senderDisplayName, QStringLiteral("A"));
    EXPECT_EQ(kept->date, clockMs);
    const auto frameBody = json_util::parse(a1->dataFrames(45).first().dataContent.value_or(QString()));
    // The stored text is the very string sent in m, not a version parsed and written again.
    EXPECT_EQ(kept->text, json_util::text(*frameBody, "m"));

    // B was not connected: the chat's first page holds the event.
    const Json page = history.page(QStringLiteral("uB"), gid, 2, QString(), 2);
    ASSERT_TRUE(page["records"].is_array());
    ASSERT_EQ(page["records"].size(), 1u);
    EXPECT_EQ(json_util::text(page["records"][0], "fingerPrintOfProtocal"), recordFps[0]);
    // ... and its conversation list the group, one unread; the actor's row counts none.
    ConversationEndpoints &rows = ConversationEndpoints::of(service);
    const std::optional<Json> bRow = rows.conversation(QStringLiteral("uB"), gid);
    ASSERT_TRUE(bRow);
    EXPECT_EQ(json_util::integer(*bRow, "msgType"), 92);
    EXPECT_EQ(json_util::integer(*bRow, "unreadEntries"), 1);
    ASSERT_TRUE(rows.conversation(QStringLiteral("uA"), gid));
    // A caused the event, so A's row exists but has nothing unread.
    EXPECT_EQ(json_util::integer(*rows.conversation(QStringLiteral("uA"), gid), "unreadEntries"), 0);
    // A removal or a dissolution is kept in the history but touches no row: those rows end with it.
    for (const std::int64_t type : {std::int64_t(GroupEndpoints::kRemoveEvent), std::int64_t(98)}) {
        // Sends the event without removing anyone or dissolving the group, so only the effect on
        // rows and history is under test.
        groups().sendGroupEvent(gid, QStringLiteral("uA"), type, Json{{"groupId", gid.toStdString()}});
        // Compares B's entire row with the copy taken earlier: last message, time and unread count
        // must all be as they were.
        EXPECT_EQ(rows.conversation(QStringLiteral("uB"), gid), bRow) << type;
    }
    // One join event and the two events of the loop make three records.
    EXPECT_EQ(history.messageCount(), before + 3);
}

// With a data file the groups outlive the service: a second one reading the file has the same groups,
// members and pending requests, and the group it creates next gets an id and a number of its own (reused
// ones would file the new group's messages under the old group's history). A file it cannot read is
// refused and changes nothing.
TEST_F(GroupEndpointsTest, GroupsKeptInADataFileOutliveTheServiceAndNoIdIsReused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("groups.json"));
    // The file is set before the group is made, so the creation is part of what gets saved.
    ASSERT_TRUE(groups().useDataFile(file));
    const QString gid = createAbc();
    ASSERT_FALSE(gid.isEmpty());
    // D is not a member; the pending request is added to show that requests are restored along
    // with groups and members.
    groups().addPendingRequest(gid, Json{{"userId", "uD"}, {"status", 4}});
    // The first service stays alive, so the file has to be written out explicitly before the
    // second one reads it.
    ASSERT_TRUE(groups().flush());

    DevService again;
    again.setPayloadKey(kKey);
    GroupEndpoints &restored = GroupEndpoints::of(again);
    QString error;
    // Loaded before the service starts, so the restored groups are there when the first request
    // arrives.
    ASSERT_TRUE(restored.useDataFile(file, &error)) << error.toStdString();
    EXPECT_EQ(restored.groupIds(), groups().groupIds());
    // Compares the full record, members and requests with the first store, not just the ids.
    EXPECT_EQ(restored.group(gid), groups().group(gid));
    EXPECT_EQ(restored.members(gid), groups().members(gid));
    EXPECT_EQ(restored.pendingRequests(gid), groups().pendingRequests(gid));

    ASSERT_NE(again.start(), 0);
    Json members = Json::array(
        {Json{{"nickname", "A"}, {"user_uid", "uA"}}, Json{{"nickname", "B"}, {"user_uid", "uB"}}});
    // Built by hand because the post helper is tied to the fixture's service: this request goes to
    // the second service's address and is enciphered by it.
    QNetworkRequest request{
        QUrl(again.baseUrl() + QStringLiteral("/") + kGroupApi + QStringLiteral("createGroup"))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const Json params{{"owner_uid", "uA"}, {"owner_nickname", "A"}, {"members", json_util::dump(members)}};
    const Answer created = finish(network.post(
        request, json_util::dumpUtf8(Json{{"newData", again.encrypt(json_util::dump(params))}})));
    EXPECT_EQ(json_util::integer(created.json.value_or(Json::object()), "status"), 10000);
    // The restored group and the new one; a new group that took over the old id would not give
    // two.
    ASSERT_EQ(restored.groupIds().size(), 2);
    const QString second = restored.groupIds().last();
    EXPECT_NE(second, gid);
    EXPECT_NE(json_util::text(*restored.group(second), "groupNumber"),
              json_util::text(*restored.group(gid), "groupNumber"));

    // What the second service made is in the file too; an unreadable file is refused and keeps the groups.
    DevService third;
    // No explicit flush comes before this read, so the second service must have written the new
    // group on its own. The third service is never started, since loading needs no open port.
    ASSERT_TRUE(GroupEndpoints::of(third).useDataFile(file));
    EXPECT_EQ(GroupEndpoints::of(third).groupIds().size(), 2);
    const QString broken = folder.filePath(QStringLiteral("broken.json"));
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The JSON stops in the middle of a list, so it cannot be parsed.
    out.write("{\"groups\": [");
    out.close();
    EXPECT_FALSE(GroupEndpoints::of(third).useDataFile(broken, &error));
    EXPECT_FALSE(error.isEmpty());
    // The two groups loaded before must survive the failed load, so the old state may not be
    // dropped before the new file has been read.
    EXPECT_EQ(GroupEndpoints::of(third).groupIds().size(), 2);
}

TEST_F(GroupEndpointsTest, GroupInfoIsRefusedWith50015ToOutsidersRefusedUsersAndAfterDissolving)
{
    const QString gid = createAbc();
    // The endpoint names its fields my_user_id and gid, unlike queryGroupPersonList, which takes
    // userId and g_id.
    auto info = [&](const char *uid) {
        return post(QStringLiteral("queryGroupInfo"), Json{{"my_user_id", uid}, {"gid", gid}});
    };
    const Answer member = info("uB");
    ASSERT_EQ(status(member), 10000);
    EXPECT_EQ(json_util::text(*data(member), "g_id"), gid);
    EXPECT_EQ(json_util::text(*data(member), "nickname_ingroup"), QStringLiteral("B"));

    const Answer outsider = info("uD");
    EXPECT_EQ(status(outsider), 50015);
    EXPECT_FALSE(message(outsider).isEmpty());
    // An unknown group gives a member of another group the same status as an outsider gets, so the
    // answer does not tell the two cases apart.
    EXPECT_EQ(status(post(QStringLiteral("queryGroupInfo"), Json{{"my_user_id", "uB"}, {"gid", "nope"}})),
              50015);

    // The refusal is set for one user with its own text, which must reach that user as it is; C,
    // checked next, is unaffected.
    groups().setRefused(gid, QStringLiteral("uB"), QStringLiteral("该群已被封禁"));
    const Answer refused = info("uB");
    EXPECT_EQ(status(refused), 50015);
    EXPECT_EQ(message(refused), QStringLiteral("该群已被封禁"));
    EXPECT_EQ(status(info("uC")), 10000);
    // Refused info does not take the group out of the user's list.
    EXPECT_EQ(groupListOf(QStringLiteral("uB")).size(), 1u);
    // Passing no text lifts the refusal again.
    groups().setRefused(gid, QStringLiteral("uB"), std::nullopt);
    EXPECT_EQ(status(info("uB")), 10000);

    // Unlike a refusal, a removal takes away both the info and the list entry.
    ASSERT_TRUE(groups().removeMember(gid, QStringLiteral("uC")));
    EXPECT_EQ(status(info("uC")), 50015);
    EXPECT_TRUE(groupListOf(QStringLiteral("uC")).empty());

    // Dissolving shuts out even the owner, who was still a member.
    groups().dissolveGroup(gid);
    const Answer dissolved = info("uA");
    EXPECT_EQ(status(dissolved), 50015);
    EXPECT_FALSE(message(dissolved).isEmpty());
    EXPECT_TRUE(groupListOf(QStringLiteral("uA")).empty());
}

TEST_F(GroupEndpointsTest, MemberListKeepsJoinOrderAndMarksTheOwner)
{
    const QString gid = createAbc();
    // The fourth argument makes E an admin, and the last one sets fields of the member's record
    // beyond the name.
    groups().addMember(gid, QStringLiteral("uE"), QStringLiteral("E"), true,
                       Json{{"prohibitMsg", "1"}, {"msgTimeEnd", 1700000099000}});
    ASSERT_TRUE(groups().updateMember(gid, QStringLiteral("uB"), Json{{"nickname", "Bee"}}));
    // Re-adding a member keeps its place.
    groups().addMember(gid, QStringLiteral("uC"), QStringLiteral("Cee"));
    // Updating someone who is not a member reports false and must not add them: X is absent from
    // the expected list below.
    EXPECT_FALSE(groups().updateMember(gid, QStringLiteral("uX"), Json{{"nickname", "X"}}));

    const auto list =
        data(post(QStringLiteral("queryGroupPersonList"), Json{{"userId", "uA"}, {"g_id", gid}}));
    ASSERT_TRUE(list && list->is_array());
    // Builds a member record key by key in the order the service sends it, since the comparison is
    // made on text. Inserting the keys in another order would break the test.
    auto member = [&](const char *uid, const char *nickname, const char *admin, const char *prohibit,
                      std::int64_t end) {
        Json m = Json::object();
        m["user_uid"] = uid;
        m["g_id"] = gid;
        m["nickname"] = nickname;
        m["userAvatarFileName"] = "";
        m["isAdmin"] = admin;
        m["prohibitMsg"] = prohibit;
        m["msgTimeEnd"] = end;
        return m;
    };
    // Join order is A, B, C, E: the update of B and the second adding of C changed names but no
    // positions. Members without special settings show prohibitMsg "2" and msgTimeEnd 0, while E
    // keeps the values it was added with.
    const Json expected =
        Json::array({member("uA", "A", "1", "2", 0), member("uB", "Bee", "0", "2", 0),
                     member("uC", "Cee", "0", "2", 0), member("uE", "E", "1", "1", 1700000099000)});
    // Compared as text: the key order is part of the form.
    EXPECT_EQ(json_util::dump(*list), json_util::dump(expected));

    // The owner is marked as admin even when its own record says otherwise.
    ASSERT_TRUE(groups().updateMember(gid, QStringLiteral("uA"), Json{{"isAdmin", "0"}}));
    EXPECT_EQ(json_util::text(groups().members(gid).first(), "isAdmin"), QStringLiteral("1"));
    // An unknown group gives 10001 here, whereas queryGroupInfo answers 50015 for one.
    EXPECT_EQ(status(post(QStringLiteral("queryGroupPersonList"), Json{{"userId", "uA"}, {"g_id", "none"}})),
              10001);
}

TEST_F(GroupEndpointsTest, HandMadeMemberListsThroughTheContactSideAreAnsweredAsGiven)
{
    // Deliberately irregular: the same id twice, isAdmin as a number in one entry and missing in
    // the other. The list must come back without merging, filling in or converting anything.
    const QList<Json> odd = {Json{{"user_uid", "m1"}, {"nickname", "Amy"}, {"isAdmin", 1}},
                             Json{{"user_uid", "m1"}, {"nickname", "Amy"}}};
    // Set through the contact side and read through the group side, so both have to look at the
    // same lists.
    ContactEndpoints::of(service).setGroupMembers(QStringLiteral("g9"), odd);
    EXPECT_EQ(groups().members(QStringLiteral("g9")), odd);
    const auto list =
        data(post(QStringLiteral("queryGroupPersonList"), Json{{"userId", "u1"}, {"g_id", "g9"}}));
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, Json(Json::array({odd[0], odd[1]})));
}

TEST_F(GroupEndpointsTest, MalformedCreationsMakeNoGroupAndSendNothing)
{
    auto a = login(QStringLiteral("uA"));
    struct Case {
        const char *name;
        Json params;
    };
    const Json one = Json::array({Json{{"nickname", "A"}, {"user_uid", "uA"}}});
    // Each case spoils one thing and keeps the rest valid: the owner's id, the syntax of the
    // members text, its type, and the id of one member.
    const std::vector<Case> cases = {
        {"no owner", Json{{"owner_nickname", "A"}, {"members", json_util::dump(one)}}},
        {"members not JSON", Json{{"owner_uid", "uA"}, {"owner_nickname", "A"}, {"members", "[{"}}},
        {"members not a list", Json{{"owner_uid", "uA"}, {"owner_nickname", "A"}, {"members", "{}"}}},
        {"member without id",
         Json{{"owner_uid", "uA"}, {"owner_nickname", "A"}, {"members", R"([{"nickname":"B"}])"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(status(post(QStringLiteral("createGroup"), c.params)), 10001);
    }
    // Frames would arrive after the HTTP answers, so the check that none were sent has to wait
    // first.
    test_wait::drain();
    EXPECT_TRUE(groups().groupIds().isEmpty());
    EXPECT_TRUE(a->dataFrames(45).isEmpty());

    // The owner alone: a group of one, and the join event without members.
    ASSERT_EQ(status(post(QStringLiteral("createGroup"),
                          Json{{"owner_uid", "uA"}, {"owner_nickname", "A"}, {"members", "[]"}})),
              10000);
    // The rejected creations sent nothing, so the one frame seen here belongs to this creation.
    ASSERT_TRUE(test_wait::until([&] { return a->dataFrames(45).size() == 1; }));
    const auto body = json_util::parse(a->dataFrames(45).first().dataContent.value_or(QString()));
    const auto payload = json_util::parse(json_util::text(*body, "m"));
    ASSERT_TRUE(payload);
    // With nobody invited the key is left out altogether, not sent as an empty list.
    EXPECT_FALSE(payload->contains("members"));
    // The owner becomes a member even though the members list was empty.
    EXPECT_EQ(groups().members(groups().groupIds().first()).size(), 1);
}

TEST_F(GroupEndpointsTest, GroupEventsReachOnlyTheCurrentMembers)
{
    auto a = login(QStringLiteral("uA"));
    auto b = login(QStringLiteral("uB"));
    auto c = login(QStringLiteral("uC"));
    const QString gid = createAbc();
    // C's join frame has to be in before C is removed; otherwise it could arrive later and blur
    // the count of one checked below.
    ASSERT_TRUE(test_wait::until([&] { return c->dataFrames(45).size() == 1; }));
    ASSERT_TRUE(groups().removeMember(gid, QStringLiteral("uC")));

    const Json payload = Json{{"userId", "uA"}, {"nickname", "A"}, {"groupId", gid}, {"cGroup", 0}};
    // The result counts who was reached: A and B with one connection each, without the removed C.
    EXPECT_EQ(groups().sendGroupEvent(gid, QStringLiteral("uA"), 99, payload), 2);
    // Two frames each: the join event from the creation and this one.
    ASSERT_TRUE(
        test_wait::until([&] { return a->dataFrames(45).size() == 2 && b->dataFrames(45).size() == 2; }));
    test_wait::drain();
    // C still has its join frame and nothing more.
    EXPECT_EQ(c->dataFrames(45).size(), 1);
    const auto body = json_util::parse(b->dataFrames(45).last().dataContent.value_or(QString()));
    ASSERT_TRUE(body);
    EXPECT_EQ(json_util::integer(*body, "ty"), 99);
    EXPECT_EQ(json_util::text(*body, "nickName"), QStringLiteral("A"));
    // The payload must come through unchanged, so it is parsed and compared as a whole.
    EXPECT_EQ(json_util::parse(json_util::text(*body, "m")), std::optional<Json>(payload));
    // An unknown group reaches nobody and gives 0 instead of failing.
    EXPECT_EQ(groups().sendGroupEvent(QStringLiteral("none"), QStringLiteral("uA"), 99, payload), 0);
}

TEST_F(GroupEndpointsTest, AvatarUploadsAreServedStampedAndAnnounced)
{
    auto a = login(QStringLiteral("uA"));
    auto b = login(QStringLiteral("uB"));
    const QString gid = createAbc();
    // A new group has no avatar, so its address gives a 404 until an upload succeeds.
    EXPECT_EQ(get(QStringLiteral("group_avatar/") + gid).httpStatus, 404);

    // Sends a form with the fields uid and groupId and a file part; the three arguments are what
    // the refusals below vary.
    auto upload = [&](const char *uid, const QString &group, const QByteArray &bytes) {
        auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        auto field = [&](const char *name, const QString &value) {
            QHttpPart part;
            part.setHeader(QNetworkRequest::ContentDispositionHeader,
                           QStringLiteral("form-data; name=\"%1\"").arg(QLatin1String(name)));
            part.setBody(value.toUtf8());
            multi->append(part);
        };
        field("uid", QString::fromLatin1(uid));
        field("groupId", group);
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentDispositionHeader,
                       "form-data; name=\"file\"; filename=\"g.png\"");
        file.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
        file.setBody(bytes);
        multi->append(file);
        QNetworkRequest request{QUrl(url(kGroupApi + QStringLiteral("groupAvatarUploader")))};
        QNetworkReply *reply = network.post(request, multi);
        // The form must stay alive while the request is being sent. As a child of the reply it is
        // deleted together with it, which finish takes care of.
        multi->setParent(reply);
        return finish(reply);
    };

    EXPECT_EQ(status(upload("uD", gid, "png bytes")), 10001); // not a member
    EXPECT_EQ(status(upload("uA", QStringLiteral("none"), "png bytes")), 10001);
    EXPECT_EQ(get(QStringLiteral("group_avatar/") + gid).httpStatus, 404);

    EXPECT_EQ(status(upload("uB", gid, "png bytes")), 10001); // a plain member may not change it
    EXPECT_EQ(get(QStringLiteral("group_avatar/") + gid).httpStatus, 404);

    // Moves the clock away from the creation time, so the stamp checked below can only come from
    // the upload.
    clockMs = 1700000555000;
    ASSERT_EQ(status(upload("uA", gid, "png bytes")), 10000);
    // The query asks for a resize, but the stored bytes come back as uploaded.
    const Answer served =
        get(QStringLiteral("group_avatar/") + gid + QStringLiteral("?x-oss-process=image/resize"));
    EXPECT_EQ(served.httpStatus, 200);
    EXPECT_EQ(served.body, QByteArray("png bytes"));
    const QString stamp = QString::number(clockMs);
    EXPECT_EQ(json_util::text(groupListOf(QStringLiteral("uA")).at(gid), "avatarUpdateTime"), stamp);

    // Both members are told, including A, who made the change. The refused uploads sent no such
    // notice to A or B, as either count would then pass one.
    ASSERT_TRUE(
        test_wait::until([&] { return a->dataFrames(64).size() == 1 && b->dataFrames(64).size() == 1; }));
    const Protocol notice = a->dataFrames(64).first();
    EXPECT_EQ(notice.from, QStringLiteral("0"));
    // This notice's content is the bare JSON object, not a chat body with the payload inside m, so
    // it is compared directly.
    EXPECT_EQ(
        json_util::parse(notice.dataContent.value_or(QString())),
        std::optional<Json>(Json{{"avatarUpdateTime", stamp.toStdString()}, {"gId", gid.toStdString()}}));
}

TEST_F(GroupEndpointsTest, OtherGroupRequestsAreRecordedAndSucceedUnlessScripted)
{
    const QString gid = createAbc();
    // A rename names its caller: one that names nobody is refused (and recorded).
    EXPECT_EQ(status(post(QStringLiteral("updateGroupName"), Json{{"gid", gid}})), 10001);
    // Recording does not depend on the outcome, so a test can examine requests that were refused.
    EXPECT_EQ(service.requestsFor(kGroupApi + QStringLiteral("updateGroupName")).size(), 1);
    // An invitation is a real route now: one without its group and members is refused (and recorded).
    EXPECT_EQ(status(post(QStringLiteral("inviteToJoinTheGroup"), Json{{"gid", gid}})), 10001);
    EXPECT_EQ(service.requestsFor(kGroupApi + QStringLiteral("inviteToJoinTheGroup")).size(), 1);
    // The join-request list is a GET with a plain reply (the owner asks).
    const Answer requests =
        get(kGroupApi + QStringLiteral("inviteToGroupReqList?groupId=") + gid + QStringLiteral("&uid=uA"));
    ASSERT_TRUE(requests.json);
    // The list comes as a plain array, so it is read straight from the JSON; the data helper
    // expects enciphered text.
    EXPECT_EQ((*requests.json)["data"], Json::array());

    // A queued reply is given in place of the built-in handling, so the message proves that the
    // refusal is the scripted one: the same request was refused with the same status above.
    service.queueReply(kGroupApi + QStringLiteral("updateGroupName"),
                       service.envelopeReply(10001, std::nullopt, QStringLiteral("群名称不合法")));
    const Answer scripted = post(QStringLiteral("updateGroupName"), Json{{"gid", gid}});
    EXPECT_EQ(status(scripted), 10001);
    EXPECT_EQ(message(scripted), QStringLiteral("群名称不合法"));

    // Mentions travel as plain JSON and are kept in arrival order.
    QNetworkRequest at{QUrl(url(QStringLiteral("io-im/api/cloudMessagesRecord/at")))};
    at.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const Json mention = Json{{"groupId", gid.toStdString()}, {"isAll", 0}, {"userIds", Json::array({"uB"})}};
    // Posted without the newData envelope, unlike the group requests made through the post helper.
    EXPECT_EQ(status(finish(network.post(at, json_util::dumpUtf8(mention)))), 10000);
    ASSERT_EQ(groups().mentionRecords().size(), 1);
    EXPECT_EQ(groups().mentionRecords().first(), mention);
    // Nothing changed in the store.
    EXPECT_EQ(json_util::text(*groups().group(gid), "g_name"), QStringLiteral("A、B、C"));
    EXPECT_FALSE(groups().isDissolved(gid));
}

} // namespace group_endpoints_test
