// Two users talking under one post, each in a client of their own: a comment with a mention and a picture,
// the author's reply under it, and the commenter's deletion, as both see it after opening the post again.
#include <QImage>

#include <gtest/gtest.h>

#include "devservice/notes_endpoints.h"
#include "tests/e2e/two_client_fixture.h"

namespace notes_two_client_test {

using two_client::q;
using two_client::TwoClientTest;

// The rows of the thread in an answer of "openPost" or "thread" whose field `key` is `value`.
std::vector<Json> rowsWith(const Json &thread, const char *key, const Json &value)
{
    std::vector<Json> out;
    for (const Json &row : thread.value("rows", Json::array()))
        if (row.value(key, Json()) == value)
            out.push_back(row);
    return out;
}

TEST_F(TwoClientTest, ACommentWithAMentionAndAPictureItsAuthorsReplyAndItsDeletionReachBothClients)
{
    NotesEndpoints &notes = NotesEndpoints::of(dev());
    notes.setPosts(QStringLiteral("ua"),
                   {Json{{"type", 1}, {"content", "周末去爬山"}, {"createTime", "2026-12-10 08:00:00"}}});
    const std::int64_t post = json_util::integer(notes.posts(QStringLiteral("ua")).last(), "id");

    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"), {}, Json{{"phone", "13800000101"}});
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bo"), {}, Json{{"phone", "13800000102"}});

    const QString picture = folder() + QStringLiteral("/hill.png");
    QImage hill(64, 48, QImage::Format_RGB32);
    hill.fill(QColor(0x4C, 0x8C, 0x4A));
    ASSERT_TRUE(hill.save(picture));

    // B comments with a mention of A and a picture.
    std::optional<Json> opened = b.command(Json{{"cmd", "openPost"}, {"post", post}});
    ASSERT_TRUE(opened && opened->value("open", false)) << (opened ? opened->dump() : "no answer");
    EXPECT_EQ(q(opened->value("count", Json())), QStringLiteral("暂无评论"));
    std::optional<Json> sent = b.command(Json{{"cmd", "commentOnPost"},
                                              {"text", "一起去 "},
                                              {"mentionUid", "ua"},
                                              {"mentionName", "Ann"},
                                              {"picture", picture.toStdString()}});
    ASSERT_TRUE(sent && sent->value("sent", false)) << (sent ? sent->dump() : "no answer");

    // A opens the post: B's comment with the mention shown by name and the picture from the bucket.
    opened = a.command(Json{{"cmd", "openPost"}, {"post", post}});
    ASSERT_TRUE(opened);
    std::vector<Json> bRows = rowsWith(*opened, "userId", "ub");
    ASSERT_EQ(bRows.size(), 1u) << opened->dump();
    EXPECT_EQ(q(bRows[0].value("content", Json())), QStringLiteral("一起去 @Ann "));
    EXPECT_EQ(q(bRows[0].value("badge", Json())), QString());
    EXPECT_TRUE(q(bRows[0].value("images", Json())).startsWith(dev().baseUrl())) << bRows[0].dump();
    const std::int64_t bComment = bRows[0].value("id", std::int64_t(0));
    const Json shown = two_client::answerWhen(
        a, Json{{"cmd", "thread"}},
        [&](const Json &t) {
            const auto rows = rowsWith(t, "id", bComment);
            return !rows.empty() && rows[0].value("picture", std::string()) == "shown";
        },
        "A sees B's picture");
    EXPECT_EQ(q(shown.value("count", Json())), QStringLiteral("共1条评论"));

    // A replies under it.
    sent = a.command(Json{{"cmd", "replyTo"}, {"comment", bComment}, {"text", "好呀"}});
    ASSERT_TRUE(sent && sent->value("sent", false)) << (sent ? sent->dump() : "no answer");

    // B opens the post again: A's reply under B's comment, with "作者"; B's own comment with "我".
    b.command(Json{{"cmd", "back"}});
    opened = b.command(Json{{"cmd", "openPost"}, {"post", post}});
    ASSERT_TRUE(opened);
    const std::vector<Json> replies = rowsWith(*opened, "kind", "reply");
    ASSERT_EQ(replies.size(), 1u) << opened->dump();
    EXPECT_EQ(replies[0].value("parent", std::int64_t(0)), bComment);
    EXPECT_EQ(q(replies[0].value("userId", Json())), QStringLiteral("ua"));
    EXPECT_EQ(q(replies[0].value("badge", Json())), QStringLiteral("作者"));
    EXPECT_EQ(q(replies[0].value("content", Json())), QStringLiteral("回复 Bo: 好呀"));
    bRows = rowsWith(*opened, "id", bComment);
    ASSERT_EQ(bRows.size(), 1u);
    EXPECT_EQ(q(bRows[0].value("badge", Json())), QStringLiteral("我"));

    // B deletes its comment: gone for both after opening the post again.
    const std::optional<Json> deleted = b.command(Json{{"cmd", "deleteComment"}, {"comment", bComment}});
    ASSERT_TRUE(deleted && deleted->value("gone", false)) << (deleted ? deleted->dump() : "no answer");
    for (E2eClient *c : {&b, &a}) {
        c->command(Json{{"cmd", "back"}});
        opened = c->command(Json{{"cmd", "openPost"}, {"post", post}});
        ASSERT_TRUE(opened);
        EXPECT_TRUE(rowsWith(*opened, "kind", "comment").empty()) << opened->dump();
        EXPECT_TRUE(rowsWith(*opened, "kind", "reply").empty()) << opened->dump();
        EXPECT_EQ(q(opened->value("count", Json())), QStringLiteral("暂无评论"));
    }
}

} // namespace notes_two_client_test
