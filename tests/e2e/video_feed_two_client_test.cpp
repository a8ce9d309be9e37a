// A video post of one user seen by another in the video feed of a second client: the reader likes, collects
// and follows from the post's page, and the author, opening the same post in the feed, sees the counts.
#include <gtest/gtest.h>

#include "devservice/notes_endpoints.h"
#include "tests/e2e/two_client_fixture.h"

namespace video_feed_two_client_test {

using two_client::q;
using two_client::TwoClientTest;

TEST_F(TwoClientTest, AReaderLikesCollectsAndFollowsFromAVideoPostAndTheAuthorSeesTheCounts)
{
    // Each client is made with its own user id and phone number. The references are used to the
    // end of the test, since both clients run side by side against the same dev service.
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"), {}, Json{{"phone", "13800000121"}});
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bo"), {}, Json{{"phone", "13800000122"}});
    NotesEndpoints &notes = NotesEndpoints::of(dev());
    notes.setPosts(QStringLiteral("ua"),
                   {Json{{"type", 2},
                         {"title", "山顶日出"},
                         {"content", "五点起床爬上去的"},
                         {"userNickName", "Ann"},
                         {"fileUrls", Json::array({dev().baseUrl().toStdString() + "/posts/sunrise.jpg",
                                                   dev().baseUrl().toStdString() + "/posts/sunrise.mp4"})}}});
    // The id is not among the fields set above, so it is read back from the stored post. Both
    // clients open the feed by this number, and the service is queried with it.
    const std::int64_t post = json_util::integer(notes.posts(QStringLiteral("ua")).first(), "id");
    const QString filledHeart = QStringLiteral("assets/dynamics/icon_video_like.png");
    const QString outlinedHeart = QStringLiteral("assets/dynamics/icon_video_like_border.png");

    // The commands answer with an optional page state. The assertion ends the test on an empty one
    // before it is dereferenced.
    std::optional<Json> opened = b.command(Json{{"cmd", "openVideoFeed"}, {"post", post}});
    ASSERT_TRUE(opened) << "B's feed did not open";
    EXPECT_EQ(q(opened->value("title", Json())), QStringLiteral("山顶日出"));
    EXPECT_EQ(q(opened->value("nickname", Json())), QStringLiteral("Ann"));
    EXPECT_EQ(q(opened->value("likes", Json())), QStringLiteral("0"));
    EXPECT_EQ(q(opened->value("likeIcon", Json())), outlinedHeart);
    EXPECT_EQ(q(opened->value("follow", Json())), QStringLiteral("关注"));

    // The like names no post: it acts on the page that is open, so openVideoFeed has to come
    // first. The same holds for collecting and following.
    std::optional<Json> liked = b.command(Json{{"cmd", "videoFeedLike"}});
    ASSERT_TRUE(liked);
    EXPECT_EQ(q(liked->value("likes", Json())), QStringLiteral("1"));
    EXPECT_EQ(q(liked->value("likeIcon", Json())), filledHeart);
    std::optional<Json> collected = b.command(Json{{"cmd", "videoFeedCollect"}});
    ASSERT_TRUE(collected);
    EXPECT_EQ(q(collected->value("collects", Json())), QStringLiteral("1"));
    EXPECT_EQ(q(collected->value("collectIcon", Json())),
              QStringLiteral("assets/dynamics/icon_video_collect.png"));
    std::optional<Json> followed = b.command(Json{{"cmd", "videoFeedFollow"}});
    ASSERT_TRUE(followed);
    EXPECT_EQ(q(followed->value("follow", Json())), QStringLiteral("已关注"));
    // B's page keeps all three.
    const Json bState = b.command(Json{{"cmd", "videoFeedState"}}).value_or(Json::object());
    // A failed state command has become an empty object here, so the test carries on and fails on
    // these values.
    EXPECT_EQ(q(bState.value("likeIcon", Json())), filledHeart);
    EXPECT_EQ(q(bState.value("follow", Json())), QStringLiteral("已关注"));
    // These ask the service itself, because a page that changed only its own display would pass
    // everything above. The follower comes first, then the one followed.
    EXPECT_TRUE(notes.likes(post, QStringLiteral("ub")));
    EXPECT_TRUE(notes.collects(post, QStringLiteral("ub")));
    EXPECT_TRUE(notes.follows(QStringLiteral("ub"), QStringLiteral("ua")));

    // A opens the same post in the feed: one like and one collect, neither of them A's own.
    std::optional<Json> seen = a.command(Json{{"cmd", "openVideoFeed"}, {"post", post}});
    ASSERT_TRUE(seen) << "A's feed did not open";
    EXPECT_EQ(q(seen->value("likes", Json())), QStringLiteral("1"));
    // The count is the post's but the icon is the viewer's: A sees 1 next to an outlined heart,
    // where B saw 1 next to a filled one.
    EXPECT_EQ(q(seen->value("likeIcon", Json())), outlinedHeart);
    EXPECT_EQ(q(seen->value("collects", Json())), QStringLiteral("1"));
    EXPECT_EQ(q(seen->value("collectIcon", Json())),
              QStringLiteral("assets/dynamics/icon_video_collect_border.png"));
}

} // namespace video_feed_two_client_test
