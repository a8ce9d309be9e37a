// A good number between two clients: A makes an owned personal number the account's number on the
// management page; A's me menu shows it, and B finds A by it in "添加朋友".
#include <gtest/gtest.h>

#include "devservice/contact_endpoints.h"
#include "devservice/good_number_endpoints.h"
#include "tests/e2e/two_client_fixture.h"

namespace good_number_two_client_test {

using two_client::q;
using two_client::TwoClientTest;

// Matches a part of a text, so the number is found inside a longer line too. A screen without
// texts counts as not showing it.
bool goodNumberScreenShows(const Json &screen, const QString &text)
{
    for (const Json &t : screen.value("texts", Json::array())) {
        if (q(t).contains(text))
            return true;
    }
    return false;
}

// The last entry is the page on top of the detail pane. An empty pane gives an empty string, which
// equals no page name, so callers simply go on waiting.
QString goodNumberDetailTop(const Json &contacts)
{
    const Json detail = contacts.value("detail", Json::array());
    return detail.empty() ? QString() : q(detail.back());
}

TEST_F(TwoClientTest, AnEquippedGoodNumberShowsOnTheMeMenuAndFindsTheUser)
{
    const QString aUid = QStringLiteral("gna");
    const QString bUid = QStringLiteral("gnb");
    const QString number = QStringLiteral("8686868");
    // Dereferences the account it looks up, so it may run only once that account exists. Its first
    // uses are therefore inside the client() callbacks, not before them.
    const auto phoneOf = [this](const QString &uid) {
        return AccountEndpoints::of(dev()).account(uid)->phone;
    };
    // These start empty and are declared ahead of the client() calls because each callback writes
    // the phone into its object through a reference.
    Json aSignin = Json::object();
    Json bSignin = Json::object();
    E2eClient &a = client(
        aUid, QStringLiteral("Ann"), [&](E2eClient &) { aSignin["phone"] = phoneOf(aUid).toStdString(); },
        aSignin);
    E2eClient &b = client(
        bUid, QStringLiteral("Bea"), [&](E2eClient &) { bSignin["phone"] = phoneOf(bUid).toStdString(); },
        bSignin);
    ContactEndpoints &contacts = ContactEndpoints::of(dev());
    // The contact records take the phones from the accounts, so the two services describe the same
    // users.
    contacts.addUser(Json{{"user_uid", aUid}, {"nickname", "Ann"}, {"phone", phoneOf(aUid)}});
    contacts.addUser(Json{{"user_uid", bUid}, {"nickname", "Bea"}, {"phone", phoneOf(bUid)}});
    // The number is owned but not yet in use, which is why the page first offers "切换使用" on its
    // card.
    GoodNumberEndpoints::of(dev()).addOwned(aUid, 1, number);

    // A opens the me tab, then the management page over it, and switches to the number.
    ASSERT_TRUE(a.command(Json{{"cmd", "openHomeShell"}}));
    ASSERT_TRUE(a.command(Json{{"cmd", "railPress"}, {"button", "me"}}));
    ASSERT_TRUE(a.command(Json{{"cmd", "openGoodNumberManage"}}));
    // The card's action is awaited before the click, since the button can be pressed only once the
    // list has arrived.
    two_client::answerWhen(
        a, Json{{"cmd", "goodNumberManage"}},
        [&](const Json &s) {
            const Json cards = s.value("cards", Json::array());
            return cards.size() == 1 && q(cards[0].value("action", Json())) == QStringLiteral("切换使用");
        },
        "A's page lists the owned number, ready to switch");
    // Success shows in the same card: its action turns to "使用中" and its button is disabled. A card
    // without an enabled field counts as enabled and keeps the wait going.
    ASSERT_TRUE(a.command(Json{{"cmd", "click"}, {"label", "切换使用"}}));
    two_client::answerWhen(
        a, Json{{"cmd", "goodNumberManage"}},
        [&](const Json &s) {
            const Json cards = s.value("cards", Json::array());
            return cards.size() == 1 && q(cards[0].value("action", Json())) == QStringLiteral("使用中") &&
                   !cards[0].value("enabled", true);
        },
        "the number is in use");
    // The management page lies over the me tab, so it has to be closed before the screen's texts
    // are those of the menu.
    ASSERT_TRUE(a.command(Json{{"cmd", "back"}}));
    const Json screen = two_client::answerWhen(
        a, Json{{"cmd", "screen"}}, [&](const Json &s) { return goodNumberScreenShows(s, number); },
        "A's me menu shows the new account number");
    EXPECT_TRUE(goodNumberScreenShows(screen, number)) << screen.dump();

    // B searches for the number.
    ASSERT_TRUE(b.command(Json{{"cmd", "openHomeShell"}}));
    ASSERT_TRUE(b.command(Json{{"cmd", "railPress"}, {"button", "contacts"}}));
    // The "+" must be there before contactsMenu can choose an entry from it.
    two_client::answerWhen(
        b, Json{{"cmd", "contacts"}}, [](const Json &s) { return s.value("addMenu", false); },
        "B's contacts tab shows the \"+\"");
    ASSERT_TRUE(b.command(Json{{"cmd", "contactsMenu"}, {"label", "添加朋友"}}));
    two_client::answerWhen(
        b, Json{{"cmd", "contacts"}},
        [](const Json &s) {
            // Both parts matter: the search page is on top and no search is running. A missing
            // searching field counts as still searching.
            return goodNumberDetailTop(s) == QStringLiteral("AddFriends") && !s.value("searching", true);
        },
        "B's detail pane shows the search");
    ASSERT_TRUE(b.command(Json{{"cmd", "type"}, {"placeholder", "搜索手机号、账号"}, {"text", number}}));
    ASSERT_TRUE(b.command(Json{{"cmd", "click"}, {"label", "搜索"}}));
    // The page's class is awaited first and its content separately below, because the profile may
    // open before its texts are filled in.
    two_client::answerWhen(
        b, Json{{"cmd", "contacts"}},
        [](const Json &s) { return goodNumberDetailTop(s) == QStringLiteral("FriendInfo"); },
        "B sees A's profile");
    // B typed only the number, so finding "Ann" on the page shows that the number led to A's
    // account.
    const Json profile = two_client::answerWhen(
        b, Json{{"cmd", "screen"}},
        [](const Json &s) { return goodNumberScreenShows(s, QStringLiteral("Ann")); }, "the profile is A's");
    EXPECT_TRUE(goodNumberScreenShows(profile, QStringLiteral("Ann"))) << profile.dump();
}

} // namespace good_number_two_client_test
