/*
 * Checks the circle home's header, its entries, its dialogs and its share and report actions
 * against a devservice that can hold, refuse or answer the detail request. Much turns on two
 * sources of the same record: the one handed to openHome, which may be partial or come from a
 * peer's card, and the detail fetched afterwards, which replaces it. Holding the detail path shows
 * the page between the two, and refusing it leaves the page with the first alone.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/dynamics/views/dynamics_search.h"
#include "app/dynamics/views/publish_notes.h"
#include "app/dynamics/widgets/comment_menu_sheet.h"
#include "app/event/circle_avatar_update_event.h"
#include "app/event/circle_follow_event.h"
#include "app/event/dynamics_like_event.h"
#include "app/event/event_bus.h"
#include "app/event/refresh_event.h"
#include "app/main.h"
#include "app/views/chat/entity/forward_msg_entity.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/chat/select_people.h"
#include "app/views/circle/circle_leader_add_group_view.h"
#include "app/views/circle/circle_leader_admin_view.h"
#include "app/views/circle/widget/circle_announcement_dialog.h"
#include "app/views/circle/widget/circle_detail_dialog.h"
#include "app/views/legal/privacy_web_view.h"
#include "l10n/s.h"
#include "tests/circle_home/circle_home_fixture.h"

namespace circle_home_page_test {

using namespace circle_home_fixture;

using CircleHomePage = CircleHome;

TEST_F(CircleHomePage, ARecordWithAPictureShowsAtOnceOneWithoutWaitsForTheDetail)
{
    signInAs(kViewer);
    // The reply waits until releaseHeld, which leaves time to look at the page while it has only
    // the listed record.
    dev().holdPath(kDetailPath);
    openHome(listed());
    EXPECT_FALSE(home->isLoading()) << "a record with its picture shows its content at once";
    EXPECT_EQ(home->nameLabel()->text(), QStringLiteral("摄影"));
    EXPECT_EQ(home->levelBadge()->text(), QStringLiteral("LV.1")) << "no level yet";
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    // Only the waiting request is let go; the path itself stays held. The second page below is
    // therefore caught as well, and its round ends with unholdPath before the release.
    dev().releaseHeld(kDetailPath);
    settle();
    EXPECT_EQ(home->levelBadge()->text(), QStringLiteral("LV.4")) << "the detail replaced the record";
    EXPECT_EQ(home->descriptionLabel()->text(), QStringLiteral("拍照的人"));
    // The seeded name has eleven characters, of which the first six are kept and followed by three
    // dots.
    EXPECT_EQ(home->leaderNameLabel()->text(), QStringLiteral("张三的摄影圈...")) << "cut to 6";

    // openHome creates a window only when there is none, so deleting this one and clearing the
    // pointer gives the next record a page of its own.
    delete window;
    window = nullptr;
    openHome(Json{{"id", kCircle}, {"name", "摄影"}});
    EXPECT_TRUE(home->isLoading()) << "no picture: the spinner first";
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    dev().unholdPath(kDetailPath);
    dev().releaseHeld(kDetailPath);
    settle();
    EXPECT_FALSE(home->isLoading());
    EXPECT_EQ(home->topic().imgText(), QStringLiteral("https://pic.example.org/c.jpg"));
}

TEST_F(CircleHomePage, AFailedOrImpossibleDetailEndsTheLoadingOnTheGivenRecord)
{
    signInAs(kViewer);
    // With the detail refused, whatever the page shows must come from the record passed to
    // openHome, and the missing level falls back to LV.1.
    MessageEndpoints::of(dev()).refusePath(kDetailPath, QStringLiteral("不行"));
    openHome(Json{{"id", kCircle}, {"name", "只有名字"}, {"isCanApply", 0}});
    settle();
    EXPECT_FALSE(home->isLoading());
    EXPECT_EQ(home->nameLabel()->text(), QStringLiteral("只有名字"));
    EXPECT_EQ(home->levelBadge()->text(), QStringLiteral("LV.1"));

    delete window;
    window = nullptr;
    // Counted before the page opens, so the equal count at the end proves that a record without an
    // id sends no detail request at all, as opposed to sending one that fails.
    const int before = requestsTo(kDetailPath);
    openHome(Json{{"name", "无号"}});
    settle();
    EXPECT_FALSE(home->isLoading()) << "no id: the detail fails at once";
    EXPECT_EQ(requestsTo(kDetailPath), before);
}

TEST_F(CircleHomePage, TheHeaderShowsLevelLeaderAndItsEntriesOpenTheirPages)
{
    // The fields go into the devservice's circle and not into the record the page opens on, so the
    // expected values are those of the fetched detail. The third case overrides isCanApply alone,
    // which is why the default level 4 shows through as LV.4. An isCanApply of 1 hides the leader
    // row; 0 or a missing value shows it.
    struct Case {
        const char *name;
        Json fields;
        QString level;
        bool leaderShown;
    };
    const Case cases[] = {
        {"level given, may not apply", Json{{"level", 3}, {"isCanApply", 0}}, QStringLiteral("LV.3"), true},
        {"no level", Json{{"level", nullptr}}, QStringLiteral("LV.1"), true},
        {"may apply", Json{{"isCanApply", 1}}, QStringLiteral("LV.4"), false},
    };
    signInAs(kViewer);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        delete window;
        window = nullptr;
        seedCircle(c.fields);
        openHome(listed());
        settle();
        EXPECT_EQ(home->levelBadge()->text(), c.level);
        // isVisibleTo tells whether the row would show along with the home, so the answer does not
        // depend on the window being on screen.
        EXPECT_EQ(home->leaderRow()->isVisibleTo(home), c.leaderShown);
    }

    // The loop leaves the last case's page open, and the clicks below act on it. Each page opened
    // from here is popped before the next click, so that the home is on top again.
    QTest::mouseClick(home->levelBadge(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return topAs<PrivacyWebView>() != nullptr; }));
    nav->pop();
    QTest::mouseClick(home->groupsEntry(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return topAs<CircleLeaderAddGroupView>() != nullptr; }));
    EXPECT_EQ(topAs<CircleLeaderAddGroupView>()->circleId(), kCircle);
    EXPECT_FALSE(topAs<CircleLeaderAddGroupView>()->manage());
    nav->pop();
    QTest::mouseClick(home->searchButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return topAs<DynamicsSearch>() != nullptr; }));
    EXPECT_EQ(topAs<DynamicsSearch>()->articleType(), 2);
    EXPECT_EQ(topAs<DynamicsSearch>()->topicId(), QStringLiteral("12"));
}

TEST_F(CircleHomePage, TheManagementEntryIsForLeadersAndSubLeadersByTheUsersOwnService)
{
    struct Case {
        const char *name;
        QString viewer;
        Json record;
        CircleSortHome::Origin origin;
        bool refuseDetail;
        bool shown;
    };
    using O = CircleSortHome::Origin;
    // With the detail refused, the record is all the page has. A circlePlace of "1" or "2" then
    // shows the entry if the record came from the service, while the same "1" on a peer's card
    // does not. For a card or a chip the entry has to wait for the detail, which the devservice
    // answers for the signed-in user: kAuthor is the seeded master and gets it, kViewer does not.
    const Case cases[] = {
        {"service record of a leader", kViewer, listed({{"circlePlace", "1"}}), O::service, true, true},
        {"service record of a sub-leader", kViewer, listed({{"circlePlace", "2"}}), O::service, true, true},
        {"service record of a member", kViewer, listed({{"circlePlace", "0"}}), O::service, true, false},
        {"a card saying leader, detail refused", kViewer, listed({{"circlePlace", "1"}}), O::peerCard, true,
         false},
        {"a card saying leader, detail a member", kViewer, listed({{"circlePlace", "1"}}), O::peerCard, false,
         false},
        {"a card of the real leader, detail given", kAuthor, listed(), O::peerCard, false, true},
        {"a chip, detail given to the leader", kAuthor, Json{{"id", kCircle}, {"name", "摄影"}}, O::idOnly,
         false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        delete window;
        window = nullptr;
        signInAs(c.viewer);
        // All cases share one devservice, so a refusal set by an earlier case has to be lifted
        // explicitly before a case that needs the detail.
        if (c.refuseDetail)
            MessageEndpoints::of(dev()).refusePath(kDetailPath, QStringLiteral("不行"));
        else
            MessageEndpoints::of(dev()).allowPath(kDetailPath);
        openHome(c.record, c.origin);
        settle();
        EXPECT_EQ(home->manageButton()->isVisibleTo(home), c.shown);
    }
    // This click uses the page of the last case, so the case at the end of the table has to be one
    // that shows the button.
    QTest::mouseClick(home->manageButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return topAs<CircleLeaderAdminView>() != nullptr; }));
    EXPECT_EQ(topAs<CircleLeaderAdminView>()->circleId(), kCircle);
}

TEST_F(CircleHomePage, ACardsFollowAndSignInStateWaitsForTheUsersOwnDetail)
{
    signInAs(kViewer);
    MessageEndpoints::of(dev()).refusePath(kDetailPath, QStringLiteral("不行"));
    // The card claims both a follow and a sign-in. With the detail refused nothing confirms
    // either, and the button stays at the follow step.
    openHome(listed({{"isSubscribe", true}, {"isSign", true}}), CircleSortHome::Origin::peerCard);
    settle();
    EXPECT_EQ(home->followButton()->text(), QStringLiteral("关注"))
        << "the sender's follow is not the user's";
}

TEST_F(CircleHomePage, FollowFiresOnceTurnsToSignInAndCountsTheNewMember)
{
    signInAs(kViewer);
    seedPosts(3);
    QObject listener;
    int follows = 0;
    app_main::eventBus().on<CircleFollowEvent>(&listener, [&](const CircleFollowEvent &e) {
        EXPECT_EQ(e.circleId, kCircle);
        ++follows;
    });
    openHome(listed());
    settle();
    ASSERT_EQ(home->followButton()->text(), QStringLiteral("关注"));
    // Taken after the first page has loaded, so any request beyond this count would be caused by
    // the follow.
    const int pages = requestsTo(kPostsPath);
    QTest::mouseClick(home->followButton(), Qt::LeftButton);
    settle();
    // A second event arriving during settle() would bring the count to 2 and make this wait fail,
    // so it checks for exactly one event and not for at least one.
    ASSERT_TRUE(test_wait::until([&] { return follows == 1; }));
    EXPECT_EQ(home->followButton()->text(), S::current()->circle_check_in());
    EXPECT_EQ(requestsTo(kPostsPath), pages) << "following does not reload the posts";
    EXPECT_TRUE(CircleEndpoints::of(dev()).followedBy(kViewer).contains(kCircle));

    // The sheet is on top as soon as the call returns, so it is read without waiting. Its rows are
    // looked up by their displayed text.
    home->showMoreSheet();
    ASSERT_NE(topAs<CommentMenuSheet>(), nullptr);
    EXPECT_EQ(topAs<CommentMenuSheet>()->rows(),
              QStringList({S::current()->circle_details(), QStringLiteral("分享"), QStringLiteral("举报"),
                           S::current()->cancel()}));
    QTest::mouseClick(topAs<CommentMenuSheet>()->row(S::current()->circle_details()), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return topAs<CircleDetailDialog>() != nullptr; }));
    EXPECT_EQ(topAs<CircleDetailDialog>()->valueOf(S::current()->circle_member_count()), QStringLiteral("8人"))
        << "7 before the follow";
}

TEST_F(CircleHomePage, TheDialogsShowWhatTheRecordHoldsOrTheirDefaults)
{
    signInAs(kViewer);
    // Both fields are sent as null, while todayActive is not seeded at all. The dialogs must cope
    // with either form of absence: the notice becomes 暂无公告 and both counts read 0人.
    seedCircle(Json{{"notice", nullptr}, {"subscribes", nullptr}});
    openHome(listed());
    settle();
    QTest::mouseClick(home->announcementRow(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(test_wait::until([&] { return topAs<CircleAnnouncementDialog>() != nullptr; }));
    EXPECT_EQ(topAs<CircleAnnouncementDialog>()->contentLabel()->text(), QStringLiteral("暂无公告"));
    EXPECT_EQ(topAs<CircleAnnouncementDialog>()->titleLabel()->text(), S::current()->circle_notice_title());
    QTest::mouseClick(topAs<CircleAnnouncementDialog>()->confirmButton(), Qt::LeftButton);
    // The dialog is gone as soon as the click returns, with no wait in between.
    EXPECT_EQ(topAs<CircleAnnouncementDialog>(), nullptr);

    home->showCircleDetail();
    auto *detail = topAs<CircleDetailDialog>();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->valueOf(S::current()->circle_active_today()), QStringLiteral("0人"));
    EXPECT_EQ(detail->valueOf(S::current()->circle_member_count()), QStringLiteral("0人"));
    EXPECT_EQ(detail->valueOf(S::current()->circle_profile_label()), QString());
    QTest::mouseClick(detail->closeButton(), Qt::LeftButton);
    EXPECT_EQ(topAs<CircleDetailDialog>(), nullptr);

    // A notice changed since: the row reads it afresh; a refused detail opens nothing and keeps the record.
    seedCircle(Json{{"notice", "周六外拍"}});
    QTest::mouseClick(home->announcementRow(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(test_wait::until([&] { return topAs<CircleAnnouncementDialog>() != nullptr; }));
    EXPECT_EQ(topAs<CircleAnnouncementDialog>()->contentLabel()->text(), QStringLiteral("周六外拍"));
    topAs<CircleAnnouncementDialog>()->dismiss();
    // A copy taken before the refused request. The devservice already holds another notice and
    // name by then, so comparing the whole record shows that neither slipped in.
    const TopicEntity kept = home->topic();
    seedCircle(Json{{"notice", "又变了"}, {"name", "新名"}});
    MessageEndpoints::of(dev()).refusePath(kDetailPath, QStringLiteral("不行"));
    QTest::mouseClick(home->announcementRow(), Qt::LeftButton);
    settle();
    EXPECT_EQ(topAs<CircleAnnouncementDialog>(), nullptr);
    EXPECT_EQ(home->topic(), kept);
}

TEST_F(CircleHomePage, PublishingAsksASignedOutUserToSignInFirst)
{
    // No signInAs comes first, so the page opens signed out. The depth is read once the page has
    // settled, which leaves the click as the cause of the one extra page.
    openHome(listed());
    settle();
    const int depth = nav->depth();
    QTest::mouseClick(home->publishButton(), Qt::LeftButton);
    test_wait::drain();
    EXPECT_EQ(loginPrompts, 1);
    EXPECT_EQ(topAs<PublishNotes>(), nullptr);
    EXPECT_EQ(nav->depth(), depth + 1) << "the login dialog only";
}

// The conversion is a static function and needs neither a devservice nor a window. Text that is
// not a whole number gives 0 altogether: "3.5" is not cut down to 3.
TEST(CircleDetailFacts, TodayActiveReadsAsAWholeNumberOrZero)
{
    const std::pair<QString, std::int64_t> cases[] = {
        {QStringLiteral("12"), 12}, {QStringLiteral("null"), 0}, {QString(), 0},
        {QStringLiteral("x"), 0},   {QStringLiteral("3.5"), 0},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(CircleDetailDialog::todayActiveOf(text), expected) << text.toStdString();
}

TEST_F(CircleHomePage, TheMoreSheetSharesTheRecordToAChatAndReportsTheCircle)
{
    signInAs(kViewer);
    openHome(listed());
    settle();
    home->showMoreSheet();
    QTest::mouseClick(topAs<CommentMenuSheet>()->row(QStringLiteral("分享")), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return topAs<SelectPeople>() != nullptr; }));
    const std::optional<QVariant> &argument = topAs<SelectPeople>()->argument();
    ASSERT_TRUE(argument && argument->canConvert<ForwardMsgEntity>());
    const auto entity = argument->value<ForwardMsgEntity>();
    EXPECT_EQ(entity.type, ForwardMsgEntity::kOneByOne);
    // The forward carries a single chat record whose text is the circle's JSON. Parsing it and
    // comparing it with the page's record covers all the fields at once.
    ASSERT_TRUE(entity.message && entity.message->size() == 1);
    const ChatRecord &card = entity.message->front();
    EXPECT_EQ(card.msgType, 19);
    const auto body = json_util::parse(card.text.value_or(QString()));
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*body, home->topic().toJson()) << "the record as the card's body";
    // listed() has no description, so finding one here shows that the record being shared is the
    // one the detail replaced.
    EXPECT_EQ((*body)["description"], "拍照的人");
    nav->pop();

    home->showMoreSheet();
    QTest::mouseClick(topAs<CommentMenuSheet>()->row(QStringLiteral("举报")), Qt::LeftButton);
    auto *report = topAs<ReportSelectView>();
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->reportType(), ReportSelectView::kWork);
    ASSERT_TRUE(report->reportModel().has_value());
    // The report names the circle by its id as text, and the circle's master as the user reported.
    EXPECT_EQ(report->reportModel()->workId, QStringLiteral("12"));
    EXPECT_EQ(report->reportModel()->toUserId, kAuthor);
    EXPECT_EQ(report->reportModel()->workType, std::int64_t(ReportWorkType::quanzi));
}

TEST_F(CircleHomePage, AnAvatarEventForThisCircleReplacesItsPicture)
{
    signInAs(kViewer);
    openHome(listed());
    settle();
    app_main::eventBus().fire(
        CircleAvatarUpdateEvent{99, QStringLiteral("https://pic.example.org/other.jpg")});
    app_main::eventBus().fire(
        CircleAvatarUpdateEvent{kCircle, QStringLiteral("https://pic.example.org/new.jpg")});
    test_wait::drain();
    // The opening record and the detail both carry c.jpg, so new.jpg can only have come from the
    // event for circle 12.
    EXPECT_EQ(home->topic().imgText(), QStringLiteral("https://pic.example.org/new.jpg"));
}

} // namespace circle_home_page_test
