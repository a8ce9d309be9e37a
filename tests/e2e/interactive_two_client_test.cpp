// Two new users, each in a client of their own: B likes A's post, comments on A's circle post and mentions A
// in a comment elsewhere; A sees the contact row's dot and reads the three kinds of notice.
#include <gtest/gtest.h>

#include "devservice/notes_endpoints.h"
#include "tests/e2e/two_client_fixture.h"

namespace interactive_two_client_test {

using two_client::q;
using two_client::TwoClientTest;

// Checks that a like, a comment and a mention made in one client turn into unread notices in
// another. Posts are seeded in the devservice first, so that their ids can drive B's commands. A
// waits on its contacts page while B acts, then opens the notices row, reads the like, switches to
// the comment and taps through to the post. The order matters: the badges are read before a tab is
// selected, because selecting one is expected to clear its badge.
const QString kInteractiveRow = QStringLiteral("path:/interactiveMessage");

// Gives -1 both when no row has the key and when the row's dot is not an integer, so a wait for 3
// goes on until the row exists with a number, and a real 0 stays distinct from a missing row.
int rowDot(const Json &contacts, const QString &key)
{
    for (const Json &row : contacts.value("rows", Json::array())) {
        if (q(row.value("key", Json())) == key)
            return row.value("dot", Json()).is_number_integer() ? row["dot"].get<int>() : -1;
    }
    return -1;
}

TEST_F(TwoClientTest, LikesCommentsAndMentionsReachTheAuthorsNoticesPage)
{
    NotesEndpoints &notes = NotesEndpoints::of(dev());
    // The first post has a title and the second none; the ids read below by index 0 and 1 depend
    // on this order.
    notes.setPosts(QStringLiteral("ua"),
                   {Json{{"type", 1},
                         {"title", "周末爬山"},
                         {"content", "山顶见"},
                         {"createTime", "2026-12-10 08:00:00"}},
                    Json{{"type", 1}, {"content", "圈子里的一条"}, {"createTime", "2026-12-10 09:00:00"}}});
    notes.setPosts(QStringLiteral("ub"),
                   {Json{{"type", 1}, {"content", "我的"}, {"createTime", "2026-12-10 10:00:00"}}});
    const std::int64_t titled = json_util::integer(notes.posts(QStringLiteral("ua"))[0], "id");
    const std::int64_t circle = json_util::integer(notes.posts(QStringLiteral("ua"))[1], "id");
    const std::int64_t own = json_util::integer(notes.posts(QStringLiteral("ub"))[0], "id");

    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"), {}, Json{{"phone", "13800000201"}});
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bo"), {}, Json{{"phone", "13800000202"}});
    ASSERT_TRUE(a.command(Json{{"cmd", "openHomeShell"}}));
    ASSERT_TRUE(a.command(Json{{"cmd", "railPress"}, {"button", "contacts"}}));

    std::optional<Json> done = b.command(Json{{"cmd", "likePostById"}, {"post", titled}});
    ASSERT_TRUE(done && done->value("liked", false)) << (done ? done->dump() : "no answer");
    ASSERT_TRUE(b.command(Json{{"cmd", "openPost"}, {"post", circle}}));
    done = b.command(Json{{"cmd", "commentOnPost"}, {"text", "好看"}});
    ASSERT_TRUE(done && done->value("sent", false)) << (done ? done->dump() : "no answer");
    b.command(Json{{"cmd", "back"}});
    // commentOnPost names no post, so B's own post has to be open before the mention is sent.
    ASSERT_TRUE(b.command(Json{{"cmd", "openPost"}, {"post", own}}));
    done = b.command(
        Json{{"cmd", "commentOnPost"}, {"text", "快看 "}, {"mentionUid", "ua"}, {"mentionName", "Ann"}});
    ASSERT_TRUE(done && done->value("sent", false)) << (done ? done->dump() : "no answer");

    // The notices arrive over the IM link: the row's dot shows the three unread.
    two_client::answerWhen(
        a, Json{{"cmd", "contacts"}}, [](const Json &s) { return rowDot(s, kInteractiveRow) == 3; },
        "A's notices row shows 3");

    ASSERT_TRUE(a.command(Json{{"cmd", "contactsRow"}, {"key", kInteractiveRow.toStdString()}}));
    // The defaults count a missing field as not open or still loading, so an incomplete answer
    // prolongs the wait.
    Json page = two_client::answerWhen(
        a, Json{{"cmd", "interactive"}},
        [](const Json &s) { return s.value("open", false) && !s.value("loading", true); },
        "the notices load");
    ASSERT_EQ(page["rows"].size(), 1u) << page.dump();
    EXPECT_EQ(q(page["rows"][0].value("userId", Json())), QStringLiteral("ub"));
    EXPECT_EQ(q(page["rows"][0].value("like", Json())), QStringLiteral("赞了你的动态"));
    // The like quotes the post's title, not its content 山顶见.
    EXPECT_EQ(q(page["rows"][0].value("quote", Json())), QStringLiteral("周末爬山"));
    // One comment and one mention are unread: with the like they make up the 3 of the dot.
    EXPECT_EQ(q(page["badges"][1]), QStringLiteral("1"));
    EXPECT_EQ(q(page["badges"][2]), QStringLiteral("1"));

    page = a.command(Json{{"cmd", "interactiveTab"}, {"tab", 1}}).value_or(Json::object());
    ASSERT_EQ(page["rows"].size(), 1u) << page.dump();
    EXPECT_EQ(q(page["rows"][0].value("content", Json())), QStringLiteral("好看"));
    // Selecting tab 1 empties its own badge and leaves the mention's at 1.
    EXPECT_EQ(q(page["badges"][1]), QString());
    EXPECT_EQ(q(page["badges"][2]), QStringLiteral("1"));

    page = a.command(Json{{"cmd", "interactiveTap"}, {"row", 0}, {"region", "content"}})
               .value_or(Json::object());
    EXPECT_EQ(q(page.value("above", Json())), QStringLiteral("CircleDetailsImage")) << page.dump();
    // The id tells A's circle post from the liked one, so the tap must open the post that was
    // commented on.
    EXPECT_EQ(page.value("aboveId", Json()), Json(circle));
}

} // namespace interactive_two_client_test
