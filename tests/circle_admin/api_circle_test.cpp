// The circle administration client's rows against the stand-in service: path, method, the plain params in
// order, toast and overlay, and the refusal handed back unchanged.
#include <gtest/gtest.h>

#include <functional>

#include "app/views/uzone/api_circle.h"
#include "tests/support/api_row_check.h"
#include "tests/support/http_test_support.h"

namespace api_circle_test {

namespace {

// One call and the request it must produce. The first word of `name` is the operation; further
// words mark a variant of the same operation.
struct Row {
    const char *name;
    // Stored as a function so that building the table sends nothing; the request starts when the
    // check invokes it.
    std::function<QCoro::Task<BaseResponse>()> call;
    const char *path; // under io-note/api/
    QByteArray method;
    // The expected parameters as JSON text, with members in the order they are to be sent.
    QString sent;
};

ApiCircle &api()
{
    return ApiCircle::instance();
}

// Some rows pin down less obvious rules. An empty keyword and the literal text "null" are both
// left out of the request, while the spaces around " 介绍 " are kept. The four text updates share
// circle/edit and differ only in the key they send, naming the circle `id` and not `circleId`.
// Post lists have a fixed page size of 20, whereas the user list takes its size from the caller. A
// fourth argument turns createCircle from circle/add into circle/edit, with that id in front.
std::vector<Row> rows()
{
    return {
        {"getCirclePostList",
         [] { return api().getCirclePostList(5, 1, ApiCircle::kCurrentPosts, QString()); },
         "post/getCirclePostManPageList", "GET",
         QStringLiteral(R"({"circleId":5,"pageNo":1,"pageSize":20,"searchType":1})")},
        {"getCirclePostList with keyword",
         [] { return api().getCirclePostList(5, 3, 0, QStringLiteral("夜拍")); },
         "post/getCirclePostManPageList", "GET",
         QStringLiteral(R"({"circleId":5,"pageNo":3,"pageSize":20,"searchType":0,"keyword":"夜拍"})")},
        {"getCirclePostList null text",
         [] { return api().getCirclePostList(5, 2, 1, QStringLiteral("null")); },
         "post/getCirclePostManPageList", "GET",
         QStringLiteral(R"({"circleId":5,"pageNo":2,"pageSize":20,"searchType":1})")},
        {"removeCirclePost", [] { return api().removeCirclePost(5, 71); }, "post/setRemove", "GET",
         QStringLiteral(R"({"circleId":5,"postId":71})")},
        {"setCirclePostTop", [] { return api().setCirclePostTop(5, 71); }, "post/setTop", "GET",
         QStringLiteral(R"({"circleId":5,"postId":71})")},
        {"getCircleGroup", [] { return api().getCircleGroup(5); }, "circle/groupList", "GET",
         QStringLiteral(R"({"circleId":5})")},
        {"unbindCircleGroup", [] { return api().unbindCircleGroup(5, QStringLiteral("g1")); },
         "circle/deleteGroup", "POST", QStringLiteral(R"({"circleId":5,"groupId":"g1"})")},
        {"bindCircleGroup",
         [] {
             // Group ids travel as a JSON array, unlike the leaders' user ids further down.
             return api().bindCircleGroup(5, {QStringLiteral("g1"), QStringLiteral("g2")});
         },
         "circle/bindGroup", "POST", QStringLiteral(R"({"circleId":5,"groupIds":["g1","g2"]})")},
        {"updateCircleIntroduce", [] { return api().updateCircleIntroduce(5, QStringLiteral(" 介绍 ")); },
         "circle/edit", "POST", QStringLiteral(R"({"id":5,"introduce":" 介绍 "})")},
        {"updateCircleprofile", [] { return api().updateCircleprofile(5, QStringLiteral("简介")); },
         "circle/edit", "POST", QStringLiteral(R"({"id":5,"profile":"简介"})")},
        {"updateCircledescription", [] { return api().updateCircledescription(5, QStringLiteral("描述")); },
         "circle/edit", "POST", QStringLiteral(R"({"id":5,"description":"描述"})")},
        {"updateCircleNotice", [] { return api().updateCircleNotice(5, QStringLiteral("公告")); },
         "circle/edit", "POST", QStringLiteral(R"({"id":5,"notice":"公告"})")},
        {"getCircleUserList", [] { return api().getCircleUserList(5, 1, 20, QString()); },
         "circleUserBan/list", "GET", QStringLiteral(R"({"circleId":5,"pageNo":1,"pageSize":20})")},
        {"getCircleUserList with nickname",
         [] { return api().getCircleUserList(5, 1, 1000, QStringLiteral("Ab")); }, "circleUserBan/list",
         "GET", QStringLiteral(R"({"circleId":5,"pageNo":1,"pageSize":1000,"nickname":"Ab"})")},
        {"banCircleUser", [] { return api().banCircleUser(5, 1003); }, "circleUserBan/set", "GET",
         QStringLiteral(R"({"circleId":5,"userId":1003})")},
        {"addOrRemoveCircleLeader",
         [] {
             // The ids 1001 and 1002 are joined into the single string "1001,1002"; an array here
             // would not match the expected row.
             return api().addOrRemoveCircleLeader(5, 1, {1001, 1002});
         },
         "circleMaster/setMinMa", "POST", QStringLiteral(R"({"circleId":5,"type":1,"userIds":"1001,1002"})")},
        {"getCircleLeaderList", [] { return api().getCircleLeaderList(5); }, "circleMaster/minMaList", "GET",
         QStringLiteral(R"({"circleId":5})")},
        {"updateCircleAvatar", [] { return api().updateCircleAvatar(5, QStringLiteral("http://x/a.jpg")); },
         "circle/modifyAvatar", "POST", QStringLiteral(R"({"circleId":5,"avatar":"http://x/a.jpg"})")},
        {"createCircle",
         [] { return api().createCircle(QStringLiteral("摄影"), QStringLiteral("http://x/c.jpg"), 3); },
         "circle/add", "POST", QStringLiteral(R"({"name":"摄影","img":"http://x/c.jpg","parentId":3})")},
        {"createCircle resubmitted",
         [] { return api().createCircle(QStringLiteral("摄影"), QStringLiteral("http://x/c.jpg"), 3, 9); },
         "circle/edit", "POST",
         QStringLiteral(R"({"id":9,"name":"摄影","img":"http://x/c.jpg","parentId":3})")},
        {"getCircleMasterInfo", [] { return api().getCircleMasterInfo(5); }, "circleMaster/info", "GET",
         QStringLiteral(R"({"circleId":5})")},
    };
}

// Adds nothing to its base; it gives these tests a suite name of their own.
class ApiCircleTest : public HttpTestBase {};

} // namespace

TEST_F(ApiCircleTest, EachOperationSendsItsPlainRowAndHandsTheRefusalBackUnchanged)
{
    // Raised before each use, so the first row is refused with 拒绝1, the next with 拒绝2. A message
    // left over from an earlier row can't pass for the current one.
    int n = 0;
    QSet<QString> operations;
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.name);
        // Keeps the text before the first space, so "getCirclePostList with keyword" and
        // "getCirclePostList null text" count as one operation.
        operations.insert(QString::fromLatin1(row.name).section(QLatin1Char(' '), 0, 0));
        api_row_check::check(dev(), row.call,
                             {QStringLiteral("io-note/api/") + QLatin1String(row.path), row.method,
                              api_row_check::Form::plain, row.sent, true, true},
                             QStringLiteral("拒绝%1").arg(++n));
    }
    // The table has 21 rows: getCirclePostList takes three, getCircleUserList and createCircle two
    // each. A new operation needs a row and a higher number here; a new variant needs only the
    // row.
    EXPECT_EQ(operations.size(), 17);
}

// A refusal without a message has nothing to show.
TEST_F(ApiCircleTest, ARefusalWithAnEmptyMessageShowsNoToast)
{
    const QString path = QStringLiteral("io-note/api/post/setTop");
    // Queued before the call, which would otherwise meet no prepared refusal on this path.
    dev().queueReply(path, DevService::plainReply(10010, nullptr, QString()));
    const BaseResponse reply = run(api().setCirclePostTop(5, 71));
    // The caller still learns of the refusal through the status; only the toast is left out.
    EXPECT_EQ(reply.status, 10010);
    EXPECT_FALSE(IMToast::currentToast());
}

} // namespace api_circle_test
