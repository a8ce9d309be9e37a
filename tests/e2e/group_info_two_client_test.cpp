// A group's own details edited by its owner while a member watches, each in a client of their own: the new
// name, the notice, the avatar, and the member leaving.

#include <QColor>
#include <QDateTime>
#include <QImage>

#include <gtest/gtest.h>

#include "app/im/protocol.h"
#include "app/utils/json_util.h"
#include "devservice/group_endpoints.h"
#include "tests/e2e/two_client_fixture.h"
#include "tests/support/e2e_client.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_until.h"

namespace group_info_two_client_test {

using two_client::q;
using two_client::TwoClientTest;

// A command that has to succeed; its answer.
Json run(E2eClient &c, const Json &command)
{
    // A failure is recorded but does not stop the test; the empty object returned for a missing
    // answer lets callers go on reading fields with defaults.
    const std::optional<Json> reply = c.command(command);
    EXPECT_TRUE(reply && reply->value("ok", false))
        << command.dump() << " -> " << (reply ? reply->dump() : std::string("no answer"));
    return reply.value_or(Json::object());
}

// Presses a button of the top page once it is there (pages fill in as their records arrive).
void pressWhenShown(E2eClient &c, const char *label)
{
    // A refused press is simply tried again, and the polling stops at the first one accepted, so
    // the button takes effect once. The last answer is kept for the failure message.
    std::optional<Json> reply;
    const bool pressed = test_wait::until([&] {
        reply = c.command(Json{{"cmd", "pressNamed"}, {"label", label}});
        return reply && reply->value("ok", false);
    });
    EXPECT_TRUE(pressed) << label << ": " << (reply ? reply->dump() : std::string("no answer"));
}

// Goes through run, so a screen command that fails while a caller is polling is recorded as a
// failure, not just retried.
QString topOf(E2eClient &c)
{
    return q(run(c, Json{{"cmd", "screen"}}).value("top", Json()));
}

// Waits for the page but does not end the test when it fails to come; a command for the expected
// page then fails in turn.
void expectTop(E2eClient &c, const char *page)
{
    QString top;
    // The assignment inside the condition keeps the last page seen, which the message prints after
    // a timeout.
    EXPECT_TRUE(test_wait::until([&] { return (top = topOf(c)) == QLatin1String(page); }))
        << "top is " << top.toStdString() << ", not " << page;
}

// Every text the rows of the chat show, one line per row.
QStringList rowTexts(E2eClient &c, const QString &chat)
{
    // The texts of a row are joined with spaces into one line, so callers search for a part of a
    // line rather than for a whole text.
    QStringList out;
    const Json reply = run(c, Json{{"cmd", "rows"}, {"chat", chat.toStdString()}, {"chatType", 2}});
    for (const Json &row : reply.value("rows", Json::array())) {
        QStringList texts;
        for (const Json &t : row.value("texts", Json::array()))
            texts << q(t);
        out << texts.join(QLatin1Char(' '));
    }
    return out;
}

// Finds `part` anywhere within a row, since a row may show more than the text looked for.
bool anyRowHas(const QStringList &rows, const QString &part)
{
    for (const QString &row : rows) {
        if (row.contains(part))
            return true;
    }
    return false;
}

// The result refers into `state`, or to a shared empty object when the part is missing, so `state`
// has to outlive it.
const Json &groupPages(const Json &state)
{
    static const Json kNone = Json::object();
    const auto it = state.find("groupPages");
    return it == state.end() ? kNone : *it;
}

// Callers compare the whole list with a single title, so a second open chat would fail them as
// surely as a wrong name.
QStringList chatTitles(const Json &state)
{
    QStringList out;
    for (const Json &t : groupPages(state).value("chatTitles", Json::array()))
        out << q(t);
    return out;
}

bool cachesGroup(const Json &state, const QString &gid)
{
    for (const Json &id : groupPages(state).value("cached", Json::array())) {
        if (q(id) == gid)
            return true;
    }
    return false;
}

// The colour at the centre of the group's avatar in the client's conversation list.
QColor rowAvatar(E2eClient &c, const QString &gid)
{
    // An invalid colour stands for no answer or no such row. Callers poll until the colour is
    // valid or red, so neither case ends their wait early.
    const std::optional<Json> reply =
        c.command(Json{{"cmd", "conversationAvatar"}, {"chat", gid.toStdString()}});
    if (!reply || !reply->value("found", false))
        return QColor();
    return QColor(q(reply->value("rgb", Json())));
}

// The limits leave room for small changes in scaling: the test's picture is (230, 20, 20), well
// past 200 for red and below 70 for the others.
bool isRed(const QColor &colour)
{
    return colour.isValid() && colour.red() > 200 && colour.green() < 70 && colour.blue() < 70;
}

// A owns the group, B is a member. A renames it, publishes a notice and changes its avatar through the info
// pages; B's open chat, notice page and conversation row follow. Then B leaves from the info page.
TEST_F(TwoClientTest, TheOwnersEditsReachTheMembersOpenPagesAndAMemberLeaves)
{
    const QString g = QStringLiteral("g46");
    // Local time, like the formatting further down, so the expected text is "05月01日 09:30" in
    // whatever zone the test runs.
    const qint64 noticeAt = QDateTime(QDate(2026, 5, 1), QTime(9, 30)).toMSecsSinceEpoch();
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    // The service's clock stands still, so the time it gives the notice is known exactly. The
    // value is captured by copy and does not depend on the local variable.
    groups.setClock([noticeAt] { return noticeAt; });
    groups.addGroup(g, Json{{"g_name", "Team"},
                            {"g_owner_user_uid", "ua"},
                            {"g_member_count", "2"},
                            {"max_member_count", "500"}});
    groups.addMember(g, QStringLiteral("ua"), QStringLiteral("Ann"));
    groups.addMember(g, QStringLiteral("ub"), QStringLiteral("Bob"));
    // The clients fetch their pictures from the stand-in service.
    const ScopedEnv images("TELVI_IMAGE_CDN_HOST", dev().baseUrl().toUtf8());
    // Both clients are created after the image host is set, and that setting stays in place until
    // the end of the test.
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"));
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bob"));

    const Json openChat{{"cmd", "openScreen"}, {"chat", g.toStdString()}, {"chatType", 2}, {"name", "Team"}};
    // The chats are opened under the old name and never reopened, so the new name can reach their
    // titles only as an update.
    for (E2eClient *c : {&a, &b}) {
        run(*c, openChat);
        expectState(
            *c, QString(), [](const Json &s) { return chatTitles(s) == QStringList{QStringLiteral("Team")}; },
            "the chat shows the group's name");
    }

    // --- The new name -----------------------------------------------------------------------------------
    pressWhenShown(a, "chat-settings");
    expectTop(a, "ChatGroupInfo");
    pressWhenShown(a, "群资料");
    expectTop(a, "EditGroupInfo");
    pressWhenShown(a, "editGroupNameRow");
    expectTop(a, "InputLineDialog");
    run(a, Json{{"cmd", "type"}, {"text", "Trip"}});
    pressWhenShown(a, "inputLineComplete");
    // The rename is followed from the inside out: A's details page, the service's record, A's own
    // chat, and then B's chat and conversation.
    expectState(
        a, QString(),
        [](const Json &s) {
            return q(groupPages(s).value("editInfo", Json::object()).value("name", Json())) == "Trip";
        },
        "A's details page shows the new name");
    // A's page alone could show the name without its having been saved; the service's record
    // settles that.
    EXPECT_EQ(q(groups.group(g)->value("g_name", Json())), QStringLiteral("Trip"));
    expectState(
        a, QString(), [](const Json &s) { return chatTitles(s) == QStringList{QStringLiteral("Trip")}; },
        "A's own chat takes the new name");
    // The state is kept so that the conversation is checked in the same snapshot as the title. The
    // pointer found next refers into it.
    const Json renamed = expectState(
        b, QString(), [](const Json &s) { return chatTitles(s) == QStringList{QStringLiteral("Trip")}; },
        "B's open chat takes the new name");
    const Json *bConversation = two_client::findSession(renamed, g);
    ASSERT_NE(bConversation, nullptr);
    EXPECT_EQ(q(bConversation->value("nickName", Json())), QStringLiteral("Trip"));

    // --- The notice ----------------------------------------------------------------------------------------
    pressWhenShown(b, "chat-settings");
    expectTop(b, "ChatGroupInfo");
    pressWhenShown(b, "群公告");
    expectTop(b, "GroupNotice");
    // The page has to say that nothing is shown: with a default of true, a missing notice part
    // fails.
    EXPECT_FALSE(groupPages(b.state()).value("notice", Json::object()).value("shown", true))
        << "no notice yet";

    // A is still on the details page after the rename; the notice is reached from the info page
    // below it.
    run(a, Json{{"cmd", "back"}});
    expectTop(a, "ChatGroupInfo");
    pressWhenShown(a, "群公告");
    expectTop(a, "GroupNotice");
    pressWhenShown(a, "编辑");
    expectTop(a, "EditGroupNotice");
    const QString notice = QStringLiteral("周六上午九点出发，带好雨具。");
    run(a, Json{{"cmd", "type"}, {"text", notice.toStdString()}});
    pressWhenShown(a, "editNoticeComplete");
    expectTop(a, "GroupNotice");

    const QString shownAt =
        QDateTime::fromMSecsSinceEpoch(noticeAt).toString(QStringLiteral("MM月dd日 HH:mm"));
    // B opened this page before there was a notice and does not touch it since, so the text can
    // come only from an update to the open page.
    const Json bNotice = expectState(
        b, QString(),
        [&](const Json &s) {
            return q(groupPages(s).value("notice", Json::object()).value("text", Json())) == notice;
        },
        "B's open notice page shows the new notice");
    // Refers into `bNotice`, which has to stay in scope while the fields are read.
    const Json &page = groupPages(bNotice)["notice"];
    EXPECT_TRUE(page.value("shown", false));
    EXPECT_EQ(q(page.value("editor", Json())), QStringLiteral("Ann"));
    EXPECT_EQ(q(page.value("editorUid", Json())), QStringLiteral("ua"));
    EXPECT_EQ(q(page.value("time", Json())), shownAt);
    // The chat row is polled separately, because it need not arrive together with the notice
    // page's update.
    EXPECT_TRUE(test_wait::until([&] { return anyRowHas(rowTexts(b, g), notice); }))
        << "B's chat lists the notice: " << rowTexts(b, g).join(QLatin1Char('|')).toStdString();
    // One announcement: one group frame of type 20 with the notice as its text.
    int announcements = 0;
    // A frame whose content does not parse is passed over, and one without a type counts as -1, so
    // neither can be taken for an announcement.
    for (const Protocol &frame : sentBy(QStringLiteral("ua"), 44)) {
        const std::optional<Json> body = json_util::parse(frame.dataContent.value_or(QString()));
        if (body && body->value("ty", std::int64_t(-1)) == 20) {
            ++announcements;
            EXPECT_EQ(q(body->value("m", Json())), notice);
        }
    }
    // Checked after B has the notice, so the frame has been sent by now; a second one sent for the
    // same edit would make the count 2.
    EXPECT_EQ(announcements, 1);

    // --- The avatar ---------------------------------------------------------------------------------------
    // B has looked at its conversation row before: the default picture, not the one to come.
    QColor before;
    // The default picture's colour has to be known first; otherwise red further down would not
    // prove a change.
    ASSERT_TRUE(test_wait::until([&] { return (before = rowAvatar(b, g)).isValid(); }));
    EXPECT_FALSE(isRed(before)) << before.name().toStdString();
    // A picture of one colour gives the same centre whatever part of it the crop keeps.
    QImage picture(96, 96, QImage::Format_RGB32);
    picture.fill(QColor(230, 20, 20));
    const QString picked = folder() + QStringLiteral("/new-avatar.png");
    ASSERT_TRUE(picture.save(picked));
    // The picker's answer has to be prepared before "从相册选择" is pressed, as that press asks for it.
    run(a, Json{{"cmd", "fakePicturePicker"}, {"paths", Json::array({picked.toStdString()})}});
    run(a, Json{{"cmd", "back"}});
    expectTop(a, "ChatGroupInfo");
    pressWhenShown(a, "群资料");
    expectTop(a, "EditGroupInfo");
    // Taken before the upload, as the base that the new address is compared with.
    const QString plainUrl =
        q(groupPages(a.state()).value("editInfo", Json::object()).value("avatarUrl", Json()));
    EXPECT_FALSE(plainUrl.contains(QStringLiteral("&t="))) << plainUrl.toStdString();
    pressWhenShown(a, "更换头像");
    pressWhenShown(a, "从相册选择");
    expectTop(a, "CropHeadImage");
    pressWhenShown(a, "cropComplete");
    // The address changes once the upload is through: a "&t=" part is added, so the picture is
    // asked for anew and not under its earlier address.
    const Json uploaded = expectState(
        a, QString(),
        [](const Json &s) {
            return q(groupPages(s).value("editInfo", Json::object()).value("avatarUrl", Json()))
                .contains(QStringLiteral("&t="));
        },
        "A's details page asks for the new picture");
    const QString stampedUrl =
        q(groupPages(uploaded).value("editInfo", Json::object()).value("avatarUrl", Json()));
    // Everything before the added part must stay as it was, so the address still names the same
    // group's avatar.
    EXPECT_TRUE(stampedUrl.startsWith(plainUrl + QStringLiteral("&t="))) << stampedUrl.toStdString();
    ASSERT_TRUE(groups.avatar(g).has_value());
    // The stamped address reached the service.
    EXPECT_TRUE(test_wait::until([&] {
        // Looks for a request to group_avatar/g46 with a t in its query. It may come from either
        // client, so B's row is checked separately below.
        for (const DevService::Request &r : dev().requests()) {
            if (r.path == QStringLiteral("group_avatar/") + g && r.query.hasQueryItem(QStringLiteral("t")))
                return true;
        }
        return false;
    }));
    QColor after;
    // Polls because B has to learn of the change and then fetch the picture; the colour last seen
    // is kept for the message.
    EXPECT_TRUE(test_wait::until([&] { return isRed(after = rowAvatar(b, g)); }))
        << "B's row still shows " << after.name().toStdString();

    // --- B leaves ------------------------------------------------------------------------------------------
    run(b, Json{{"cmd", "back"}});
    // B's notice page was still on top; the button for leaving is on the info page beneath it.
    expectTop(b, "ChatGroupInfo");
    pressWhenShown(b, "退出群聊");
    const Json left = expectState(
        b, QString(),
        [&](const Json &s) {
            // The three conditions are tested on one state, so a moment when only the conversation
            // has gone does not end the wait.
            return !two_client::findSession(s, g) && !cachesGroup(s, g) &&
                   s.value("pages", Json::array()).size() <= 1;
        },
        "B keeps neither the group nor the conversation and is back at its first page");
    // Read from the state that showed B gone, so the toast was already there by then.
    EXPECT_TRUE(two_client::toasted(left, "操作成功"));
    // The service must have dropped B as well, not just B's client its copy of the group.
    EXPECT_FALSE(groups.isMember(g, QStringLiteral("ub")));
    // A is told by a row in its chat that names Bob; it is polled, since it reaches A
    // independently of B's own pages closing.
    EXPECT_TRUE(test_wait::until([&] { return anyRowHas(rowTexts(a, g), QStringLiteral("Bob退出了群聊")); }))
        << "A's chat: " << rowTexts(a, g).join(QLatin1Char('|')).toStdString() << "\n"
        << a.state(g).dump();
}

} // namespace group_info_two_client_test
