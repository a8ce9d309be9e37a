// The members page, its ban button, the sub-leader page and its picker, over the in-process devservice.
#include <QLabel>
#include <QPushButton>

#include "app/components/confirm_dialog.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/list/refresh_list_view.h"
#include "app/views/circle/circle_leader_admin_people_view.h"
#include "app/views/circle/circle_leader_admin_set_little_view.h"
#include "app/views/circle/widget/circle_member_rows.h"
#include "tests/circle_admin/circle_members_fixture.h"

namespace circle_members_test {

using namespace circle_members_fixture;

class CircleMembersTest : public CircleMembers {
protected:
    // The circle is not seeded in SetUp, since each test needs another number of members.
    // seedCircle must therefore have run before this is called.
    CircleLeaderAdminPeopleView *openPeople()
    {
        auto *page = push(new CircleLeaderAdminPeopleView(5));
        settle();
        return page;
    }

    static QString row(CircleLeaderAdminPeopleView *page, int r, const char *region)
    {
        return textOf(page->delegate(), page->list(), r, region);
    }
};

TEST_F(CircleMembersTest, AFullPageKeepsLoadMoreAndTheNextEmptyPageEndsIt)
{
    seedCircle(18); // the leader, the sub-leader and 18 followers: exactly one page
    CircleLeaderAdminPeopleView *page = openPeople();
    EXPECT_EQ(page->model()->size(), 20);
    // Twenty rows fill the page size of 20, so the list cannot know yet that nothing follows and
    // keeps offering more.
    EXPECT_TRUE(page->model()->hasMore());
    EXPECT_EQ(page->totalLabel()->text(), QStringLiteral("总用户：20"));
    EXPECT_EQ(sent(kMembersPath, "pageNo"), "1");
    EXPECT_EQ(sent(kMembersPath, "pageSize"), "20");
    EXPECT_EQ(sent(kMembersPath, "circleId"), "5");

    // Without an argument loadData asks for the page after the last one; with true it starts over
    // and replaces the rows.
    page->loadData();
    settle();
    EXPECT_EQ(sent(kMembersPath, "pageNo"), "2");
    EXPECT_EQ(page->model()->size(), 20);
    // The empty second page is what ends the list. The rows already there and the total stay as
    // they were.
    EXPECT_FALSE(page->model()->hasMore());
    EXPECT_EQ(page->totalLabel()->text(), QStringLiteral("总用户：20"));
}

TEST_F(CircleMembersTest, SearchesStartAgainAtPageOneAndLoadMoreSendsTheBoxAsItIsNow)
{
    // 50 followers plus the leader and the sub-leader make 52 members, so two pages give 40 rows
    // and a third page would still have some.
    seedCircle(50, {{"3001", "Abe"}, {"3002", "Abby"}});
    CircleLeaderAdminPeopleView *page = openPeople();
    page->loadData();
    settle();
    ASSERT_EQ(page->model()->size(), 40);
    EXPECT_EQ(sent(kMembersPath, "pageNo"), "2");

    // Typed, not submitted: nothing is asked until the next load more, which carries the text.
    page->searchBox()->setText(QStringLiteral("Ab"));
    settle();
    EXPECT_EQ(sent(kMembersPath, "pageNo"), "2");
    // The page number simply goes on to 3 although the filter is new. "Ab" matches only two
    // members, far fewer than the 40 skipped, so the reply is empty and the old rows stay.
    page->loadData();
    settle();
    EXPECT_EQ(sent(kMembersPath, "pageNo"), "3");
    EXPECT_EQ(sent(kMembersPath, "nickname"), "Ab");
    EXPECT_EQ(page->model()->size(), 40) << "page 3 of the two matches is empty";
    EXPECT_FALSE(page->model()->hasMore());

    // A submitted search after three pages starts again at page 1 and replaces the list.
    submit(page->searchBox(), QStringLiteral("Abe"));
    settle();
    EXPECT_EQ(sent(kMembersPath, "pageNo"), "1");
    EXPECT_EQ(sent(kMembersPath, "nickname"), "Abe");
    // One row instead of 41 proves that a submitted search replaces the list and does not append
    // to it.
    ASSERT_EQ(page->model()->size(), 1);
    EXPECT_EQ(row(page, 0, "name"), QStringLiteral("Abe"));
    EXPECT_EQ(page->totalLabel()->text(), QStringLiteral("总用户：1"));

    submit(page->searchBox(), QString());
    settle();
    EXPECT_EQ(sent(kMembersPath, "pageNo"), "1");
    // An empty box leaves the key out altogether; no empty text is sent.
    EXPECT_EQ(sent(kMembersPath, "nickname"), "<absent>");
    EXPECT_EQ(page->model()->size(), 20);
    EXPECT_EQ(page->totalLabel()->text(), QStringLiteral("总用户：52"));
}

TEST_F(CircleMembersTest, ASearchSubmittedWhileThePageLoadsWinsOverThatLoad)
{
    seedCircle(3, {{"3001", "Abe"}});
    // The held reply carries a total and a name that the real data does not have, so it would be
    // noticed if it ever reached the page.
    DevService::Reply held = ok(Json{{"total", 7}, {"list", {Json{{"userId", 9}, {"nickname", "stale"}}}}});
    held.hold = true;
    dev().queueReply(kMembersPath, held);
    auto *page = push(new CircleLeaderAdminPeopleView(5));
    // Waiting until the service really holds the first request makes sure that the search overlaps
    // it. Otherwise the order of the two would be left to chance.
    ASSERT_TRUE(test_wait::until([this] { return dev().heldCount() == 1; }));
    submit(page->searchBox(), QStringLiteral("Abe"));
    // The search is answered by the service itself while the first reply is still held back, so
    // the newer answer arrives first.
    ASSERT_TRUE(test_wait::until([&] { return page->model()->size() == 1; }));
    // Now the older reply comes in last. It must change neither the rows nor the total.
    dev().releaseHeld();
    settle();
    ASSERT_EQ(page->model()->size(), 1);
    EXPECT_EQ(row(page, 0, "name"), QStringLiteral("Abe"));
    EXPECT_EQ(page->totalLabel()->text(), QStringLiteral("总用户：1"));
    // Dropping the late reply must not leave the list marked as loading.
    EXPECT_FALSE(page->model()->isLoading());
}

TEST_F(CircleMembersTest, RowsShowRoleAndBanAndTheButtonFlipsEveryRowOfThatMember)
{
    seedCircle(1);
    CircleLeaderAdminPeopleView *page = openPeople();
    ASSERT_EQ(page->model()->size(), 3);
    struct Expected {
        const char *name;
        const char *role;
        const char *banned;
        const char *button;
    };
    // The leader comes first, then the sub-leader, then follower 3001. That one has no account,
    // hence the empty name, but can be banned like the others.
    const Expected before[] = {{"Leader", "圈主", "<none>", "封禁"},
                               {"Bob", "小圈主", "<none>", "封禁"},
                               {"", "<none>", "<none>", "封禁"}};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(row(page, r, "name"), QString::fromUtf8(before[r].name));
        EXPECT_EQ(row(page, r, "role"), QString::fromUtf8(before[r].role));
        EXPECT_EQ(row(page, r, "banned"), QString::fromUtf8(before[r].banned));
        EXPECT_EQ(row(page, r, "ban"), QString::fromUtf8(before[r].button));
    }
    // The avatar opens the member's profile, as the avatar view does.
    QStringList profiles;
    const auto opener = HttpHeaderNetWorkImage::profileOpener;
    HttpHeaderNetWorkImage::profileOpener = [&profiles](QWidget *, const QString &uid) { profiles << uid; };
    tapRow(page->delegate(), page->list(), 1, "avatar");
    HttpHeaderNetWorkImage::profileOpener = opener;
    EXPECT_EQ(profiles, QStringList{QStringLiteral("1002")});
    // The avatar and the ban button share a row, so this makes sure the tap on one did not set off
    // the other.
    EXPECT_FALSE(dev().lastRequest(kBanPath).has_value());

    // The leader bans their own row: the service allows it and the row reads banned, no confirmation.
    tapRow(page->delegate(), page->list(), 0, "ban");
    settle();
    EXPECT_EQ(sent(kBanPath, "userId"), "1001");
    EXPECT_TRUE(CircleEndpoints::of(dev()).isBanned(5, QStringLiteral("1001")));
    EXPECT_EQ(row(page, 0, "role"), QStringLiteral("圈主"));
    EXPECT_EQ(row(page, 0, "banned"), QStringLiteral("已封禁"));
    EXPECT_EQ(row(page, 0, "ban"), QStringLiteral("解禁"));
    // A banned member still counts as a member, so the total stays at 3.
    EXPECT_EQ(page->totalLabel()->text(), QStringLiteral("总用户：3"));

    // The same member listed twice (the membership moved between pages) flips in both rows.
    const Json twice =
        Json{{"total", 2},
             {"list",
              {Json{{"userId", 1002}, {"nickname", "Bob"}, {"circlePlace", 2}, {"isBan", 0}},
               Json{{"userId", 1002}, {"nickname", "Bob"}, {"circlePlace", 2}, {"isBan", 0}}}}};
    dev().queueReply(kMembersPath, ok(twice));
    // Starting over replaces the three rows with the two queued ones, both for user 1002.
    page->loadData(true);
    settle();
    ASSERT_EQ(page->model()->size(), 2);
    // Only row 1 is tapped, yet both rows must change: the new state is applied by user id and not
    // by row.
    tapRow(page->delegate(), page->list(), 1, "ban");
    settle();
    EXPECT_EQ(row(page, 0, "ban"), QStringLiteral("解禁"));
    EXPECT_EQ(row(page, 1, "ban"), QStringLiteral("解禁"));
    // A refused switch changes nothing.
    dev().queueReply(kBanPath, DevService::plainReply(10001, nullptr, QStringLiteral("没有管理权限")));
    // The queued reply has 10001 where a success has 10000. The member is banned at this point, so
    // a wrongly applied switch would turn the button back to "封禁".
    tapRow(page->delegate(), page->list(), 0, "ban");
    settle();
    EXPECT_EQ(row(page, 0, "ban"), QStringLiteral("解禁"));
    EXPECT_EQ(row(page, 1, "banned"), QStringLiteral("已封禁"));
}

TEST_F(CircleMembersTest, TheTotalReadsZeroUntilAGoodRecordAndAMistypedRecordCountsAsFailed)
{
    seedCircle(2);
    // The total of 7 comes with an empty list, so the label can only be showing the reported total
    // and not a count of rows.
    DevService::Reply held = ok(Json{{"total", 7}, {"list", Json::array()}});
    held.hold = true;
    dev().queueReply(kMembersPath, held);
    auto *page = push(new CircleLeaderAdminPeopleView(5));
    // Holding the reply gives the test a moment in which the page is up but has no record yet;
    // without it the 0 could not be seen reliably.
    ASSERT_TRUE(test_wait::until([this] { return dev().heldCount() == 1; }));
    EXPECT_EQ(page->totalLabel()->text(), QStringLiteral("总用户：0"));
    dev().releaseHeld();
    settle();
    EXPECT_EQ(page->totalLabel()->text(), QStringLiteral("总用户：7"));
    EXPECT_EQ(page->model()->size(), 0);
    EXPECT_FALSE(page->model()->hasMore());

    // A good load sets the known state that each failing case below must leave alone: two
    // followers, the leader and the sub-leader make 4.
    page->loadData(true);
    settle();
    ASSERT_EQ(page->model()->size(), 4);
    // Each case has a single value of the wrong kind. Their totals are 3 or 1, so a label still
    // reading 4 shows that nothing of a failed record was taken over, not even a total that was
    // fine in itself.
    struct Case {
        const char *name;
        Json data;
    } const cases[] = {
        {"total as text", Json{{"total", "3"}, {"list", Json::array()}}},
        {"a boolean as a number", Json{{"total", 3}, {"isFirstPage", 1}}},
        {"a member's id as text", Json{{"total", 1}, {"list", {Json{{"userId", "1001"}}}}}},
        {"page links as texts", Json{{"total", 1}, {"navigatepageNums", {"1"}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dev().queueReply(kMembersPath, ok(c.data));
        // A full restart is the harder case: the old rows may go only once the new record has been
        // read, or a failure would leave an empty list.
        page->loadData(true);
        settle();
        EXPECT_TRUE(page->model()->hasError());
        EXPECT_EQ(page->model()->size(), 4);
        EXPECT_EQ(page->totalLabel()->text(), QStringLiteral("总用户：4"));
    }
}

TEST(CircleAdminPeopleEntityTest, ReadsEveryKeyOptionallyAndWritesThemInTheServiceOrder)
{
    // The sample is consistent in itself: with 21 members and 20 to a page, page 2 holds the
    // single row 21 and has no next page.
    const Json full = Json::parse(R"({"total":21,"list":[{"userId":7,"nickname":"A","circlePlace":1,
        "userAvatarFileName":"a.png","isBan":1}],"pageNum":2,"pageSize":20,"size":1,"startRow":21,"endRow":21,
        "pages":2,"prePage":1,"nextPage":0,"isFirstPage":false,"isLastPage":true,"hasPreviousPage":true,
        "hasNextPage":false,"navigatePages":8,"navigatepageNums":[1,2],"navigateFirstPage":1,
        "navigateLastPage":2})");
    const auto page = CircleAdminPeopleEntity::fromJson(full);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->toJson(), full);
    // The ban arrives as a number, and 1 reads as banned.
    EXPECT_TRUE(page->list->front().banned());

    // A null list is treated like a missing one and does not fail the record; entries() then gives
    // 0.
    const auto bare = CircleAdminPeopleEntity::fromJson(Json{{"list", nullptr}});
    ASSERT_TRUE(bare.has_value());
    EXPECT_FALSE(bare->list.has_value());
    EXPECT_EQ(bare->entries(), 0);
    EXPECT_TRUE(bare->navigatepageNums.isEmpty());
    const Json written = bare->toJson();
    // Writing differs by key: a list that was not there is left out, while the page numbers are
    // written as an empty array. "total" comes first even though it was never read.
    EXPECT_FALSE(written.contains("list"));
    EXPECT_EQ(written.begin().key(), "total");
    EXPECT_EQ(written["navigatepageNums"], Json::array());

    // Missing is fine but a wrong kind is not: the text "false" is no boolean, 2.5 is no whole
    // number, and the ban must be a number, not a boolean.
    EXPECT_FALSE(CircleAdminPeopleEntity::fromJson(Json::array()).has_value());
    EXPECT_FALSE(CircleAdminPeopleEntity::fromJson(Json{{"list", "x"}}).has_value());
    EXPECT_FALSE(CircleAdminPeopleEntity::fromJson(Json{{"hasNextPage", "false"}}).has_value());
    EXPECT_FALSE(CircleAdminPeopleEntity::fromJson(Json{{"pages", 2.5}}).has_value());
    EXPECT_FALSE(CircleAdminPeopleDetailEntity::fromJson(Json{{"isBan", true}}).has_value());
    EXPECT_FALSE(CircleAdminPeopleDetailEntity::fromJson(Json{{"nickname", 3}}).has_value());
}

// ---- Sub-leaders

class SubLeadersTest : public CircleMembersTest {
protected:
    // Mode 1 appoints and mode 2 dismisses; the same number goes out as `type` when the choice is
    // sent.
    CircleLeaderAdminSelectPeopleView *openPicker(int mode)
    {
        auto *picker = push(new CircleLeaderAdminSelectPeopleView(5, mode));
        settle();
        return picker;
    }

    // Returns the user ids in the order shown, not the nicknames, because a member may have none.
    // "?" stands for a record without an id.
    static QStringList names(CircleLeaderAdminSelectPeopleView *picker)
    {
        QStringList out;
        for (const CircleAdminPeopleDetailEntity &m : picker->model()->records())
            out << (m.userId ? QString::number(*m.userId) : QStringLiteral("?"));
        return out;
    }
};

TEST_F(SubLeadersTest, TheCountReadsWhatTheServiceReportsAgainstAFixedFive)
{
    seedCircle(1);
    auto *page = push(new CircleLeaderAdminSetLittleView(5));
    settle();
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("1/5")) << "the sub-leader 1002";
    // Six records are one more than the five in the label. The count is neither capped nor treated
    // as an error, so "6/5" is expected.
    Json six = Json::array();
    for (int i = 0; i < 6; ++i)
        six.push_back(Json{{"userId", 2000 + i}, {"circlePlace", 2}});
    dev().queueReply(kSubLeadersPath, ok(six));
    // The spy has to exist before the reload starts, since the reload runs detached and its signal
    // is the only sign that it ended.
    QSignalSpy reloaded(page, &CircleLeaderAdminSetLittleView::reloaded);
    startDetached(page->reload(), "test");
    ASSERT_TRUE(test_wait::until([&] { return reloaded.size() == 1; }));
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("6/5"));
    // A failed reload keeps what was shown.
    dev().queueReply(kSubLeadersPath, DevService::plainReply(10001, nullptr, QStringLiteral("没有管理权限")));
    startDetached(page->reload(), "test");
    // The signal also comes after a failed reload, so the test can wait for it in both cases.
    ASSERT_TRUE(test_wait::until([&] { return reloaded.size() == 2; }));
    EXPECT_EQ(page->countLabel()->text(), QStringLiteral("6/5"));
}

TEST_F(SubLeadersTest, AppointingOffersPlainMembersSearchesKeepTheChoiceAndTheChoiceIsSent)
{
    // The seeded members still matter although the picker's list is canned: the appointment at the
    // end goes to the real service, which must know 3003.
    seedCircle(4, {{"3001", "Abe"}, {"3002", "abby"}, {"3003", "Abner"}});
    // As the service lists them, with 3004 sent without a nickname.
    Json members = Json::array();
    members.push_back(Json{{"userId", 1001}, {"nickname", "Leader"}, {"circlePlace", 1}, {"isBan", 0}});
    // "Abbot" would match the search for "Ab" below. It never shows up because its place is 2, so
    // this row proves that the offer is limited by place as well as by name.
    members.push_back(Json{{"userId", 1002}, {"nickname", "Abbot"}, {"circlePlace", 2}, {"isBan", 0}});
    for (const auto &[id, name] : {std::pair{3001, "Abe"}, std::pair{3002, "abby"}, std::pair{3003, "Abner"}})
        members.push_back(Json{{"userId", id}, {"nickname", name}, {"circlePlace", 0}, {"isBan", 0}});
    // A ban does not keep a member out of the offer; only the place does.
    members.push_back(Json{{"userId", 3004}, {"circlePlace", 0}, {"isBan", 1}});
    dev().queueReply(kMembersPath, ok(Json{{"total", 6}, {"list", members}}));
    CircleLeaderAdminSelectPeopleView *picker = openPicker(1);
    // The picker asks for one page of 1000 and not for pages of 20, and the searches below then
    // narrow the rows it has.
    EXPECT_EQ(sent(kMembersPath, "pageNo"), "1");
    EXPECT_EQ(sent(kMembersPath, "pageSize"), "1000");
    EXPECT_EQ(sent(kMembersPath, "nickname"), "<absent>");
    EXPECT_EQ(names(picker), (QStringList{"3001", "3002", "3003", "3004"}));
    EXPECT_EQ(picker->actionButton()->text(), QStringLiteral("添加"));

    // Nothing chosen: a toast and no request.
    dev().clearRequests();
    QTest::mouseClick(picker->actionButton(), Qt::LeftButton);
    EXPECT_EQ(toastText(), QStringLiteral("请选择用户"));
    EXPECT_FALSE(dev().lastRequest(kSetSubLeadersPath).has_value());

    // Choose, unchoose, choose: one entry.
    for (int i = 0; i < 3; ++i)
        tapRow(picker->delegate(), picker->list(), 2, "name");
    // Three taps leave the row chosen, since an odd number of switches ends where a single one
    // does. Row 2 is 3003.
    EXPECT_EQ(picker->chosen().size(), 1);
    EXPECT_EQ(picker->actionButton()->text(), QStringLiteral("添加(1)"));
    EXPECT_EQ(textOf(picker->delegate(), picker->list(), 2, "mark"), QStringLiteral("chosen"));

    // "Ab" is case-sensitive; the member without a nickname always shows; the choice survives.
    submit(picker->searchBox(), QStringLiteral("Ab"));
    EXPECT_EQ(names(picker), (QStringList{"3001", "3003", "3004"}));
    // 3003 has moved from row 2 to row 1 because "abby" dropped out. Its mark moved along, so the
    // choice is kept by member and not by row.
    EXPECT_EQ(textOf(picker->delegate(), picker->list(), 1, "mark"), QStringLiteral("chosen"));
    // The avatar chooses the row here; unlike on the members page it opens no profile. Row 0 is
    // 3001, chosen second.
    tapRow(picker->delegate(), picker->list(), 0, "avatar");
    EXPECT_EQ(picker->actionButton()->text(), QStringLiteral("添加(2)"));
    submit(picker->searchBox(), QString());
    EXPECT_EQ(names(picker).size(), 4);

    QTest::mouseClick(picker->actionButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(sent(kSetSubLeadersPath, "type"), "1");
    // The ids are joined by commas in the order of choice, so 3003 comes before 3001 although it
    // is listed after it.
    EXPECT_EQ(sent(kSetSubLeadersPath, "userIds"), "3003,3001");
    // Place 2 is that of a sub-leader, so the service really carried out the appointment.
    EXPECT_EQ(CircleEndpoints::of(dev()).placeOf(5, QStringLiteral("3003")), 2);
    EXPECT_NE(topAs<CircleLeaderAdminSelectPeopleView>(), picker);
}

TEST_F(SubLeadersTest, DismissingOffersTheLeaderAsksFirstAndClosesThePickerOnceTheServiceAgreed)
{
    seedCircle(2);
    // The picker is opened through the page's own row and not pushed by the test, because the page
    // must later notice that it closed and reload.
    auto *page = push(new CircleLeaderAdminSetLittleView(5));
    settle();
    QTest::mouseClick(page->dismissRow(), Qt::LeftButton);
    settle();
    auto *picker = topAs<CircleLeaderAdminSelectPeopleView>();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->mode(), 2);
    // The followers 3001 and 3002 are missing: only those with a place in the circle are offered,
    // and that includes the leader.
    EXPECT_EQ(names(picker), (QStringList{"1001", "1002"}));
    tapRow(picker->delegate(), picker->list(), 0, "name");
    tapRow(picker->delegate(), picker->list(), 1, "name");
    EXPECT_EQ(picker->actionButton()->text(), QStringLiteral("移除(2)"));

    // The service refuses to dismiss the leader: the picker stays with its choice.
    dev().clearRequests();
    QTest::mouseClick(picker->actionButton(), Qt::LeftButton);
    auto *dialog = topAs<ConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("提示"));
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("确定移除小圈主"));
    // Cancelling sends nothing and leads back to the same picker, so the second attempt starts
    // with the choice still made.
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(dev().lastRequest(kSetSubLeadersPath).has_value());
    EXPECT_EQ(topAs<CircleLeaderAdminSelectPeopleView>(), picker);

    QTest::mouseClick(picker->actionButton(), Qt::LeftButton);
    ASSERT_NE(topAs<ConfirmDialog>(), nullptr);
    QTest::mouseClick(topAs<ConfirmDialog>()->confirmButton(), Qt::LeftButton);
    // This request reaches the real service, which turns down the whole choice because 1001 is in
    // it.
    settle();
    EXPECT_EQ(sent(kSetSubLeadersPath, "circleId"), "5");
    EXPECT_EQ(sent(kSetSubLeadersPath, "type"), "2");
    EXPECT_EQ(sent(kSetSubLeadersPath, "userIds"), "1001,1002");
    EXPECT_EQ(topAs<CircleLeaderAdminSelectPeopleView>(), picker);
    // The choice survives the refusal, so the user can change it or try again without tapping the
    // rows anew.
    EXPECT_EQ(picker->chosen().size(), 2);

    // Agreed: the picker closes and the page reloads its count.
    dev().queueReply(kSetSubLeadersPath, ok(nullptr));
    // Both replies are queued before the click, since the reload follows the agreed request
    // without another step by the test.
    dev().queueReply(kSubLeadersPath, ok(Json::array({Json{{"userId", 1001}, {"circlePlace", 1}}})));
    QTest::mouseClick(picker->actionButton(), Qt::LeftButton);
    QTest::mouseClick(topAs<ConfirmDialog>()->confirmButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(topAs<CircleLeaderAdminSetLittleView>(), page);
    // The picker is already gone while the page may still be waiting for its list, so the label is
    // polled. On failure the message shows what it read last.
    EXPECT_TRUE(test_wait::until([&] { return page->countLabel()->text() == QStringLiteral("1/5"); }))
        << page->countLabel()->text().toStdString();
}

} // namespace circle_members_test
