/*
 * Drives the friend pickers from row clicks to their outcome: cards sent to a conversation, people
 * returned to an awaiting caller, and followed users joined to the friend list. The fixture puts
 * three friends on the service and fetches them into the client before a picker opens. Outcomes
 * are judged by the frames the devservice recorded, the value the caller received, the page on top
 * and the toast. People must come out in the list's order, so rows are ticked from the bottom up
 * to tell that order from the order of the clicks.
 */
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/utils/ui_clock.h"
#include "app/views/contact/entity/select_friend_entity.h"
#include "app/views/contact/entity/select_user_return_entity.h"
#include "app/views/contact/select_friend.h"
#include "app/views/contact/select_friend_return_info.h"
#include "app/views/contact/select_friend_return_info_and_follow.h"
#include "app/views/contact/widget/index_bar.h"
#include "app/views/contact/widget/people_picker.h"
#include "tests/picker/picker_test_support.h"
#include "tests/support/foundations_task_runner.h"

namespace select_friend_test {

namespace {

using picker_test::kOwn;
const QString kGroup = QStringLiteral("g1");

} // namespace

// Friends Amy ("a1", remark "Aunt"), Bob ("b2") and Cid ("c3"), loaded into the friend cache.
class SelectFriendTest : public picker_test::PickerTest {
protected:
    // The base class comes first because befriend() needs its devservice, and loadFriends() comes
    // last so that one fetch brings all three friends.
    void SetUp() override
    {
        PickerTest::SetUp();
        befriend(QStringLiteral("a1"), QStringLiteral("Amy"), QStringLiteral("Aunt"));
        befriend(QStringLiteral("b2"), QStringLiteral("Bob"));
        befriend(QStringLiteral("c3"), QStringLiteral("Cid"));
        loadFriends();
    }

    // Reads the shared list as it is at the moment of the call, so it is meaningful only after the
    // picker has finished loading.
    static QStringList listed()
    {
        QStringList out;
        for (const SearchUserRecord &e : SearchUserVm::instance().userList())
            out << e->fakeUid;
        return out;
    }

    // Keeps both typeu 3, a message to one person, and typeu 44, a message to a group. A card that
    // wrongly went out as a direct message is therefore still collected and fails the typeu check,
    // and an empty result rules out both kinds.
    QList<Protocol> groupFrames()
    {
        QList<Protocol> out;
        for (const ImService::RecordedFrame &f : dev().im().framesOfType(Protocol::kData)) {
            if (f.frame && (f.frame->typeu == 3 || f.frame->typeu == 44))
                out << *f.frame;
        }
        return out;
    }
};

TEST_F(SelectFriendTest, CardsGoToTheGroupInListOrderUnderTheRemark)
{
    GroupEndpoints::of(dev()).addMember(kGroup, kOwn, QStringLiteral("Ann"));
    connect();
    auto *picker =
        open(new SelectFriend(QVariant::fromValue(SelectFriendEntity{1, kGroup, 2, QStringLiteral("Team")})));
    EXPECT_EQ(picker->navBar()->title(), QStringLiteral("选择用户"));
    ASSERT_NE(picker->indexBar(), nullptr);
    const QStringList order = listed();
    ASSERT_EQ(order.size(), 3);
    // Ticked against the list's order: the last row first.
    const QString firstTicked = order.at(2);
    const QString secondTicked = order.at(0);
    // The check on the remark further down runs only for a1, so a1 must be one of the two ticked
    // rows. Without this line a different list order would skip that check silently.
    ASSERT_TRUE(firstTicked == QStringLiteral("a1") || secondTicked == QStringLiteral("a1"))
        << "the remark is sent";
    tapRow(picker, firstTicked);
    tapRow(picker, secondTicked);
    // The page may be deleted once it closes; the guarded pointer then turns null where a raw one
    // would dangle.
    QPointer<SelectFriend> page(picker);
    picker->completeButton()->click();
    ASSERT_TRUE(test_wait::until([&] { return groupFrames().size() == 2; }));
    EXPECT_TRUE(test_wait::until([&] { return page.isNull() || nav().topPage() != page.data(); }));
    EXPECT_TRUE(toast().isEmpty()) << "a card picker closes without a toast";

    QStringList expected;
    // Walking the list and keeping the ticked ids gives the wanted sequence: for a list a1, b2, c3
    // with c3 ticked before a1, the result is a1, c3.
    for (const QString &id : order) {
        if (id == firstTicked || id == secondTicked)
            expected << id;
    }
    QStringList sentIds;
    for (const Protocol &f : groupFrames()) {
        EXPECT_EQ(f.typeu, 44);
        const Json body = json_util::parse(f.dataContent.value_or(QString())).value_or(Json::object());
        EXPECT_EQ(json_util::text(body, "t"), kGroup);
        EXPECT_EQ(json_util::integer(body, "ty"), 7);
        // The card travels as JSON text inside the message body, so it has to be parsed a second
        // time.
        const QString card = json_util::text(body, "m");
        const Json cardJson = json_util::parse(card).value_or(Json::object());
        QStringList keys;
        for (auto it = cardJson.begin(); it != cardJson.end(); ++it)
            keys << QString::fromStdString(it.key());
        // Key order is part of the check. It is not alphabetical, so a body with sorted keys would
        // fail.
        EXPECT_EQ(keys, (QStringList{"userId", "nickName"}));
        const QString id = json_util::text(cardJson, "userId");
        sentIds << id;
        if (id == QStringLiteral("a1"))
            EXPECT_EQ(json_util::text(cardJson, "nickName"), QStringLiteral("Aunt"))
                << "the remark is the name";
        if (id == QStringLiteral("b2"))
            EXPECT_EQ(json_util::text(cardJson, "nickName"), QStringLiteral("Bob"));
    }
    EXPECT_EQ(sentIds, expected) << "list order, not the order of the ticks";
}

TEST_F(SelectFriendTest, UserPickersReturnThePeopleInListOrderAndNoneAfterBack)
{
    // The outer optional stays empty until the coroutine has finished; the inner one is what
    // pickUsers() returned. This keeps "still waiting" apart from "finished with nobody", which is
    // what back gives.
    std::optional<std::optional<QList<SelectUserReturnEntity>>> picked;
    // The coroutine reaches its captures through this lambda object, so the lambda must stay alive
    // until the picking has ended.
    auto collect = [&](bool follows) -> QCoro::Task<void> {
        auto picking = people_picker::pickUsers(nav().topPage(), follows);
        picked = co_await std::move(picking);
    };

    auto running = collect(false);
    // pickUsers() pushes the page by itself, so the test recognises it by its type on top of the
    // navigator instead of calling open(), and must wait for loading separately.
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<SelectFriendReturnInfo *>(nav().topPage()); }));
    auto *picker = qobject_cast<SelectFriendReturnInfo *>(nav().topPage());
    ASSERT_TRUE(test_wait::until([&] { return picker->isLoaded(); }));
    const QStringList order = listed();
    tapRow(picker, order.at(2));
    tapRow(picker, order.at(0));
    picker->completeButton()->click();
    ASSERT_TRUE(test_wait::until([&] { return picked.has_value(); }));
    ASSERT_TRUE(picked->has_value());
    const QList<SelectUserReturnEntity> people = **picked;
    ASSERT_EQ(people.size(), 2);
    EXPECT_EQ(people.at(0).userId, order.at(0));
    EXPECT_EQ(people.at(1).userId, order.at(2));
    for (const SelectUserReturnEntity &p : people) {
        if (p.userId == QStringLiteral("a1"))
            EXPECT_EQ(p.nickname, QStringLiteral("Aunt"));
    }

    // Cleared so that the next wait on has_value() cannot be met by the first picker's result.
    picked.reset();
    auto again = collect(false);
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<SelectFriendReturnInfo *>(nav().topPage()); }));
    picker = qobject_cast<SelectFriendReturnInfo *>(nav().topPage());
    EXPECT_TRUE(tickedIds(picker).isEmpty()) << "a new picker starts without the last one's ticks";
    tapRow(picker, order.at(1));
    QTest::mouseClick(picker->backButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return picked.has_value(); }));
    EXPECT_FALSE(picked->has_value()) << "back returns none";
}

TEST_F(SelectFriendTest, TheFollowPickerListsAFollowedFriendOnceAfterTheFriends)
{
    // b2 is both a friend and followed, while z9 is only followed: three friends plus two followed
    // users less one shared gives the four rows expected below.
    contacts().setFollows(
        kOwn, {Json{{"userId", "z9"}, {"nickname", "Zed"}}, Json{{"userId", "b2"}, {"nickname", "Bob"}}});
    auto *picker = open(new SelectFriendReturnInfoAndFollow);
    const QStringList order = listed();
    EXPECT_EQ(order.count(QStringLiteral("b2")), 1) << "a followed friend is listed once";
    EXPECT_EQ(order.size(), 4);
    EXPECT_EQ(order.last(), QStringLiteral("z9")) << "followed users come after the friends";
    EXPECT_EQ(picker->list()->cellModel()->rowCount(), 4);
}

TEST_F(SelectFriendTest, ConfirmingWithNothingTickedOrNobodyListed)
{
    // With the clock under manual control the toast ends only when the test advances time, so both
    // its presence and its end can be asserted without real waiting.
    ui_clock::setManual(true);
    auto *picker = open(new SelectFriend(
        QVariant::fromValue(SelectFriendEntity{1, QStringLiteral("b2"), 0, QStringLiteral("Bob")})));
    picker->completeButton()->click();
    ASSERT_TRUE(test_wait::until([&] { return toast() == QStringLiteral("请选择用户"); }));
    EXPECT_EQ(nav().topPage(), picker);
    nav().pop();
    // One millisecond past the display time ends the toast, so the later checks for an empty toast
    // concern only the pages opened after this.
    ui_clock::advance(IMToast::displayDuration + std::chrono::milliseconds(1));
    ASSERT_TRUE(toast().isEmpty());

    // No friends at all: "完成" does nothing, for the card picker and the user picker alike.
    contacts().setRawFriendList(kOwn, Json::array());
    // SetUp() already filled the friend cache, so emptying the service's list has no effect on the
    // pickers until it is fetched again.
    loadFriends();
    ASSERT_TRUE(FriendVm::instance().friendList().isEmpty());
    const std::vector<PeoplePickerPage *> pages{new SelectFriend(QVariant::fromValue(SelectFriendEntity{
                                                    1, QStringLiteral("b2"), 0, QStringLiteral("Bob")})),
                                                new SelectFriendReturnInfo};
    for (PeoplePickerPage *page : pages) {
        open(page);
        QPointer<PeoplePickerPage> guard(page);
        page->completeButton()->click();
        ASSERT_TRUE(test_wait::until([&] { return !page->isSubmitting(); }));
        // Lets a late close or toast happen before the checks that neither did.
        test_wait::drain();
        EXPECT_EQ(nav().topPage(), page);
        EXPECT_TRUE(toast().isEmpty());
        nav().pop();
        test_wait::drain();
    }
    EXPECT_TRUE(groupFrames().isEmpty());
}

// The first field is the nickname and the second the id. Both written forms keep that order, and
// the comparison is on exact text.
TEST(SelectUserReturnEntityTest, WritesItsKeysAndTextInOrder)
{
    const SelectUserReturnEntity e{QStringLiteral("Aunt"), QStringLiteral("a1")};
    EXPECT_EQ(json_util::dump(e.toJson()), QStringLiteral(R"({"nickname":"Aunt","userId":"a1"})"));
    EXPECT_EQ(e.toString(), QStringLiteral("SelectUserReturnEntity{nickname: Aunt, userId: a1}"));
}

} // namespace select_friend_test
