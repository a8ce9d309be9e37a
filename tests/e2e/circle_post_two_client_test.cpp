// Two new users under a circle post, each in a client of their own: B comments, the author A replies to the
// comment's text and then deletes it, as both see it after opening the post again.
#include <gtest/gtest.h>

#include "devservice/notes_endpoints.h"
#include "tests/e2e/two_client_fixture.h"

namespace circle_post_two_client_test {

using two_client::q;
using two_client::TwoClientTest;

std::vector<Json> circleRowsWith(const Json &thread, const char *key, const Json &value)
{
    std::vector<Json> out;
    for (const Json &row : thread.value("rows", Json::array()))
        if (row.value(key, Json()) == value)
            out.push_back(row);
    return out;
}

TEST_F(TwoClientTest, ACommentOnACirclePostItsAuthorsReplyAndDeletionReachBothClients)
{
    NotesEndpoints &notes = NotesEndpoints::of(dev());
    notes.setPosts(QStringLiteral("ua"), {Json{{"type", 0},
                                               {"content", "圈子里的一条"},
                                               {"circleId", "12"},
                                               {"circleName", "摄影"},
                                               {"createTime", "2026-12-10 08:00:00"}}});
    const std::int64_t post = json_util::integer(notes.posts(QStringLiteral("ua")).last(), "id");
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"), {}, Json{{"phone", "13800000301"}});
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bo"), {}, Json{{"phone", "13800000302"}});

    std::optional<Json> opened = b.command(Json{{"cmd", "openCirclePost"}, {"post", post}});
    ASSERT_TRUE(opened && opened->value("open", false)) << (opened ? opened->dump() : "no answer");
    std::optional<Json> sent = b.command(Json{{"cmd", "commentOnPost"}, {"text", "拍得真好"}});
    ASSERT_TRUE(sent && sent->value("sent", false)) << (sent ? sent->dump() : "no answer");

    // A, the post's author, sees B's comment under B's name and replies to its text.
    opened = a.command(Json{{"cmd", "openCirclePost"}, {"post", post}});
    ASSERT_TRUE(opened);
    const std::vector<Json> bRows = circleRowsWith(*opened, "userId", "ub");
    ASSERT_EQ(bRows.size(), 1u) << opened->dump();
    EXPECT_EQ(q(bRows[0].value("name", Json())), QStringLiteral("Bo"));
    EXPECT_EQ(q(bRows[0].value("content", Json())), QStringLiteral("拍得真好"));
    const std::int64_t bComment = bRows[0].value("id", std::int64_t(0));
    sent = a.command(Json{{"cmd", "replyTo"}, {"comment", bComment}, {"text", "谢谢"}});
    ASSERT_TRUE(sent && sent->value("sent", false)) << (sent ? sent->dump() : "no answer");

    // B opens the post again: A's reply names B.
    b.command(Json{{"cmd", "back"}});
    opened = b.command(Json{{"cmd", "openCirclePost"}, {"post", post}});
    ASSERT_TRUE(opened);
    const std::vector<Json> replies = circleRowsWith(*opened, "kind", "reply");
    ASSERT_EQ(replies.size(), 1u) << opened->dump();
    const QString reply = q(replies[0].value("content", Json()));
    EXPECT_TRUE(reply.startsWith(QStringLiteral("回复")) && reply.contains(QStringLiteral("Bo")) &&
                reply.endsWith(QStringLiteral("谢谢")))
        << reply.toStdString();
    EXPECT_EQ(q(replies[0].value("badge", Json())), QStringLiteral("作者"));

    // A deletes B's comment; both read the post without it.
    const std::optional<Json> deleted = a.command(Json{{"cmd", "deleteComment"}, {"comment", bComment}});
    ASSERT_TRUE(deleted && deleted->value("gone", false)) << (deleted ? deleted->dump() : "no answer");
    for (E2eClient *c : {&a, &b}) {
        c->command(Json{{"cmd", "back"}});
        opened = c->command(Json{{"cmd", "openCirclePost"}, {"post", post}});
        ASSERT_TRUE(opened);
        EXPECT_TRUE(circleRowsWith(*opened, "userId", "ub").empty()) << opened->dump();
        EXPECT_TRUE(circleRowsWith(*opened, "kind", "reply").empty()) << opened->dump();
    }
}

} // namespace circle_post_two_client_test
