/*
 * Tests what the managers of a circle may do through the development service: moderate posts, edit
 * the circle, appoint sub-leaders and ban members. The fixture seeds users, circles and posts
 * directly into the service's endpoint objects, while the tests act through HTTP with call(),
 * which signs a request from a uid alone. A change made by one user is usually read back as
 * another, to show that it is shared state. The service's clock reads a field of the fixture, so a
 * test passes days by adding to it. Several actions are toggles, where sending the same request
 * again undoes the first.
 */
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include <gtest/gtest.h>

#include "devservice/account_endpoints.h"
#include "devservice/circle_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/notes_endpoints.h"
#include "tests/devservice/account_test_support.h"

namespace circle_admin_endpoints_test {

const QString kInfo = QStringLiteral("io-note/api/circleMaster/info");
const QString kManaged = QStringLiteral("io-note/api/post/getCirclePostManPageList");
const QString kSetTop = QStringLiteral("io-note/api/post/setTop");
const QString kSetRemove = QStringLiteral("io-note/api/post/setRemove");
const QString kEdit = QStringLiteral("io-note/api/circle/edit");
const QString kAvatar = QStringLiteral("io-note/api/circle/modifyAvatar");
const QString kMembers = QStringLiteral("io-note/api/circleUserBan/list");
const QString kBan = QStringLiteral("io-note/api/circleUserBan/set");
const QString kSetSubs = QStringLiteral("io-note/api/circleMaster/setMinMa");
const QString kSubs = QStringLiteral("io-note/api/circleMaster/minMaList");
const QString kDetail = QStringLiteral("io-note/api/circle/detail");
const QString kPublicPosts = QStringLiteral("io-note/api/post/getCirclePageList");
const QString kSubscribe = QStringLiteral("io-note/api/circle/subscribe");
const QString kDeletePost = QStringLiteral("io-note/api/post/remove");

// One day in milliseconds, 86,400,000. The LL suffix makes the product 64-bit, so that 20000 days
// still fit.
constexpr qint64 kDay = 24LL * 3600 * 1000;

// Circle 5: leader 1001, sub-leader 1002, plain member 1003; 1004 is signed in but not a member. Posts of
// the circle by the member: 71 (older) and 72 (newer); 73 belongs to another circle.
class CircleAdminEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(dev.start(), 0);
        // The lambda reads `now` at every call, so changing the field moves the service's time at
        // once. It is installed before the circles are seeded, so the leader's days in office
        // count from the test's time and not from the real one.
        CircleEndpoints::of(dev).setClock([this] { return now; });
        const char *const names[] = {"Leader", "Sub", "Member", "Outsider"};
        for (int i = 0; i < 4; ++i) {
            // Index 0 to 3 gives uids 1001 to 1004, and the same digit ends the phone number so
            // that no two users share one.
            const QString uid = QString::number(1001 + i);
            tokens[uid] =
                AccountEndpoints::of(dev).addUser(uid, QStringLiteral("1380000090%1").arg(i),
                                                  QStringLiteral("pw-123456"), QString::fromUtf8(names[i]));
        }
        CircleEndpoints::of(dev).setCircles(
            {Json{{"id", 5}, {"name", "摄影"}, {"circleMasterId", "1001"}, {"subLeaderIds", {"1002"}}},
             Json{{"id", 6}, {"name", "跑步"}, {"circleMasterId", "1004"}}});
        // Following is what makes 1003 a member. The call is a toggle, so a second one would take
        // the membership away again.
        CircleEndpoints::of(dev).toggleFollow(5, QStringLiteral("1003"));
        // All three posts belong to 1003. Whatever 1001 and 1002 may do to them therefore comes
        // from their role and not from having written them.
        NotesEndpoints::of(dev).setPosts(
            QStringLiteral("1003"),
            {Json{{"id", 71},
                  {"circleId", 5},
                  {"title", "晨跑"},
                  {"content", "a"},
                  {"createTime", "2026-01-01"}},
             Json{{"id", 72},
                  {"circleId", 5},
                  {"title", "夜拍"},
                  {"content", "b"},
                  {"createTime", "2026-01-02"}},
             Json{{"id", 73}, {"circleId", 6}, {"title", "x"}, {"createTime", "2026-01-03"}}});
    }

    Json call(const QString &path, const Json &body, const QString &uid)
    {
        QNetworkRequest request{QUrl(dev.baseUrl() + QLatin1Char('/') + path)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // An empty uid stands for a signed-out caller and sends neither header. The uid has to be
        // one of those registered in SetUp, as any other finds no token here and is sent with an
        // empty one.
        if (!uid.isEmpty()) {
            request.setRawHeader("uid", uid.toUtf8());
            request.setRawHeader("satoken", tokens.value(uid).toUtf8());
        }
        const account_test::Answer answer =
            account_test::finish(network.post(request, json_util::dumpUtf8(body)));
        EXPECT_TRUE(answer.finished);
        // A body that is not JSON becomes a null value, so that the comparisons in the tests fail
        // on it.
        return answer.json.value_or(Json());
    }

    // Returns the ids in the order of the reply, so that comparing the list checks the sorting as
    // well as the content. Posts come under "lists", whereas the member list uses "list".
    QList<std::int64_t> postIds(const QString &path, const Json &params, const QString &uid)
    {
        const Json reply = call(path, params, uid);
        EXPECT_EQ(reply["status"], 10000) << reply.dump();
        QList<std::int64_t> out;
        for (const Json &post : reply["data"]["lists"])
            out << post["id"].get<std::int64_t>();
        return out;
    }

    // Finds one entry in the leader's view of the first 20 members of circle 5. An absent member
    // gives null, and a field of that is null too, so comparing it with 0 fails instead of passing
    // by accident.
    Json member(const QString &uid)
    {
        const Json reply = call(kMembers, Json{{"circleId", 5}, {"pageNo", 1}, {"pageSize", 20}}, "1001");
        for (const Json &m : reply["data"]["list"]) {
            if (m["userId"] == uid.toLongLong())
                return m;
        }
        return Json();
    }

    DevService dev;
    QNetworkAccessManager network;
    QHash<QString, QString> tokens;
    qint64 now = 20000 * kDay;
};

TEST_F(CircleAdminEndpointsTest, OnlyTheCirclesManagersMayActAndSomeActionsAreTheLeadersAlone)
{
    struct Case {
        const char *name;
        QString path;
        Json body;
        // Tells whether 1002 is let through; the other three callers are refused in every row.
        bool subLeaderMay;
    };
    // The edit path appears twice because the right depends on the field sent: a sub-leader may
    // change the profile but not the notice. Likewise a ban depends on its target, as 1003 may be
    // banned by 1002 and the leader may not.
    const Case cases[] = {
        {"managed posts", kManaged, Json{{"circleId", 5}, {"pageNo", 1}, {"pageSize", 20}, {"searchType", 1}},
         true},
        {"pin", kSetTop, Json{{"circleId", 5}, {"postId", 71}}, true},
        {"remove from the circle", kSetRemove, Json{{"circleId", 5}, {"postId", 71}}, true},
        {"profile", kEdit, Json{{"id", 5}, {"profile", "p"}}, true},
        {"members", kMembers, Json{{"circleId", 5}, {"pageNo", 1}, {"pageSize", 20}}, true},
        {"ban", kBan, Json{{"circleId", 5}, {"userId", 1003}}, true},
        {"sub-leader list", kSubs, Json{{"circleId", 5}}, true},
        {"notice", kEdit, Json{{"id", 5}, {"notice", "n"}}, false},
        {"avatar", kAvatar, Json{{"circleId", 5}, {"avatar", "http://x/a.jpg"}}, false},
        {"appoint", kSetSubs, Json{{"circleId", 5}, {"type", 1}, {"userIds", "1003"}}, false},
        {"ban the leader", kBan, Json{{"circleId", 5}, {"userId", 1001}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The leader of another circle, a plain member and a signed-out caller are refused with a message.
        for (const QString &uid : {QStringLiteral("1003"), QStringLiteral("1004"), QString()}) {
            const Json reply = call(c.path, c.body, uid);
            EXPECT_EQ(reply["status"], CircleEndpoints::kRefusedStatus) << uid.toStdString();
            EXPECT_FALSE(json_util::text(reply, "msg").isEmpty()) << reply.dump();
        }
        // The allowed rows really take effect: after this loop post 71 is pinned and out of the
        // circle, and 1003 is banned. Rows that rely on untouched data would have to come before
        // them.
        const Json bySub = call(c.path, c.body, "1002");
        EXPECT_EQ(bySub["status"], c.subLeaderMay ? 10000 : CircleEndpoints::kRefusedStatus) << bySub.dump();
    }
    // The refusals changed nothing: no notice, the old avatar, 1003 still a plain member and 1001 not banned.
    const Json detail = call(kDetail, Json{{"circleId", 5}}, "1003");
    EXPECT_FALSE(detail["data"].contains("notice"));
    EXPECT_FALSE(detail["data"].contains("img"));
    // Shows that the refused "appoint" row had no effect. The ban flag of 1003 is not looked at,
    // because 1002 was allowed to set it.
    EXPECT_EQ(member("1003")["circlePlace"], 0);
    EXPECT_EQ(member("1001")["isBan"], 0);
}

TEST_F(CircleAdminEndpointsTest, RemovedPostsLeaveTheCirclesListAndComeBackWhenRestored)
{
    // In the managers' list, searchType 1 asks for the posts now in the circle and 0 for the
    // removed ones. The public list gives the same field another meaning, so the three bodies
    // cannot be swapped.
    const Json current{{"circleId", 5}, {"pageNo", 1}, {"pageSize", 20}, {"searchType", 1}};
    const Json removed{{"circleId", 5}, {"pageNo", 1}, {"pageSize", 20}, {"searchType", 0}};
    const Json publicList{{"circleId", 5}, {"pageNo", 1}, {"pageSize", 20}, {"searchType", 2}};
    EXPECT_EQ(postIds(kManaged, current, "1002"), (QList<std::int64_t>{72, 71}));
    EXPECT_TRUE(postIds(kManaged, removed, "1002").isEmpty());

    // The sub-leader removes the post and the leader restores it further down with an identical
    // body, so the toggle belongs to the post and not to whoever sent the request.
    ASSERT_EQ(call(kSetRemove, Json{{"circleId", 5}, {"postId", 72}}, "1002")["status"], 10000);
    EXPECT_EQ(postIds(kManaged, current, "1001"), (QList<std::int64_t>{71}));
    EXPECT_EQ(postIds(kManaged, removed, "1001"), (QList<std::int64_t>{72}));
    EXPECT_EQ(postIds(kPublicPosts, publicList, "1003"), (QList<std::int64_t>{71}))
        << "members no longer see it";

    ASSERT_EQ(call(kSetRemove, Json{{"circleId", 5}, {"postId", 72}}, "1001")["status"], 10000);
    EXPECT_EQ(postIds(kPublicPosts, publicList, "1003"), (QList<std::int64_t>{72, 71}));
    // 1001 manages circle 5, but post 73 is in circle 6. Naming one's own circle in the body does
    // not give a right over a post from elsewhere.
    EXPECT_EQ(call(kSetRemove, Json{{"circleId", 5}, {"postId", 73}}, "1001")["status"],
              CircleEndpoints::kRefusedStatus)
        << "a post of another circle";
}

TEST_F(CircleAdminEndpointsTest, PinsToggleAndLeadTheListAndTheKeywordSearchesTitleAndContent)
{
    const Json current{{"circleId", 5}, {"pageNo", 1}, {"pageSize", 20}, {"searchType", 1}};
    // Post 71 is the older one and would come second, so its place at index 0 can only be due to
    // the pin.
    ASSERT_EQ(call(kSetTop, Json{{"circleId", 5}, {"postId", 71}}, "1001")["status"], 10000);
    const Json pinned = call(kManaged, current, "1001");
    EXPECT_EQ(pinned["data"]["lists"][0]["id"], 71);
    EXPECT_EQ(pinned["data"]["lists"][0]["isTop"], 1);
    EXPECT_EQ(postIds(kPublicPosts, Json{{"circleId", 5}, {"searchType", 0}}, "1003"),
              (QList<std::int64_t>{71, 72}));
    ASSERT_EQ(call(kSetTop, Json{{"circleId", 5}, {"postId", 71}}, "1001")["status"], 10000);
    // After the second toggle 71 is back at index 1, behind the newer 72, and its flag is 0.
    EXPECT_EQ(call(kManaged, current, "1001")["data"]["lists"][1]["isTop"], 0);

    Json search = current;
    search["keyword"] = "夜";
    // The keyword is in the title of 72 alone. The "a" below is the whole content of 71 and occurs
    // in neither title.
    EXPECT_EQ(postIds(kManaged, search, "1001"), (QList<std::int64_t>{72}));
    search["keyword"] = "a";
    EXPECT_EQ(postIds(kManaged, search, "1001"), (QList<std::int64_t>{71})) << "the content matches too";
}

TEST_F(CircleAdminEndpointsTest, ManagersDeleteTheirCirclesPostsForGoodOthersCannot)
{
    // Neither caller wrote the posts, and each manages the wrong circle: 1002 helps to lead circle
    // 5 while 73 is in 6, and 1004 leads 6 while 71 is in 5.
    EXPECT_EQ(call(kDeletePost, Json{{"id", 73}}, "1002")["status"], NotesEndpoints::kRefusedStatus)
        << "a post of another circle";
    EXPECT_EQ(call(kDeletePost, Json{{"id", 71}}, "1004")["status"], NotesEndpoints::kRefusedStatus);
    EXPECT_TRUE(NotesEndpoints::of(dev).hasPost(71));
    EXPECT_EQ(call(kDeletePost, Json{{"id", 71}}, "1002")["status"], 10000);
    // Asks the store itself, because a post that was merely removed from the circle would also be
    // absent from the lists but would still exist.
    EXPECT_FALSE(NotesEndpoints::of(dev).hasPost(71));
}

TEST_F(CircleAdminEndpointsTest, TextsNoticeAndAvatarChangeTheStoredCircle)
{
    ASSERT_EQ(call(kEdit, Json{{"id", 5}, {"description", "描述"}}, "1002")["status"], 10000);
    ASSERT_EQ(call(kEdit, Json{{"id", 5}, {"notice", "公告"}}, "1001")["status"], 10000);
    ASSERT_EQ(call(kAvatar, Json{{"circleId", 5}, {"avatar", "http://x/new.jpg"}}, "1001")["status"], 10000);
    // Read as a plain member, so the new values are those that others get to see. The avatar is
    // sent as "avatar" but comes back as "img".
    const Json detail = call(kDetail, Json{{"circleId", 5}}, "1003")["data"];
    EXPECT_EQ(detail["description"], "描述");
    EXPECT_EQ(detail["notice"], "公告");
    EXPECT_EQ(detail["img"], "http://x/new.jpg");
    // An edit has to carry something to change, and an avatar may not be blanked with an empty
    // address; both are refused even for the leader.
    EXPECT_EQ(call(kEdit, Json{{"id", 5}}, "1001")["status"], CircleEndpoints::kRefusedStatus) << "no field";
    EXPECT_EQ(call(kAvatar, Json{{"circleId", 5}, {"avatar", ""}}, "1001")["status"],
              CircleEndpoints::kRefusedStatus);
}

TEST_F(CircleAdminEndpointsTest, TheRoleRecordCountsDaysSinceAppointment)
{
    // No appointment is made in this test before the leader is asked, so the 12 days run from the
    // seeding in SetUp.
    now += 12 * kDay;
    const Json leader = call(kInfo, Json{{"circleId", 5}}, "1001")["data"];
    EXPECT_EQ(leader["type"], 1);
    EXPECT_EQ(leader["manageTime"], 12);
    EXPECT_EQ(leader["userId"], 1001);
    EXPECT_EQ(leader["nickname"], "Leader");

    ASSERT_EQ(call(kSetSubs, Json{{"circleId", 5}, {"type", 1}, {"userIds", "1003"}}, "1001")["status"],
              10000);
    // 1003 was appointed on day 12 and is asked on day 14. The answer is 2, so the days count from
    // the appointment and not from the seeding.
    now += 2 * kDay;
    const Json sub = call(kInfo, Json{{"circleId", 5}}, "1003")["data"];
    EXPECT_EQ(sub["type"], 2);
    EXPECT_EQ(sub["manageTime"], 2);
    EXPECT_TRUE(call(kInfo, Json{{"circleId", 5}}, "1004")["data"].is_null()) << "no role, no record";
}

TEST_F(CircleAdminEndpointsTest, TheLeaderAppointsAndDismissesSubLeadersButNeverHimself)
{
    ASSERT_EQ(call(kSetSubs, Json{{"circleId", 5}, {"type", 1}, {"userIds", "1003"}}, "1001")["status"],
              10000);
    // The caller's place is the string "2" in the detail but the number 2 in the sub-leader list
    // below. The two forms do not compare equal in JSON.
    EXPECT_EQ(call(kDetail, Json{{"circleId", 5}}, "1003")["data"]["circlePlace"], "2");
    Json subs = call(kSubs, Json{{"circleId", 5}}, "1001")["data"];
    ASSERT_EQ(subs.size(), 2u) << "the sub-leaders, not the leader";
    EXPECT_EQ(subs[0]["userId"], 1002);
    EXPECT_EQ(subs[1]["userId"], 1003);
    EXPECT_EQ(subs[1]["circlePlace"], 2);

    // Type 1 appoints and type 2 dismisses, with the users as a comma-separated string. One user
    // who may not be changed, here the leader, is enough for the request to be refused.
    EXPECT_EQ(call(kSetSubs, Json{{"circleId", 5}, {"type", 2}, {"userIds", "1002,1001"}}, "1001")["status"],
              CircleEndpoints::kRefusedStatus)
        << "the leader is among them";
    EXPECT_EQ(call(kSetSubs, Json{{"circleId", 5}, {"type", 1}, {"userIds", "1004"}}, "1001")["status"],
              CircleEndpoints::kRefusedStatus)
        << "not a member";
    ASSERT_EQ(call(kSetSubs, Json{{"circleId", 5}, {"type", 2}, {"userIds", "1002,1003"}}, "1001")["status"],
              10000);
    subs = call(kSubs, Json{{"circleId", 5}}, "1001")["data"];
    // With nobody left, the list is an empty array and not null, which a client can loop over
    // unchanged.
    EXPECT_EQ(subs, Json::array());
    EXPECT_EQ(call(kManaged, Json{{"circleId", 5}, {"searchType", 1}}, "1002")["status"],
              CircleEndpoints::kRefusedStatus)
        << "a dismissed sub-leader manages no more";
}

TEST_F(CircleAdminEndpointsTest, MembersComeAsPagesWithRolesAndBansThatToggle)
{
    // Three members at two a page make two pages. The leader comes first and the sub-leader next,
    // which leaves 1003 alone on page two; both leaders count as members without having followed.
    const Json page = call(kMembers, Json{{"circleId", 5}, {"pageNo", 1}, {"pageSize", 2}}, "1002")["data"];
    EXPECT_EQ(page["total"], 3);
    EXPECT_EQ(page["pages"], 2);
    EXPECT_EQ(page["hasNextPage"], true);
    ASSERT_EQ(page["list"].size(), 2u);
    EXPECT_EQ(page["list"][0]["userId"], 1001);
    EXPECT_EQ(page["list"][0]["circlePlace"], 1);
    EXPECT_EQ(page["list"][1]["circlePlace"], 2);
    const Json second = call(kMembers, Json{{"circleId", 5}, {"pageNo", 2}, {"pageSize", 2}}, "1002")["data"];
    EXPECT_EQ(second["list"][0]["userId"], 1003);
    EXPECT_EQ(second["isLastPage"], true);
    // "Mem" is part of "Member" and of no other nickname here, so the search matches on a part of
    // the name and the total counts matches rather than all members.
    const Json searched =
        call(kMembers, Json{{"circleId", 5}, {"pageNo", 1}, {"pageSize", 20}, {"nickname", "Mem"}}, "1001");
    EXPECT_EQ(searched["data"]["total"], 1);

    ASSERT_EQ(call(kBan, Json{{"circleId", 5}, {"userId", 1003}}, "1002")["status"], 10000);
    EXPECT_EQ(member("1003")["isBan"], 1);
    EXPECT_TRUE(CircleEndpoints::of(dev).isBanned(5, QStringLiteral("1003")));
    // The same request from the other manager lifts the ban, so either may undo what the other
    // did.
    ASSERT_EQ(call(kBan, Json{{"circleId", 5}, {"userId", 1003}}, "1001")["status"], 10000);
    EXPECT_EQ(member("1003")["isBan"], 0);
    EXPECT_EQ(call(kBan, Json{{"circleId", 5}, {"userId", 1004}}, "1001")["status"],
              CircleEndpoints::kRefusedStatus)
        << "not a member";
}

} // namespace circle_admin_endpoints_test
