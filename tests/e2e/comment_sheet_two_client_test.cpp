// The comment sheet of a video post between two clients: a reader comments and replies from the sheet, the
// post's author sees both in theirs, deletes the reader's comment, and the reader's sheet follows.
#include <gtest/gtest.h>

#include <optional>

#include "devservice/notes_endpoints.h"
#include "tests/e2e/two_client_fixture.h"

namespace comment_sheet_two_client_test {

using two_client::q;
using two_client::TwoClientTest;

namespace {

// The sheet's row of the comment or reply by `userId` whose shown text ends with `text`; none for none.
std::optional<Json> sheetRow(const Json &sheet, const QString &userId, const QString &text)
{
    const Json rows = sheet.value("rows", Json::array());
    for (const Json &row : rows)
        if (q(row.value("userId", Json())) == userId && q(row.value("content", Json())).endsWith(text))
            return row;
    return std::nullopt;
}

} // namespace

TEST_F(TwoClientTest, AReadersCommentAndReplyReachTheAuthorsSheetAndTheAuthorsDeletionTheReaders)
{
    E2eClient &a = client(QStringLiteral("ca"), QStringLiteral("Ann"), {}, Json{{"phone", "13800000131"}});
    E2eClient &b = client(QStringLiteral("cb"), QStringLiteral("Bo"), {}, Json{{"phone", "13800000132"}});
    NotesEndpoints &notes = NotesEndpoints::of(dev());
    notes.setPosts(QStringLiteral("cb"),
                   {Json{{"type", 2},
                         {"title", "山顶日出"},
                         {"content", "五点起床爬上去的"},
                         {"userNickName", "Bo"},
                         {"fileUrls", Json::array({dev().baseUrl().toStdString() + "/posts/sunrise.jpg",
                                                   dev().baseUrl().toStdString() + "/posts/sunrise.mp4"})}}});
    const std::int64_t post = json_util::integer(notes.posts(QStringLiteral("cb")).first(), "id");
    notes.setComments(post, {Json{{"id", 9001},
                                  {"userId", "cb"},
                                  {"nickName", "Bo"},
                                  {"content", "欢迎来看"},
                                  {"parentId", 0},
                                  {"createTime", "2024-05-15 09:00:00"}}});

    ASSERT_TRUE(a.command(Json{{"cmd", "openVideoFeed"}, {"post", post}})) << "A's feed did not open";
    std::optional<Json> sheet = a.command(Json{{"cmd", "openCommentSheet"}});
    ASSERT_TRUE(sheet) << "A's sheet did not open";
    ASSERT_TRUE(sheetRow(*sheet, QStringLiteral("cb"), QStringLiteral("欢迎来看"))) << sheet->dump();
    EXPECT_EQ(q(sheetRow(*sheet, QStringLiteral("cb"), QStringLiteral("欢迎来看"))->value("badge", Json())),
              QStringLiteral("作者"));
    EXPECT_EQ(a.command(Json{{"cmd", "commentSheetWrite"}, {"text", "拍得真好"}}).value_or(Json())["sent"],
              true);
    EXPECT_EQ(a.command(Json{{"cmd", "commentSheetWrite"}, {"text", "同感"}, {"reply", 9001}})
                  .value_or(Json())["sent"],
              true);

    // B, the author, sees A's comment without a mark and A's reply with its marker.
    ASSERT_TRUE(b.command(Json{{"cmd", "openVideoFeed"}, {"post", post}})) << "B's feed did not open";
    sheet = b.command(Json{{"cmd", "openCommentSheet"}});
    ASSERT_TRUE(sheet) << "B's sheet did not open";
    const std::optional<Json> comment = sheetRow(*sheet, QStringLiteral("ca"), QStringLiteral("拍得真好"));
    ASSERT_TRUE(comment) << sheet->dump();
    EXPECT_EQ(q(comment->value("kind", Json())), QStringLiteral("comment"));
    EXPECT_EQ(q(comment->value("badge", Json())), QString());
    const std::int64_t commentId = comment->value("id", Json(0)).get<std::int64_t>();
    const std::optional<Json> reply = sheetRow(*sheet, QStringLiteral("ca"), QStringLiteral("同感"));
    ASSERT_TRUE(reply) << sheet->dump();
    EXPECT_EQ(q(reply->value("kind", Json())), QStringLiteral("reply"));
    EXPECT_EQ(reply->value("parent", Json(0)).get<std::int64_t>(), 9001);
    EXPECT_EQ(q(reply->value("content", Json())), QStringLiteral("回复 Bo: 同感"));
    const QString bTitle = q(sheet->value("title", Json()));

    // B deletes A's comment: gone from B's sheet, one less in B's title.
    EXPECT_EQ(b.command(Json{{"cmd", "commentSheetDelete"}, {"comment", commentId}}).value_or(Json())["gone"],
              true);
    sheet = b.command(Json{{"cmd", "commentSheet"}});
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheetRow(*sheet, QStringLiteral("ca"), QStringLiteral("拍得真好")).has_value());
    const QString bAfter = q(sheet->value("title", Json()));
    EXPECT_NE(bAfter, bTitle);

    // A's refreshed sheet has it no more, and A's feed opened again counts as B's.
    sheet = a.command(Json{{"cmd", "commentSheetRefresh"}});
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheetRow(*sheet, QStringLiteral("ca"), QStringLiteral("拍得真好")).has_value());
    EXPECT_TRUE(sheetRow(*sheet, QStringLiteral("ca"), QStringLiteral("同感")).has_value());
    // The refreshed page carries the item's total: A's title counts one less without reopening.
    EXPECT_EQ(q(sheet->value("title", Json())), bAfter);
    ASSERT_TRUE(a.command(Json{{"cmd", "closeCommentSheet"}}));
    ASSERT_TRUE(a.command(Json{{"cmd", "back"}}));
    ASSERT_TRUE(a.command(Json{{"cmd", "openVideoFeed"}, {"post", post}}));
    sheet = a.command(Json{{"cmd", "openCommentSheet"}});
    ASSERT_TRUE(sheet);
    EXPECT_EQ(q(sheet->value("title", Json())), bAfter);
}

} // namespace comment_sheet_two_client_test
