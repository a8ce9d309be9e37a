// Comments under an episode and under a video post, each pager in a client of its own: a reader comments,
// the item's owner sees it and answers under it, the reader sees the answer, and the owner deletes the
// reader's comment. The users' ids are numbers, as the drama service takes them.
#include <gtest/gtest.h>

#include "devservice/notes_endpoints.h"
#include "devservice/oss_bucket.h"
#include "devservice/short_play_endpoints.h"
#include "tests/e2e/two_client_fixture.h"

namespace pager_comments_two_client_test {

using two_client::q;
using two_client::TwoClientTest;

// The entry of `state`'s comments with that id; null when there is none.
Json pagerEntry(const Json &state, std::int64_t id)
{
    for (const Json &entry : state.value("comments", Json::array()))
        if (entry.value("id", std::int64_t(0)) == id)
            return entry;
    return nullptr;
}

TEST_F(TwoClientTest, OnAnEpisodeAndAVideoPostTheOwnerSeesAndAnswersAReadersCommentAndDeletesIt)
{
    OssBucket::of(dev()).putObject(QStringLiteral("short/talk0.mp4"),
                                   {"video/mp4", QByteArray(1024, 'a'), "", ""});
    const Json drama{{"id", 42}, {"name", "逆袭人生"}, {"episodes", "1"}};
    DevService::Request seed;
    seed.method = "POST";
    seed.path = QStringLiteral("devservice/shortplay");
    seed.json = Json{
        {"dramas", Json::array({drama})},
        {"episodes", Json::array({Json{{"shortId", "42"},
                                       {"episodesId", "e0"},
                                       {"userId", "30202"},
                                       {"title", "第1集"},
                                       {"fileUrls", dev().baseUrl().toStdString() + "/short/talk0.mp4"}}})}};
    ASSERT_TRUE(ShortPlayEndpoints::of(dev()).handle(seed).has_value());
    NotesEndpoints &notes = NotesEndpoints::of(dev());
    notes.setPosts(QStringLiteral("30202"),
                   {Json{{"type", 2},
                         {"title", "山顶日出"},
                         {"userNickName", "Bo"},
                         {"fileUrls", Json::array({dev().baseUrl().toStdString() + "/posts/sunrise.jpg",
                                                   dev().baseUrl().toStdString() + "/posts/sunrise.mp4"})}}});
    const std::int64_t post = json_util::integer(notes.posts(QStringLiteral("30202")).first(), "id");

    E2eClient &a = client(QStringLiteral("30201"), QStringLiteral("Ann"), {}, Json{{"phone", "13800000141"}});
    E2eClient &b = client(QStringLiteral("30202"), QStringLiteral("Bo"), {}, Json{{"phone", "13800000142"}});

    for (const char *pager : {"drama", "video"}) {
        SCOPED_TRACE(pager);
        const Json open = std::string(pager) == "drama" ? Json{{"cmd", "openDrama"}, {"drama", drama}}
                                                        : Json{{"cmd", "openVideoFeed"}, {"post", post}};
        ASSERT_TRUE(a.command(open)) << "A's pager did not open";
        ASSERT_TRUE(b.command(open)) << "B's pager did not open";

        std::optional<Json> sent =
            a.command(Json{{"cmd", "pagerCommentSend"}, {"pager", pager}, {"text", "拍得真好"}});
        ASSERT_TRUE(sent && sent->value("sent", false)) << (sent ? sent->dump() : "no answer");
        EXPECT_EQ(sent->value("count", 0), 1);

        // B reads the comments afresh: A's comment on top.
        std::optional<Json> seen = b.command(Json{{"cmd", "pagerComments"}, {"pager", pager}});
        ASSERT_TRUE(seen);
        const Json comments = seen->value("comments", Json::array());
        ASSERT_EQ(comments.size(), 1u) << seen->dump();
        EXPECT_EQ(q(comments[0].value("userId", Json())), QStringLiteral("30201"));
        EXPECT_EQ(q(comments[0].value("content", Json())), QStringLiteral("拍得真好"));
        const std::int64_t aComment = comments[0].value("id", std::int64_t(0));

        // B answers under it, naming A.
        sent = b.command(Json{{"cmd", "pagerCommentSend"},
                              {"pager", pager},
                              {"text", "谢谢"},
                              {"parent", aComment},
                              {"target", Json{{"id", "30201"}, {"name", "Ann"}}}});
        ASSERT_TRUE(sent && sent->value("sent", false)) << (sent ? sent->dump() : "no answer");

        // A sees the answer under the comment, marked with A's name.
        seen = a.command(Json{{"cmd", "pagerComments"}, {"pager", pager}});
        ASSERT_TRUE(seen);
        const Json entry = pagerEntry(*seen, aComment);
        ASSERT_TRUE(entry.is_object()) << seen->dump();
        const Json replies = entry.value("replies", Json::array());
        ASSERT_EQ(replies.size(), 1u) << entry.dump();
        EXPECT_EQ(q(replies[0].value("userId", Json())), QStringLiteral("30202"));
        EXPECT_EQ(q(replies[0].value("content", Json())),
                  QStringLiteral(u"回复 \u27EC{\"userId\":\"30201\",\"name\":\"Ann\"}\u27ED: 谢谢"));

        // The owner deletes the reader's comment; the reader's list no longer has it.
        ASSERT_TRUE(b.command(Json{{"cmd", "pagerComments"}, {"pager", pager}}));
        std::optional<Json> deleted =
            b.command(Json{{"cmd", "pagerCommentDelete"}, {"pager", pager}, {"comment", aComment}});
        ASSERT_TRUE(deleted && deleted->value("gone", false)) << (deleted ? deleted->dump() : "no answer");
        seen = a.command(Json{{"cmd", "pagerComments"}, {"pager", pager}});
        ASSERT_TRUE(seen);
        EXPECT_TRUE(pagerEntry(*seen, aComment).is_null()) << seen->dump();

        a.command(Json{{"cmd", "back"}});
        b.command(Json{{"cmd", "back"}});
    }
}

} // namespace pager_comments_two_client_test
