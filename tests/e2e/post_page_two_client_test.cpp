// A note with two pictures and a linked group, published by its author through the editor in one client and
// read by another user in a second: pictures from the bucket, a like, a collect and a join through the
// group's card, and the author's page showing the counts after.
#include <QImage>

#include <gtest/gtest.h>

#include "devservice/group_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "tests/e2e/two_client_fixture.h"
#include "tests/support/scoped_env.h"

namespace post_page_two_client_test {

using two_client::q;
using two_client::TwoClientTest;

TEST_F(TwoClientTest, AReaderLikesCollectsAndJoinsTheLinkedGroupAndTheAuthorSeesIt)
{
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup(QStringLiteral("g-hike"),
                    Json{{"g_name", "周末登山"}, {"g_owner_user_uid", "ua"}, {"g_owner_name", "Ann"}});
    // The group record names Ann as owner, but her membership is a separate entry, so she is added
    // as a member too.
    groups.addMember(QStringLiteral("g-hike"), QStringLiteral("ua"), QStringLiteral("Ann"));

    // The clients put pictures into the devservice's bucket.
    const ScopedEnv bucketHost("TELVI_OSS_BUCKET_HOST", dev().baseUrl().toUtf8());
    const ScopedEnv bucketName("TELVI_OSS_BUCKET_NAME", "telvi-media");
    const ScopedEnv images("TELVI_IMAGE_CDN_HOST", dev().baseUrl().toUtf8());
    // Both clients are made after the three variables above are set, and the ScopedEnv objects
    // live to the end of the test, so the settings hold for as long as the clients are used.
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"), {}, Json{{"phone", "13800000111"}});
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bo"), {}, Json{{"phone", "13800000112"}});

    // Two files of different colour, sky blue for 0 and green for 1, so the uploads differ in
    // content as well as in name.
    QStringList files;
    for (int i = 0; i < 2; ++i) {
        const QString file = folder() + QStringLiteral("/hill%1.png").arg(i);
        QImage hill(320, 240, QImage::Format_RGB32);
        hill.fill(i ? QColor(0x4C, 0x8C, 0x4A) : QColor(0x8E, 0xC9, 0xF2));
        ASSERT_TRUE(hill.save(file));
        files << file;
    }
    std::optional<Json> published = a.command(Json{{"cmd", "publishNote"},
                                                   {"title", "周末爬山"},
                                                   {"text", "山顶的风很大"},
                                                   {"pictures", Json::array({files[0], files[1]})},
                                                   {"category", "2"},
                                                   {"categoryName", "旅行"},
                                                   {"groupId", "g-hike"},
                                                   {"groupName", "周末登山"}});
    // The optional is tested before it is read, and the message does the same: an unanswered
    // command prints "no answer" and the path of the service's last request.
    ASSERT_TRUE(published && published->value("published", false))
        << (published ? published->dump() : "no answer") << " last request "
        << (dev().lastRequest() ? dev().lastRequest()->path.toStdString() : std::string());
    // The post is read from the service's own store, not from the client's answer, so what follows
    // checks what really arrived.
    const QList<Json> posts = NotesEndpoints::of(dev()).posts(QStringLiteral("ua"));
    ASSERT_EQ(posts.size(), 1);
    const Json stored = posts.first();
    const std::int64_t post = json_util::integer(stored, "id");
    ASSERT_EQ(stored.value("fileUrls", Json::array()).size(), 2u) << stored.dump();
    // Addresses that begin with the service's base URL show that the pictures went to the bucket
    // set up above and that no local file path was stored.
    for (const Json &url : stored["fileUrls"])
        EXPECT_TRUE(q(url).startsWith(dev().baseUrl())) << url.dump();
    EXPECT_EQ(json_util::text(stored, "groupId"), QStringLiteral("g-hike"));

    // B reads it: both pictures from the bucket, the group's card.
    ASSERT_TRUE(b.command(Json{{"cmd", "openPost"}, {"post", post}}));
    // Pictures load after the page has opened, so the state is asked for until the whole array
    // matches; one loaded picture out of two does not pass.
    const Json shown = two_client::answerWhen(
        b, Json{{"cmd", "postState"}},
        [](const Json &s) {
            return s.value("pictures", Json::array()) == Json::array({"loaded", "loaded"});
        },
        "B sees both pictures");
    EXPECT_EQ(q(shown.value("group", Json())), QStringLiteral("周末登山"));
    // The default is the opposite of the expected value, so an answer without the key fails.
    EXPECT_FALSE(shown.value("liked", true));

    std::optional<Json> liked = b.command(Json{{"cmd", "likePost"}});
    ASSERT_TRUE(liked);
    EXPECT_TRUE(liked->value("liked", false));
    EXPECT_EQ(liked->value("likes", -1), 1);
    std::optional<Json> collected = b.command(Json{{"cmd", "collectPost"}});
    ASSERT_TRUE(collected);
    EXPECT_TRUE(collected->value("collected", false));
    EXPECT_EQ(collected->value("collects", -1), 1);

    std::optional<Json> joined = b.command(Json{{"cmd", "joinPostGroup"}});
    ASSERT_TRUE(joined) << "no answer";
    EXPECT_EQ(q(joined->value("label", Json())), QStringLiteral("加入"));
    EXPECT_TRUE(joined->value("closed", false));
    // The membership is looked up on the service as well, since the label and the closed card show
    // what happened in the client alone.
    EXPECT_TRUE(groups.isMember(QStringLiteral("g-hike"), QStringLiteral("ub")));

    // A opens the post again: one like and one collect.
    ASSERT_TRUE(a.command(Json{{"cmd", "openPost"}, {"post", post}}));
    const Json counts = two_client::answerWhen(
        a, Json{{"cmd", "postState"}},
        [](const Json &s) { return s.value("likes", -1) == 1 && s.value("collects", -1) == 1; },
        "A sees the counts");
    // The totals include B's like and collect, while these two flags are about A, who did neither.
    EXPECT_FALSE(counts.value("liked", true));
    EXPECT_FALSE(counts.value("collected", true));
}

} // namespace post_page_two_client_test
