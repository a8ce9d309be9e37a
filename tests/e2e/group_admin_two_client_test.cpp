/*
 * Plays a group's administration between the owner's client and a member's, from join approval
 * through muting, admin rights and hand-over to dissolution. One client acts through commands on
 * its pages, and the test then waits for the result in chat rows, in the groupAdmin part of a
 * client's state, on a page or in the service before it goes on. The fixture's helpers build on
 * one another: expectTop rests on expectScreen, and pick on expectTop and expectAdmin. It is one
 * long scenario whose steps share a single group, so their order matters: B can dissolve the group
 * only after A has handed it over, and the closing toast check depends on the steps before it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/utils/json_util.h"
#include "devservice/account_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/group_endpoints.h"
#include "tests/e2e/two_client_fixture.h"
#include "tests/support/e2e_client.h"
#include "tests/support/wait_until.h"

namespace group_admin_two_client_test {

using two_client::answerWhen;
using two_client::q;
using two_client::TwoClientTest;

// The seeds and row keys below repeat these ids as plain literals, such as "uB", so both forms
// have to change together.
const QString kGid = QStringLiteral("g70001");
const QString kA = QStringLiteral("uA");
const QString kB = QStringLiteral("uB");
const QString kC = QStringLiteral("uC");

// The member picker's use for inviting friends.
constexpr int kInvite = 2;

// Returns a reference into `state`, or to a shared empty object when the part is absent. The
// caller must keep `state` alive as long as it uses the result; a result taken from a temporary
// may be used only within that same expression.
const Json &adminOf(const Json &state)
{
    static const Json kNone = Json::object();
    const auto it = state.find("groupAdmin");
    return it == state.end() ? kNone : *it;
}

// Compares whole values, not parts of them. Anything but an array, such as the null a missing
// field gives, holds nothing.
bool holds(const Json &list, const QString &value)
{
    if (!list.is_array())
        return false;
    for (const Json &v : list) {
        if (q(v) == value)
            return true;
    }
    return false;
}

// Labels are compared whole, leading spaces included, so "全体禁言" is not found in a row that reads
// "解除全体禁言".
bool says(const Json &texts, const char *text)
{
    return holds(texts, QString::fromUtf8(text));
}

// Group administration between two signed-in clients, as new users meet it: A owns a group that B belongs
// to; C, B's friend, has no client. Every change is made on the real pages of the actor's client; what the
// other one reads comes from its own chat screen.
class GroupAdminTwoClientTest : public TwoClientTest {
protected:
    // The answer may be ignored: the test mostly does so and lets the wait that follows show
    // whether the command took effect.
    std::optional<Json> act(E2eClient &c, Json command) { return c.command(std::move(command)); }

    // Waits until what the top of `c`'s navigator shows (its class and visible texts) satisfies `ok`.
    Json expectScreen(E2eClient &c, const std::function<bool(const Json &)> &ok, const char *what)
    {
        return answerWhen(c, Json{{"cmd", "screen"}}, ok, what);
    }

    // Returns the screen that met the condition, so the caller can check its texts without asking
    // again and perhaps getting a later page.
    Json expectTop(E2eClient &c, const char *className, const char *what)
    {
        return expectScreen(
            c, [&](const Json &s) { return q(s.value("top", Json())) == QLatin1String(className); }, what);
    }

    // A click that finds nothing is not reported here; it shows as a timeout in the next
    // expectation.
    void click(E2eClient &c, const char *label) { act(c, Json{{"cmd", "click"}, {"label", label}}); }

    // Waits until one of the group chat's rows on `c` shows `text`.
    void expectRow(E2eClient &c, const char *text, const char *what)
    {
        // Kept outside the polling lambda so that a timeout can print the last rows seen. A
        // command without an answer counts as no rows and is tried again.
        Json last;
        const bool met = test_wait::until(
            [&] {
                last = c.command(Json{{"cmd", "rows"}, {"chat", kGid.toStdString()}, {"chatType", 2}})
                           .value_or(Json::object());
                // All rows are searched, not just the newest, so a text from an earlier step would
                // be met at once. Each text awaited in the test therefore has to be new at that
                // point.
                for (const Json &row : last.value("rows", Json::array())) {
                    if (says(row.value("texts", Json::array()), text))
                        return true;
                }
                return false;
            },
            10000);
        EXPECT_TRUE(met) << what << "; last rows: " << last.dump();
    }

    // `ok` sees only the groupAdmin part, which is an empty object until the client reports one,
    // while the returned value is the whole state. Callers go through adminOf again to read from
    // it.
    Json expectAdmin(E2eClient &c, const std::function<bool(const Json &)> &ok, const char *what)
    {
        return expectState(
            c, kGid, [&](const Json &s) { return ok(adminOf(s)); }, what);
    }

    // Confirms the member picker on top, titled `title`, with the row of `uid` ticked.
    void pick(E2eClient &c, const char *title, const QString &uid)
    {
        const Json shown = expectTop(c, "MemberGroup", "the member picker is open");
        EXPECT_TRUE(says(shown.value("texts", Json()), title)) << shown.dump();
        // The page can be open before its rows have arrived, and a tick needs the row of `uid`.
        // Hence the wait for both the loaded flag and the row itself.
        expectAdmin(
            c,
            [&](const Json &g) {
                const Json picker = g.value("picker", Json());
                if (!picker.is_object() || !picker.value("loaded", false))
                    return false;
                for (const Json &row : picker.value("rows", Json::array())) {
                    if (q(row.value("uid", Json())) == uid)
                        return true;
                }
                return false;
            },
            "the picker lists the member");
        // The tick selects by uid, not by the name shown; "完成" then confirms the selection and
        // hands it to the page that opened the picker.
        act(c, Json{{"cmd", "adminTick"}, {"uids", {uid.toStdString()}}});
        click(c, "完成");
    }

    // The parameters of the last request to `endpoint` ("io-im/api/group/...").
    Json lastParams(const char *endpoint)
    {
        // Gives null when nothing was sent, and null has no fields to read, so callers first wait
        // for an effect of the request. Only the latest request counts: a second one to the same
        // endpoint hides the first.
        const QList<DevService::Request> sent =
            dev().requestsFor(QStringLiteral("io-im/api/group/") + QLatin1String(endpoint));
        return sent.isEmpty() ? Json() : sent.last().params();
    }
};

TEST_F(GroupAdminTwoClientTest, ApprovalMutingAdminsHandOverAndDissolutionReachTheOtherMember)
{
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    // The group, its members, the accounts and the contacts are all in place before the clients
    // start.
    groups.addGroup(kGid, Json{{"g_name", "Team"}, {"g_owner_user_uid", "uA"}, {"g_owner_name", "A"}});
    groups.addMember(kGid, kA, QStringLiteral("A"), true);
    groups.addMember(kGid, kB, QStringLiteral("B"));
    // C has an account and is B's friend, nothing more.
    AccountEndpoints::of(dev()).addUser(kC, QStringLiteral("13900000003"), QStringLiteral("pw-uC"),
                                        QStringLiteral("C"));
    ContactEndpoints &contacts = ContactEndpoints::of(dev());
    contacts.addUser(Json{{"user_uid", "uA"}, {"nickname", "A"}});
    contacts.addUser(Json{{"user_uid", "uB"}, {"nickname", "B"}});
    contacts.addUser(Json{{"user_uid", "uC"}, {"nickname", "C"}});
    contacts.addFriend(kB, kC);
    contacts.addFriend(kC, kB);

    // The clients show their pages in the stored language (Chinese when none), as the app root does.
    const auto chinese = [](E2eClient &c) { c.command(Json{{"cmd", "applyLanguage"}}); };
    E2eClient &a = client(kA, QStringLiteral("A"), chinese);
    E2eClient &b = client(kB, QStringLiteral("B"), chinese);
    // C must be among B's friends before B's picker can offer it for the invitation.
    expectState(
        b, QString(), [](const Json &s) { return holds(s.value("friends", Json()), kC); },
        "B's friends hold C");

    // A greets the group; both open its chat screen.
    ASSERT_TRUE(sendGroup(a, kGid, QStringLiteral("大家好")));
    // A's greeting is what brings the group into B's conversation list; the chat is opened only
    // after that.
    expectState(
        b, QString(), [](const Json &s) { return two_client::findSession(s, kGid) != nullptr; },
        "B's conversation list shows the group");
    // Both chat screens stay open underneath the pages opened later. The wait makes sure each one
    // has the group's record, not just its id, before the composer is read.
    for (E2eClient *c : {&a, &b}) {
        act(*c, Json{{"cmd", "openScreen"}, {"chat", kGid.toStdString()}, {"chatType", 2}, {"name", "Team"}});
        expectAdmin(
            *c,
            [](const Json &g) {
                return q(g.value("openGroup", Json())) == kGid && g.value("hasGroup", false);
            },
            "the chat screen loaded the group");
    }
    // The starting point for the mute checks. Comparing with Json(true) means that a missing field
    // does not pass as permission to write.
    expectAdmin(
        b, [](const Json &g) { return g.value("composer", Json()) == Json(true); }, "B may write");

    // A switches join approval on; the request row shows once the record says so.
    act(a, Json{{"cmd", "adminPage"}, {"route", "/manageGroup"}, {"group", kGid.toStdString()}});
    Json shown = expectTop(a, "ManageGroup", "A's management page");
    EXPECT_TRUE(says(shown["texts"], "设置管理员")) << shown.dump();
    // Checked while approval is still off, so that the row's later appearance can be put down to
    // the switch.
    EXPECT_FALSE(says(shown["texts"], "邀请进群申请")) << shown.dump();
    expectAdmin(
        a,
        [](const Json &g) { return q(g["rowValues"].value("设置管理员", Json())) == QLatin1String("0/3"); },
        "A's page counts no admins");
    act(a, Json{{"cmd", "adminSwitch"}, {"name", "进群审批"}, {"on", true}});
    // The record is awaited before the row, because the row follows from it.
    expectAdmin(
        a, [](const Json &g) { return q(g.value("verification", Json())) == QLatin1String("1"); },
        "A's record has approval on");
    expectScreen(
        a, [](const Json &s) { return says(s["texts"], "邀请进群申请"); }, "the request row shows");
    // The request carries the number 1, while A's record above gives approval as the text "1". The
    // JSON comparison tells the two types apart.
    EXPECT_EQ(lastParams("setGroupingVerification").value("groupingVerification", Json()), Json(1));

    // B invites C, who needs A's consent: B gives a reason in the invitation dialog.
    act(b, Json{{"cmd", "adminPicker"}, {"use", kInvite}, {"group", kGid.toStdString()}});
    pick(b, "邀请入群", kC);
    shown = expectTop(b, "ConfirmDialog", "B is asked for a reason");
    EXPECT_TRUE(says(shown["texts"], "群聊邀请确认")) << shown.dump();
    act(b, Json{{"cmd", "type"}, {"placeholder", "说明邀请理由"}, {"text", "老同学"}});
    click(b, "确定");
    // Back at ChatGroup both the dialog and the picker have closed.
    expectScreen(
        b, [](const Json &s) { return q(s.value("top", Json())) == QLatin1String("ChatGroup"); },
        "B's picker closes after the invitation");
    // Exactly one request must be pending. C not being a member yet shows that the invitation
    // waits for consent instead of letting C in.
    ASSERT_TRUE(test_wait::until([&] { return groups.pendingRequests(kGid).size() == 1; }));
    EXPECT_FALSE(groups.isMember(kGid, kC));

    // A's conversation row counts the request; the approvals page lists it and A agrees.
    expectAdmin(
        a, [](const Json &g) { return q(g["row"].value("join", Json())) == QStringLiteral("[1条进群申请]"); },
        "A's row shows one join request");
    // A has stayed on its management page since switching approval on, so the row can be clicked
    // there directly.
    click(a, "邀请进群申请");
    expectTop(a, "ApplyGroupMember", "A's approvals page");
    const Json listed = expectAdmin(
        a, [](const Json &g) { return g.value("listRows", Json::array()).size() == 1; },
        "one request is listed");
    // A copy of the row, so it does not depend on later states; `listed` is a named value because
    // adminOf refers into it.
    const Json request = adminOf(listed)["listRows"][0];
    EXPECT_EQ(q(request.value("key", Json())), kC);
    EXPECT_EQ(q(request["texts"].value("title", Json())), QStringLiteral("B邀请C进群"));
    EXPECT_EQ(q(request["texts"].value("desc", Json())), QStringLiteral("老同学"));
    // The tap names the row by C's uid and, within the row, the region of the agree button.
    act(a, Json{{"cmd", "adminRowTap"}, {"key", "uC"}, {"region", "button:agree"}});
    // An absent list also counts as empty here, so the membership check on the service is what
    // proves that A's consent took effect.
    expectAdmin(
        a, [](const Json &g) { return g.value("listRows", Json::array()).empty(); }, "the list empties");
    EXPECT_TRUE(groups.isMember(kGid, kC));
    EXPECT_EQ(lastParams("agreeGroup").value("srcFrom", Json()), Json(0));
    // The same event is worded for its reader: B, who invited, is addressed as "你", while A reads
    // B's name.
    expectRow(b, "你邀请了C加入群聊", "B reads its invitation agreed");
    expectRow(a, "B邀请C加入群聊", "A reads C's arrival");

    // A mutes B on the mute page, then unmutes B there.
    act(a, Json{{"cmd", "back"}});
    // Going back from the approvals page leads to the management page, where this entry is.
    click(a, "群内禁言");
    expectTop(a, "SetGroupProhibitMsg", "A's mute page");
    // The button's label starts with two spaces; the picker's title on the next line has none.
    // Both have to be spelled exactly so.
    click(a, "  添加禁言成员");
    pick(a, "添加禁言成员", kB);
    expectRow(b, "您已被群主A禁言", "B reads that it is muted");
    // The row shows that B was told of the mute, the composer that the mute is applied.
    expectAdmin(
        b, [](const Json &g) { return g.value("composer", Json()) == Json(false); }, "B's composer goes");
    // The mute requests go as plain JSON, not in the enciphered envelope.
    const DevService::Request muting =
        dev().requestsFor(QStringLiteral("io-im/api/group/groupSetProhibitMsg")).last();
    EXPECT_FALSE(muting.newData.has_value());
    const Json mute = muting.params();
    // One endpoint serves both kinds of mute. For a single member prohibitMsg is "1" and
    // allPersonProhibitMsg stays empty, with the member in persons; the whole-group mute below
    // fills them the other way round.
    EXPECT_EQ(mute.value("prohibitMsg", Json()), Json("1")) << mute.dump();
    EXPECT_EQ(mute.value("allPersonProhibitMsg", Json()), Json("")) << mute.dump();
    EXPECT_EQ(mute.value("persons", Json()), Json::array({Json{{"userName", "B"}, {"userId", "uB"}}}))
        << mute.dump();
    expectTop(a, "SetGroupProhibitMsg", "A is back on the mute page");
    // The row has to be back in the list before its unmute button can be tapped.
    expectAdmin(
        a, [](const Json &g) { return g.value("listRows", Json::array()).size() == 1; }, "B is listed muted");
    act(a, Json{{"cmd", "adminRowTap"}, {"key", "uB"}, {"region", "button:unmute"}});
    expectRow(b, "您已被群主A解除禁言", "B reads that it may speak again");
    expectAdmin(
        b, [](const Json &g) { return g.value("composer", Json()) == Json(true); }, "B's composer is back");
    // Lifting a member's mute sends "2" in the field that carried "1" for setting it.
    EXPECT_EQ(lastParams("groupSetProhibitMsg").value("prohibitMsg", Json()), Json("2"));

    // The whole group muted and released with the page's switch.
    act(a, Json{{"cmd", "adminSwitch"}, {"name", "群成员禁言"}, {"on", true}});
    expectRow(b, "全体禁言", "B reads the whole-group mute");
    expectAdmin(
        b, [](const Json &g) { return g.value("composer", Json()) == Json(false); }, "B's composer goes");
    // This wait is on A's own record; the request's parameters are read after it.
    expectAdmin(
        a, [](const Json &g) { return q(g.value("allMute", Json())) == QLatin1String("1"); },
        "A's record has the whole group muted");
    // The mirror image of the single mute: allPersonProhibitMsg is "1", prohibitMsg is empty and
    // persons is an empty list, not a missing field.
    const Json muteAll = lastParams("groupSetProhibitMsg");
    EXPECT_EQ(muteAll.value("allPersonProhibitMsg", Json()), Json("1")) << muteAll.dump();
    EXPECT_EQ(muteAll.value("prohibitMsg", Json()), Json("")) << muteAll.dump();
    EXPECT_EQ(muteAll.value("persons", Json()), Json::array()) << muteAll.dump();
    act(a, Json{{"cmd", "adminSwitch"}, {"name", "群成员禁言"}, {"on", false}});
    expectRow(b, "解除全体禁言", "B reads the release");
    expectAdmin(
        b, [](const Json &g) { return g.value("composer", Json()) == Json(true); }, "B's composer is back");

    // A makes B an admin, then takes it back on the admins page.
    act(a, Json{{"cmd", "back"}});
    click(a, "设置管理员");
    expectTop(a, "SetGroupAdmin", "A's admins page");
    click(a, "  添加管理员");
    pick(a, "添加管理员", kB);
    expectRow(b, "您已被群主A提升为群管理员", "B reads its promotion");
    // The default is false here and true in the check after the removal, so a missing field never
    // passes for the awaited answer.
    expectAdmin(
        b, [](const Json &g) { return g.value("amAdmin", false); }, "B knows it is an admin");
    // As with muting, "1" grants and "2" below takes away.
    EXPECT_EQ(lastParams("groupSetAdminPerson").value("isAdmin", Json()), Json("1"));
    expectTop(a, "SetGroupAdmin", "A is back on the admins page");
    expectAdmin(
        a, [](const Json &g) { return g.value("listRows", Json::array()).size() == 1; },
        "B is listed an admin");
    act(a, Json{{"cmd", "adminRowTap"}, {"key", "uB"}, {"region", "button:remove"}});
    expectRow(b, "您已被群主A移除群管理员", "B reads that it is no admin any more");
    expectAdmin(
        b, [](const Json &g) { return !g.value("amAdmin", true); }, "B knows it is no admin");
    EXPECT_EQ(lastParams("groupSetAdminPerson").value("isAdmin", Json()), Json("2"));

    // A hands the group to B; A's management page then offers A nothing.
    act(a, Json{{"cmd", "back"}});
    click(a, "转让群主");
    pick(a, "转让群主", kB);
    // Handing over asks once more after the picker; nothing has changed until this dialog is
    // confirmed.
    shown = expectTop(a, "ConfirmDialog", "A confirms the hand-over");
    EXPECT_TRUE(says(shown["texts"], "您确定要将群主身份转让给B吗？")) << shown.dump();
    click(a, "确定");
    expectRow(b, "您已被群主A转让为新的群主", "B reads that it owns the group");
    // B's row has arrived by now, so the service can be asked directly, without polling.
    EXPECT_EQ(groups.roleOf(kGid, kB), GroupEndpoints::GroupRole::owner);
    expectAdmin(
        b, [](const Json &g) { return q(g.value("owner", Json())) == kB; }, "B's record names B the owner");
    // The page stays open through the hand-over and must drop the owner's entries by itself, hence
    // the wait rather than a single look.
    expectScreen(
        a,
        [](const Json &s) {
            // An absence check passes on a misspelt label too. B's wait for the same "  解散群聊"
            // below shows that the spelling is the one on the page.
            return q(s.value("top", Json())) == QLatin1String("ManageGroup") &&
                   !says(s["texts"], "  解散群聊") && !says(s["texts"], "进群审批");
        },
        "A's management page shows a plain member nothing");

    // B dissolves the group from its own management page; A loses the group and its conversation.
    act(b, Json{{"cmd", "adminPage"}, {"route", "/manageGroup"}, {"group", kGid.toStdString()}});
    expectScreen(
        b, [](const Json &s) { return says(s["texts"], "  解散群聊"); }, "B may dissolve");
    click(b, "  解散群聊");
    shown = expectTop(b, "ConfirmDialog", "B confirms the dissolution");
    EXPECT_TRUE(says(shown["texts"], "确定解散该群？")) << shown.dump();
    click(b, "确定");
    // The service is asked first, so a dissolution that never got there is told apart from clients
    // that did not follow it.
    ASSERT_TRUE(test_wait::until([&] { return groups.isDissolved(kGid); }));
    // Three things must hold in one state: a close event for this group with reason 2, no cached
    // group and no conversation.
    expectState(
        a, QString(),
        [](const Json &s) {
            const Json &g = adminOf(s);
            bool closed = false;
            for (const Json &e : g.value("closeEvents", Json::array()))
                closed = closed || (q(e.value("groupId", Json())) == kGid && e.value("reason", 0) == 2);
            return closed && !holds(g.value("cached", Json()), kGid) &&
                   two_client::findSession(s, kGid) == nullptr;
        },
        "A's group, its conversation and its pages go");
    // B had the chat, the management page and a dialog above its first page; exactly one page may
    // be left.
    expectScreen(
        b, [](const Json &s) { return s.value("pages", Json::array()).size() == 1; },
        "B's navigator is back at its first page");
    // The state is kept because B's toasts are read from it at the end, after the dissolution has
    // reached B.
    const Json bState = expectState(
        b, QString(),
        [](const Json &s) {
            return !holds(adminOf(s).value("cached", Json()), kGid) &&
                   two_client::findSession(s, kGid) == nullptr;
        },
        "B's group and conversation go");

    // Each of A's eight changes was confirmed and none refused; B's invitation and dissolution likewise.
    const Json aToasts = a.state().value("toasts", Json());
    // The whole array is compared, so an extra, missing or differently worded toast fails. A step
    // added to the test or taken from it may change the number expected here.
    EXPECT_EQ(aToasts, Json(std::vector<std::string>(8, "操作成功"))) << aToasts.dump();
    // The order counts as well: the invitation's toast comes before that of the dissolution.
    EXPECT_EQ(bState.value("toasts", Json()), Json({"邀请成功", "操作成功"}));
}

} // namespace group_admin_two_client_test
