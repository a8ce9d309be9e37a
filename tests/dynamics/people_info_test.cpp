#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "app/components/choice_sheet.h"
#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/dynamics/views/dynamics_search.h"
#include "app/dynamics/views/follow_view.h"
#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/dynamics/vm/follow_vm.h"
#include "app/dynamics/vm/other_dynamic_people_info_vm.h"
#include "app/dynamics/widgets/fan_group_model.h"
#include "app/dynamics/widgets/people_likes_dialog.h"
#include "app/dynamics/widgets/post_grid_view.h"
#include "app/event/dynamics_follow_event.h"
#include "app/router/router_manager.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/message/session_entity.h"
#include "devservice/group_endpoints.h"
#include "tests/dynamics/note_details_fixture.h"
#include "tests/support/caught_chats.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace people_info_test {

using namespace note_details_support;

inline const QString kCountersPath = QStringLiteral("io-note/api/post/getUserInfo");
inline const QString kPostsPath = QStringLiteral("io-note/api/post/getMyList");
inline const QString kCollectsPath = QStringLiteral("io-note/api/post/collcet/List");
inline const QString kFollowPath = QStringLiteral("io-note/api/post/subscribe");
inline const QString kFanGroupsPath = QStringLiteral("io-im/api/zkim/group/category/queryFunsGroupsByUserId");

// The person page over the devservice: the reader is signed in, the author has published one post.
class PeopleInfo : public NoteDetails {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        NoteDetails::SetUp();
        for (const auto &[uid, name] : {std::pair{kAuthor, "Ann"}, std::pair{kReader, "Bo"}}) {
            dev().setUserRecord(uid, Json{{"user_uid", uid.toStdString()},
                                          {"nickname", name},
                                          {"accountNumber", "acc" + uid.toStdString()},
                                          {"user_sex", "1"},
                                          {"age", 30}});
        }
        OtherDynamicsPeopleInfo::settleMs = 0;
        catchChatsInDetailPane(chats);
    }
    void TearDown() override
    {
        RouterManager::setDetailPaneOpener(nullptr);
        OtherDynamicsPeopleInfo::setSearchOpener(nullptr);
        OtherDynamicsPeopleInfo::settleMs = 200;
        NoteDetails::TearDown();
    }
    // A clock the page's tab reports read, moved by hand.
    // The author collects their own post, so their collects are not empty.
    void authorCollects()
    {
        signInAs(kAuthor);
        ASSERT_TRUE(run(ApiDynamics::instance().dynamicsCollect(Json(m_postId))).isSuccess());
        signInAs(kReader);
    }
    void useClock(OtherDynamicsPeopleInfo *page)
    {
        page->vm()->setClock([this] { return m_nowMs; });
    }
    // Selects tab `index` and lets the change settle.
    void settleOn(OtherDynamicsPeopleInfo *page, int index)
    {
        page->tabBar()->setCurrentIndex(index);
        test_wait::drain();
        idle(page);
    }
    // No posts or collects load runs (one started meanwhile would be dropped).
    void idle(OtherDynamicsPeopleInfo *page)
    {
        EXPECT_TRUE(test_wait::until([&] { return !page->vm()->isLoading(); }));
    }

    std::vector<SessionEntity> chats;
    qint64 m_nowMs = 1'000'000;

    // The page the router opens for `uid`, once its first loads are over (the fan groups come last).
    OtherDynamicsPeopleInfo *openPerson(const QString &uid)
    {
        dev().clearRequests();
        run(OtherDynamicsPeopleInfoRouter::goToInfo(m_nav->topWidget(), uid));
        auto *person = qobject_cast<OtherDynamicsPeopleInfo *>(m_nav->topWidget());
        EXPECT_NE(person, nullptr);
        if (person)
            EXPECT_TRUE(test_wait::until([&] { return !dev().requestsFor(kFanGroupsPath).empty(); }));
        return person;
    }
    std::string lastParam(const QString &path, const char *key) const
    {
        const auto request = dev().lastRequest(path);
        return request ? request->params().value(key, Json()).dump() : std::string("none");
    }
};

// Another user's page: the header reads the person's record, the posts fill the grid, and the follow
// switch and the chat shortcut are there. Following flips the switch once per answer, tells the app, and
// leaves the fans count alone until the next counters load.
TEST_F(PeopleInfo, AnotherUsersPageShowsThePersonPostsAndFollows)
{
    OtherDynamicsPeopleInfo *page = openPerson(kAuthor);
    ASSERT_NE(page, nullptr);
    WAIT_TRUE(page->vm()->person().has_value(), 5000);
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("Ann"));
    EXPECT_EQ(page->accountLabel()->text(), QStringLiteral("账号: acc1001"));
    EXPECT_EQ(page->signLabel()->text(), QStringLiteral("暂无简介"));
    EXPECT_EQ(page->sexLabel()->text(), QStringLiteral("♂ 30岁"));
    EXPECT_EQ(page->postsGrid()->gridModel()->rowCount(), 1);
    EXPECT_EQ(lastParam(kPostsPath, "userId"), "\"" + kAuthor.toStdString() + "\"");
    EXPECT_FALSE(page->followButton()->isHidden());
    EXPECT_FALSE(page->chatButton()->isHidden());
    EXPECT_EQ(page->followButton()->text(), QStringLiteral("关注"));

    EventLog<DynamicsFollowEvent> follows;
    const auto fans = page->counters().funsCount;
    page->followButton()->click();
    WAIT_TRUE(page->counters().isSub == 1, 5000);
    WAIT_EQ(follows.events.size(), 1u, 5000);
    EXPECT_EQ(page->followButton()->text(), QStringLiteral("已关注"));
    EXPECT_EQ(page->counters().funsCount, fans);
    EXPECT_TRUE(notes().follows(kReader, kAuthor));

    page->followButton()->click();
    WAIT_TRUE(page->counters().isSub == 0, 5000);
    WAIT_EQ(follows.events.size(), 2u, 5000);
    EXPECT_FALSE(notes().follows(kReader, kAuthor));
    m_nav->removeRoute(page);
}

// The own page has neither the follow switch nor the chat shortcut.
TEST_F(PeopleInfo, TheOwnPageHasNoFollowNorChat)
{
    signInAs(kAuthor);
    OtherDynamicsPeopleInfo *page = openPerson(kAuthor);
    ASSERT_NE(page, nullptr);
    WAIT_TRUE(page->vm()->person().has_value(), 5000);
    EXPECT_TRUE(page->vm()->isOwn());
    EXPECT_TRUE(page->followButton()->isHidden());
    EXPECT_TRUE(page->chatButton()->isHidden());
    m_nav->removeRoute(page);
}

// When the person's record cannot be had, the page still works for the id it was opened with: the posts,
// the fan groups and a follow all name it.
TEST_F(PeopleInfo, ARefusedPersonLeavesThePagesIdForEveryRequest)
{
    const QString unknown = QStringLiteral("7777");
    dev().clearRequests();
    auto *page = new OtherDynamicsPeopleInfo(unknown, DynamicsUserHomeInfo{});
    m_nav->pushPage(page, Navigator::Transition::none);
    WAIT_TRUE(!dev().requestsFor(kFanGroupsPath).empty(), 5000);
    EXPECT_FALSE(page->vm()->person().has_value());
    EXPECT_EQ(lastParam(kPostsPath, "userId"), "\"7777\"");
    EXPECT_EQ(lastParam(kFanGroupsPath, "userId"), "\"7777\"");
    EXPECT_FALSE(page->followButton()->isHidden());
    page->followButton()->click();
    WAIT_TRUE(!dev().requestsFor(kFollowPath).empty(), 5000);
    EXPECT_EQ(lastParam(kFollowPath, "targetUserId"), "\"7777\"");
    m_nav->removeRoute(page);
}

// The collects are asked for once, on the first visit to their tab; leaving and coming back asks nothing.
TEST_F(PeopleInfo, CollectsLoadOnTheFirstVisitOnly)
{
    authorCollects();
    OtherDynamicsPeopleInfo *page = openPerson(kAuthor);
    ASSERT_NE(page, nullptr);
    useClock(page);
    EXPECT_TRUE(dev().requestsFor(kCollectsPath).empty());
    settleOn(page, 2);
    WAIT_TRUE(!page->vm()->collectsHaveMore(), 5000);
    EXPECT_EQ(page->collectsGrid()->gridModel()->rowCount(), 1);
    EXPECT_EQ(dev().requestsFor(kCollectsPath).size(), 1u);
    EXPECT_EQ(lastParam(kCollectsPath, "userId"), "\"" + kAuthor.toStdString() + "\"");
    EXPECT_EQ(lastParam(kCollectsPath, "pageNo"), "1");
    m_nowMs += 1000;
    settleOn(page, 0);
    m_nowMs += 1000;
    settleOn(page, 2);
    test_wait::drain();
    EXPECT_EQ(dev().requestsFor(kCollectsPath).size(), 1u);

    // A pull on the collects starts them again from page 1.
    ASSERT_TRUE(page->collectsGrid()->startRefresh());
    WAIT_EQ(dev().requestsFor(kCollectsPath).size(), 2u, 5000);
    idle(page);
    EXPECT_EQ(lastParam(kCollectsPath, "pageNo"), "1");
    WAIT_TRUE(!page->collectsGrid()->isRefreshing(), 5000);
    m_nav->removeRoute(page);
}

// A tab left and taken again before the change settled, within 500 ms of its previous report, counts as a
// repeat: the posts load again and the collects restart at page 1; later than that nothing reloads.
TEST_F(PeopleInfo, ATabRetakenWithinHalfASecondReloads)
{
    authorCollects();
    OtherDynamicsPeopleInfo *page = openPerson(kAuthor);
    ASSERT_NE(page, nullptr);
    useClock(page);
    WAIT_EQ(dev().requestsFor(kPostsPath).size(), 1u, 5000);
    settleOn(page, 2);
    WAIT_EQ(dev().requestsFor(kCollectsPath).size(), 1u, 5000);
    m_nowMs += 100;
    settleOn(page, 0); // notes: reported for the first time, nothing reloads
    test_wait::drain();
    EXPECT_EQ(dev().requestsFor(kPostsPath).size(), 1u);

    struct Case {
        qint64 after; // since the previous report of the posts
        unsigned requests;
    };
    for (const Case &c : {Case{300, 2}, Case{600, 2}}) {
        m_nowMs += c.after;
        // Away and back before the change settles: only the tab it ends on reports.
        page->tabBar()->setCurrentIndex(1);
        page->tabBar()->setCurrentIndex(0);
        test_wait::drain();
        WAIT_EQ(dev().requestsFor(kPostsPath).size(), c.requests, 5000);
        idle(page);
    }
    m_nowMs += 1000;
    settleOn(page, 2);
    m_nowMs += 200;
    page->tabBar()->setCurrentIndex(0);
    page->tabBar()->setCurrentIndex(2);
    test_wait::drain();
    WAIT_EQ(dev().requestsFor(kCollectsPath).size(), 2u, 5000);
    EXPECT_EQ(lastParam(kCollectsPath, "pageNo"), "1");
    m_nav->removeRoute(page);
}

// The app bar darkens with the header going up: 20 px give 20 % black, 50 px and more 50 %; the header
// goes up before the list scrolls and comes back after it.
TEST_F(PeopleInfo, TheAppBarDarkensAsTheHeaderGoesUp)
{
    OtherDynamicsPeopleInfo *page = openPerson(kAuthor);
    ASSERT_NE(page, nullptr);
    page->resize(400, 700);
    EXPECT_DOUBLE_EQ(page->vm()->appBarOpacity(), 0.0);
    page->scrollPage(20);
    EXPECT_DOUBLE_EQ(page->vm()->appBarOpacity(), 0.2);
    page->scrollPage(30);
    EXPECT_DOUBLE_EQ(page->vm()->appBarOpacity(), 0.5);
    page->scrollPage(1000);
    EXPECT_DOUBLE_EQ(page->vm()->appBarOpacity(), 0.5);
    const int collapsed = OtherDynamicsPeopleInfo::kHeaderHeight - OtherDynamicsPeopleInfo::kAppBarHeight;
    EXPECT_EQ(page->headerOffset(), collapsed);
    // The tab bar then stands right under the app bar.
    EXPECT_EQ(page->tabBar()->parentWidget()->geometry().top(), OtherDynamicsPeopleInfo::kAppBarHeight);
    page->scrollPage(-1000);
    EXPECT_EQ(page->headerOffset(), 0);
    EXPECT_DOUBLE_EQ(page->vm()->appBarOpacity(), 0.0);

    // The wheel over the posts does the same: a notch down takes the header up first.
    QWidget *viewport = page->postsGrid()->viewport();
    const QPointF at(viewport->width() / 2.0, 20);
    QWheelEvent down(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &down);
    EXPECT_GT(page->headerOffset(), 0);
    EXPECT_EQ(page->postsGrid()->verticalScrollBar()->value(), 0);
    QWheelEvent up(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &up);
    EXPECT_EQ(page->headerOffset(), 0);
    m_nav->removeRoute(page);
}

// The counters open the follow lists on their tab (with the person's name) and the likes dialog with the
// counters held when it opened.
TEST_F(PeopleInfo, TheCountersOpenTheListsAndTheLikesDialog)
{
    notes().setPosts(kAuthor,
                     {Json{{"content", "a"}, {"title", "t"}}, Json{{"content", "b"}, {"title", "t"}}});
    OtherDynamicsPeopleInfo *page = openPerson(kAuthor);
    ASSERT_NE(page, nullptr);
    WAIT_TRUE(page->vm()->person().has_value(), 5000);
    EXPECT_EQ(page->likesCounter()->text(), QStringLiteral("0\n获赞"));

    struct Case {
        QPushButton *counter;
        FollowVm::Type type;
    };
    for (const Case &c :
         {Case{page->followsCounter(), FollowVm::follows}, Case{page->fansCounter(), FollowVm::fans}}) {
        c.counter->click();
        FollowView *list = nullptr;
        WAIT_TRUE((list = qobject_cast<FollowView *>(m_nav->topWidget())) != nullptr, 5000);
        EXPECT_EQ(list->vm()->type(), c.type);
        EXPECT_EQ(list->vm()->userId(), kAuthor);
        EXPECT_EQ(list->name(), QStringLiteral("Ann"));
        EXPECT_EQ(list->tabBar()->currentIndex(), int(c.type));
        EXPECT_EQ(list->searchField(), nullptr);
        m_nav->removeRoute(list);
    }

    page->likesCounter()->click();
    PeopleLikesDialog *dialog = nullptr;
    WAIT_TRUE((dialog = m_nav->findChild<PeopleLikesDialog *>()) != nullptr, 5000);
    EXPECT_EQ(dialog->rowTexts(),
              (QStringList{QStringLiteral("当前发布笔记数  2"), QStringLiteral("当前获得点赞数  0"),
                           QStringLiteral("当前获得收藏数  0")}));
    dialog->okButton()->click();
    WAIT_TRUE(m_nav->findChild<PeopleLikesDialog *>() == nullptr, 5000);
    m_nav->removeRoute(page);
}

// The report panel files a work report on the person (kind 3, the person page's work type) and its
// cancel row only closes it; the search icon opens kind 10 on the posts and 12 on the collects and is
// hidden on the fan groups.
TEST_F(PeopleInfo, TheReportPanelAndTheSearchIcon)
{
    std::vector<std::pair<int, QString>> searches;
    OtherDynamicsPeopleInfo::setSearchOpener(
        [&](QWidget *, int kind, const QString &uid) { searches.emplace_back(kind, uid); });
    OtherDynamicsPeopleInfo *page = openPerson(kAuthor);
    ASSERT_NE(page, nullptr);
    WAIT_TRUE(page->vm()->person().has_value(), 5000);

    // The panel on show now (a closed one may linger until it is deleted).
    const auto shownSheet = [this]() -> ChoiceSheet * {
        for (ChoiceSheet *sheet : m_nav->findChildren<ChoiceSheet *>()) {
            if (sheet->isVisible())
                return sheet;
        }
        return nullptr;
    };
    page->moreButton()->click();
    ChoiceSheet *sheet = nullptr;
    WAIT_TRUE((sheet = shownSheet()) != nullptr, 5000);
    auto *report = sheet->findChild<QPushButton *>(QStringLiteral("peopleReport"));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->text(), QStringLiteral("举报"));
    report->click();
    ReportSelectView *reportView = nullptr;
    WAIT_TRUE((reportView = qobject_cast<ReportSelectView *>(m_nav->topWidget())) != nullptr, 5000);
    EXPECT_EQ(reportView->reportType(), ReportSelectView::kWork);
    ASSERT_TRUE(reportView->reportModel().has_value());
    EXPECT_EQ(reportView->reportModel()->toUserId, kAuthor);
    EXPECT_EQ(reportView->reportModel()->userId, kReader);
    EXPECT_EQ(reportView->reportModel()->workType, std::int64_t(ReportWorkType::yh));
    m_nav->removeRoute(reportView);

    page->moreButton()->click();
    WAIT_TRUE((sheet = shownSheet()) != nullptr, 5000);
    sheet->findChild<QPushButton *>(QStringLiteral("peopleReportCancel"))->click();
    WAIT_TRUE(shownSheet() == nullptr, 5000);
    EXPECT_EQ(m_nav->topWidget(), page);

    struct Case {
        int tab;
        bool shown;
        int kind;
    };
    for (const Case &c : {Case{0, true, 10}, Case{1, false, 0}, Case{2, true, 12}}) {
        settleOn(page, c.tab);
        EXPECT_EQ(!page->searchButton()->isHidden(), c.shown) << c.tab;
        if (!c.shown)
            continue;
        page->searchButton()->click();
        ASSERT_FALSE(searches.empty());
        EXPECT_EQ(searches.back(), std::make_pair(c.kind, kAuthor));
    }
    EXPECT_EQ(searches.size(), 2u);
    m_nav->removeRoute(page);
}

// The opener the app installs pushes the dynamics search over the person's posts (kind 10) from the posts
// tab and over their collects (kind 12) from the collects tab, scoped to the person.
TEST_F(PeopleInfo, TheAppsSearchOpenerPushesTheScopedSearch)
{
    OtherDynamicsPeopleInfo::setSearchOpener(&OtherDynamicsPeopleInfoRouter::openSearch);
    authorCollects();
    OtherDynamicsPeopleInfo *page = openPerson(kAuthor);
    ASSERT_NE(page, nullptr);
    WAIT_TRUE(page->vm()->person().has_value(), 5000);
    for (const auto &[tab, kind] : {std::pair{0, 10}, std::pair{2, 12}}) {
        settleOn(page, tab);
        ASSERT_FALSE(page->searchButton()->isHidden()) << tab;
        page->searchButton()->click();
        DynamicsSearch *search = nullptr;
        WAIT_TRUE((search = qobject_cast<DynamicsSearch *>(m_nav->topWidget())) != nullptr, 5000);
        EXPECT_EQ(search->articleType(), kind) << tab;
        EXPECT_EQ(search->topicId(), kAuthor) << tab;
        m_nav->removeRoute(search);
        WAIT_TRUE(m_nav->topWidget() == page, 5000);
    }
    m_nav->removeRoute(page);
}

// The fan groups the person owns are rows; "去聊天" opens the group's chat by its id and name.
TEST_F(PeopleInfo, AFanGroupRowOpensItsChat)
{
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup(QStringLiteral("g7"),
                    Json{{"g_name", "一二三四五六七八九十壹"}, {"g_owner_user_uid", kAuthor}});
    groups.addMember(QStringLiteral("g7"), kAuthor, QStringLiteral("Ann"));
    OtherDynamicsPeopleInfo *page = openPerson(kAuthor);
    ASSERT_NE(page, nullptr);
    WAIT_EQ(page->fanGroupsModel()->rowCount(), 1, 5000);
    settleOn(page, 1);
    page->fanGroupsList()->resize(400, 400);
    const QModelIndex row = page->fanGroupsModel()->index(0);
    auto *delegate = qobject_cast<RowDelegate *>(page->fanGroupsList()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const RowLayout layout = delegate->layoutInView(page->fanGroupsList(), row);
    EXPECT_EQ(layout.text(QStringLiteral("name")), QStringLiteral("一二三四五六七八九十..."));
    EXPECT_EQ(layout.text(QStringLiteral("count")), QStringLiteral(" (1) "));
    EXPECT_EQ(layout.text(QStringLiteral("chat")), QStringLiteral("去聊天"));
    emit delegate->regionClicked(row, QStringLiteral("chat"));
    WAIT_EQ(chats.size(), 1u, 5000);
    EXPECT_EQ(chats[0].chatType, 2);
    EXPECT_EQ(chats[0].id, QStringLiteral("g7"));
    EXPECT_EQ(chats[0].nickName, QStringLiteral("一二三四五六七八九十壹"));
    m_nav->removeRoute(page);
}

// A pull reloads the selected tab's list (the fan groups have none of their own), then the counters, then
// the fan groups; its indicator stays until the counters are in.
TEST_F(PeopleInfo, APullReloadsTheTabsListTheCountersAndTheFanGroups)
{
    authorCollects();
    OtherDynamicsPeopleInfo *page = openPerson(kAuthor);
    ASSERT_NE(page, nullptr);
    useClock(page);
    settleOn(page, 2);
    WAIT_EQ(dev().requestsFor(kCollectsPath).size(), 1u, 5000);
    struct Case {
        int tab;
        int posts, collects; // requests the pull adds
    };
    for (const Case &c : {Case{0, 1, 0}, Case{1, 0, 0}, Case{2, 0, 1}}) {
        SCOPED_TRACE(c.tab);
        m_nowMs += 1000;
        settleOn(page, c.tab);
        test_wait::drain();
        const auto posts = dev().requestsFor(kPostsPath).size();
        const auto collects = dev().requestsFor(kCollectsPath).size();
        const auto counters = dev().requestsFor(kCountersPath).size();
        const auto groups = dev().requestsFor(kFanGroupsPath).size();
        auto *list = qobject_cast<RefreshListView *>(
            page->tabBar()->currentIndex() == 1 ? static_cast<QWidget *>(page->fanGroupsList())
            : c.tab == 0                        ? static_cast<QWidget *>(page->postsGrid())
                                                : static_cast<QWidget *>(page->collectsGrid()));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->startRefresh());
        WAIT_EQ(dev().requestsFor(kFanGroupsPath).size(), groups + 1, 5000);
        WAIT_TRUE(!list->isRefreshing(), 5000);
        idle(page);
        EXPECT_EQ(dev().requestsFor(kCountersPath).size(), counters + 1);
        EXPECT_EQ(dev().requestsFor(kPostsPath).size(), posts + c.posts);
        EXPECT_EQ(dev().requestsFor(kCollectsPath).size(), collects + c.collects);
    }
    EXPECT_EQ(page->postsGrid()->gridModel()->rowCount(), 1);
    EXPECT_EQ(page->collectsGrid()->gridModel()->rowCount(), 1);
    m_nav->removeRoute(page);
}

// The service's person lists: a user's collects page by page (as the caller sees them, nobody else's), and
// the groups the user owns (not those they only belong to).
TEST_F(PeopleInfo, TheServiceListsAPersonsCollectsAndTheGroupsTheyOwn)
{
    QList<Json> posts;
    for (int i = 0; i < 12; ++i)
        posts << Json{{"content", "帖" + std::to_string(i)}, {"title", "t"}};
    notes().setPosts(kAuthor, posts);
    ApiDynamics &api = ApiDynamics::instance();
    signInAs(kThird);
    for (const Json &post : notes().posts(kAuthor))
        ASSERT_TRUE(run(api.dynamicsCollect(post.at("id"))).isSuccess());
    signInAs(kReader);
    ASSERT_TRUE(run(api.dynamicsCollect(notes().posts(kAuthor).first().at("id"))).isSuccess());

    struct Case {
        QString user;
        int page;
        std::size_t rows;
    };
    for (const Case &c : {Case{kThird, 1, 10}, Case{kThird, 2, 2}, Case{kThird, 3, 0}, Case{kReader, 1, 1},
                          Case{kAuthor, 1, 0}}) {
        SCOPED_TRACE(c.user.toStdString() + " page " + std::to_string(c.page));
        const BaseResponse reply = run(api.getCollectList(c.page, c.user));
        ASSERT_TRUE(reply.isSuccess());
        const Json &lists = reply.data.at("lists");
        ASSERT_EQ(lists.size(), c.rows);
        if (c.rows > 0) {
            // In the order published; isCollect is the caller's (the reader collected the first only).
            const auto firstIndex = std::size_t((c.page - 1) * 10);
            EXPECT_EQ(lists[0].value("content", Json()), Json("帖" + std::to_string(firstIndex)));
            EXPECT_EQ(lists[0].value("isCollect", Json()), Json(firstIndex == 0 ? 1 : 0));
        }
    }
    EXPECT_EQ(run(api.getCollectList(1, kThird, QStringLiteral("帖11"))).data.at("lists").size(), 1u);

    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup(QStringLiteral("g1"), Json{{"g_name", "读书会"}, {"g_owner_user_uid", kAuthor}});
    groups.addGroup(QStringLiteral("g2"), Json{{"g_name", "跑步"}, {"g_owner_user_uid", kThird}});
    groups.addGroup(QStringLiteral("g3"), Json{{"g_name", "摄影"}, {"g_owner_user_uid", kAuthor}});
    groups.addMember(QStringLiteral("g1"), kAuthor, QStringLiteral("Ann"));
    groups.addMember(QStringLiteral("g2"), kThird, QStringLiteral("Cy"));
    groups.addMember(QStringLiteral("g2"), kAuthor, QStringLiteral("Ann"));
    groups.addMember(QStringLiteral("g3"), kAuthor, QStringLiteral("Ann"));
    const BaseResponse owned = run(api.getFansGroupList(kAuthor));
    ASSERT_TRUE(owned.isSuccess());
    ASSERT_EQ(owned.data.size(), 2u);
    EXPECT_EQ(owned.data[0].value("g_id", Json()), Json("g1"));
    EXPECT_EQ(owned.data[1].value("g_name", Json()), Json("摄影"));
    EXPECT_EQ(run(api.getFansGroupList(kReader)).data.size(), 0u);
}

} // namespace people_info_test
