#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTabBar>

#include <gtest/gtest.h>

#include "app/components/f_nav_bar.h"
#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/views/follow_view.h"
#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/dynamics/views/search_follow_bar_delegate.h"
#include "app/dynamics/vm/follow_vm.h"
#include "app/dynamics/widgets/follow_row_delegate.h"
#include "app/dynamics/widgets/follow_user_model.h"
#include "l10n/s.h"
#include "tests/dynamics/note_details_fixture.h"

namespace follow_view_test {

using namespace note_details_support;

inline const QString kFansPath = QStringLiteral("io-note/api/post/getFollowerPageList");
inline const QString kFollowsPath = QStringLiteral("io-note/api/post/getMySubscribePageList");
inline const QString kFollowPath = QStringLiteral("io-note/api/post/subscribe");

// The reader follows Ann; Ann and Cy follow the reader. The reader is signed in.
class FollowPages : public NoteDetails {
protected:
    void SetUp() override
    {
        NoteDetails::SetUp();
        for (const QString &fan : {kAuthor, kThird}) {
            signInAs(fan);
            ASSERT_TRUE(run(ApiDynamics::instance().userFollow(kReader)).isSuccess());
        }
        signInAs(kReader);
        ASSERT_TRUE(run(ApiDynamics::instance().userFollow(kAuthor)).isSuccess());
        dev().clearRequests();
    }

    FollowView *open(int type, const QString &name)
    {
        auto *page = new FollowView(type, kReader, name);
        m_nav->pushPage(page, Navigator::Transition::none);
        return page;
    }
    int asked(const QString &path) const { return int(dev().requestsFor(path).size()); }
    Json lastParams(const QString &path) const
    {
        const auto request = dev().lastRequest(path);
        return request ? request->params() : Json();
    }
    // The button texts of the rows, top to bottom.
    static QStringList buttons(QListView *list, FollowUserModel *model)
    {
        QStringList texts;
        auto *delegate = qobject_cast<RowDelegate *>(list->itemDelegate());
        for (int row = 0; row < model->rowCount(); ++row)
            texts << delegate->layoutInView(list, model->index(row)).text(QStringLiteral("follow"));
        return texts;
    }
};

// With a name: the name is the title, no search field. The fans tab asks only for the fans; the follows
// are asked for when their tab is taken, and only once; each row's button tells whether the reader follows.
TEST_F(FollowPages, TheTabsLoadTheirOwnListsOnce)
{
    FollowView *page = open(FollowVm::fans, QStringLiteral("Bo"));
    EXPECT_EQ(page->navBar()->title(), QStringLiteral("Bo"));
    EXPECT_EQ(page->searchField(), nullptr);
    EXPECT_EQ(page->tabBar()->currentIndex(), 1);
    WAIT_EQ(page->model()->rowCount(), 2, 5000);
    EXPECT_EQ(asked(kFansPath), 1);
    EXPECT_EQ(asked(kFollowsPath), 0);
    EXPECT_EQ(lastParams(kFansPath).value("pageNo", 0), 1);
    EXPECT_EQ(lastParams(kFansPath).value("pageSize", 0), 10);
    EXPECT_EQ(buttons(page->list(), page->model()),
              (QStringList{QStringLiteral("已关注"), QStringLiteral("关注")}));

    page->tabBar()->setCurrentIndex(0);
    WAIT_EQ(asked(kFollowsPath), 1, 5000);
    WAIT_EQ(page->model()->rowCount(), 1, 5000);
    EXPECT_EQ(page->model()->users().first().userId, kAuthor);
    page->tabBar()->setCurrentIndex(1);
    page->tabBar()->setCurrentIndex(0);
    test_wait::drain();
    EXPECT_EQ(asked(kFollowsPath), 1);
    EXPECT_EQ(asked(kFansPath), 1);

    // A pull starts both lists over but asks only for the selected one; the other reloads when taken.
    ASSERT_TRUE(page->list()->startRefresh());
    WAIT_EQ(asked(kFollowsPath), 2, 5000);
    WAIT_EQ(page->model()->rowCount(), 1, 5000);
    EXPECT_EQ(lastParams(kFollowsPath).value("pageNo", 0), 1);
    EXPECT_TRUE(page->vm()->list(FollowVm::fans).isEmpty());
    EXPECT_EQ(asked(kFansPath), 1);
    page->tabBar()->setCurrentIndex(1);
    WAIT_EQ(asked(kFansPath), 2, 5000);
    WAIT_EQ(page->model()->rowCount(), 2, 5000);
    m_nav->removeRoute(page);
}

// A row's button follows back (the row flips once the service agreed); the rest of the row opens that
// user's dynamics page.
TEST_F(FollowPages, ARowsButtonFollowsAndTheRowOpensThePerson)
{
    FollowView *page = open(FollowVm::fans, QStringLiteral("Bo"));
    WAIT_EQ(page->model()->rowCount(), 2, 5000);
    const QModelIndex cy = page->model()->index(1);
    ASSERT_EQ(page->model()->userAt(cy)->userId, kThird);
    page->onRegionClicked(cy, QStringLiteral("follow"));
    WAIT_EQ(page->model()->userAt(cy)->isSub, QStringLiteral("1"), 5000);
    EXPECT_TRUE(notes().follows(kReader, kThird));
    EXPECT_EQ(buttons(page->list(), page->model()).last(), QStringLiteral("已关注"));

    page->onRegionClicked(page->model()->index(0), QStringLiteral("name"));
    OtherDynamicsPeopleInfo *person = nullptr;
    WAIT_TRUE((person = qobject_cast<OtherDynamicsPeopleInfo *>(m_nav->topWidget())) != nullptr, 5000);
    EXPECT_EQ(person->userId(), kAuthor);
    m_nav->removeRoute(person);
    m_nav->removeRoute(page);
}

// Without a name a search field stands under the bar and opens the search page over the selected tab's
// list. Every typed character asks for up to 100 users with the query as userName; users not followed
// read "回关". The button flips at once; a refused toggle flips back.
TEST_F(FollowPages, TheSearchPageAsksOnEveryCharacterAndFlipsAtOnce)
{
    FollowView *page = open(FollowVm::fans, QString());
    ASSERT_NE(page->searchField(), nullptr);
    EXPECT_EQ(page->searchField()->text().contains(QStringLiteral("搜索用户")), true);
    WAIT_EQ(page->model()->rowCount(), 2, 5000);
    page->searchField()->click();
    SearchFollowBarDelegate *search = nullptr;
    WAIT_TRUE((search = qobject_cast<SearchFollowBarDelegate *>(m_nav->topWidget())) != nullptr, 5000);
    EXPECT_EQ(search->type(), FollowVm::fans);
    EXPECT_EQ(search->cancelButton()->text(),
              QStringLiteral("   ") + S::current()->cancel() + QStringLiteral("    "));
    WAIT_EQ(search->model()->rowCount(), 2, 5000);
    EXPECT_EQ(lastParams(kFansPath).value("pageSize", 0), 100);
    EXPECT_EQ(buttons(search->resultList(), search->model()),
              (QStringList{QStringLiteral("已关注"), QStringLiteral("回关")}));

    const int before = asked(kFansPath);
    search->searchField()->setText(QStringLiteral("C"));
    search->searchField()->setText(QStringLiteral("Cy"));
    WAIT_EQ(asked(kFansPath), before + 2, 5000);
    EXPECT_EQ(lastParams(kFansPath).value("userName", Json()), Json("Cy"));
    WAIT_EQ(search->model()->rowCount(), 1, 5000);
    const QModelIndex cy = search->model()->index(0);
    EXPECT_EQ(search->model()->userAt(cy)->userId, kThird);

    // Refused: the row flips at once, then back.
    dev().queueReply(kFollowPath, DevService::plainReply(10001, nullptr, QStringLiteral("不能关注该用户")));
    search->onRegionClicked(cy, QStringLiteral("follow"));
    EXPECT_EQ(search->model()->userAt(cy)->isSub, QStringLiteral("1"));
    WAIT_EQ(search->model()->userAt(cy)->isSub, QStringLiteral("0"), 5000);
    EXPECT_FALSE(notes().follows(kReader, kThird));
    // Accepted: the flip stays.
    search->onRegionClicked(cy, QStringLiteral("follow"));
    EXPECT_EQ(search->model()->userAt(cy)->isSub, QStringLiteral("1"));
    WAIT_TRUE(notes().follows(kReader, kThird), 5000);
    test_wait::drain();
    EXPECT_EQ(search->model()->userAt(cy)->isSub, QStringLiteral("1"));
    search->close();
    EXPECT_EQ(m_nav->topWidget(), page);
    m_nav->removeRoute(page);
}

// Only the latest query's answer is shown: an earlier one that comes late is dropped.
TEST_F(FollowPages, AnEarlierQuerysLateAnswerIsDropped)
{
    auto *search = new SearchFollowBarDelegate(kReader, FollowVm::fans, nullptr);
    m_nav->pushPage(search, Navigator::Transition::none);
    WAIT_EQ(search->model()->rowCount(), 2, 5000);
    DevService::Reply held = DevService::plainReply(
        200, Json{{"lists", Json::array({Json{{"userId", "9"}, {"nickname", "旧"}, {"isSub", "0"}}})}});
    held.hold = true;
    dev().queueReply(kFansPath, held);
    search->searchField()->setText(QStringLiteral("A"));
    WAIT_EQ(dev().heldCount(), 1, 5000);
    EXPECT_EQ(search->model()->rowCount(), 0); // empty while it runs
    search->searchField()->setText(QStringLiteral("Ann"));
    WAIT_EQ(search->model()->rowCount(), 1, 5000);
    dev().releaseHeld();
    test_wait::until([&] { return http_request::_requestingList().isEmpty(); }, 5000);
    test_wait::drain();
    ASSERT_EQ(search->model()->rowCount(), 1);
    EXPECT_EQ(search->model()->users().first().userId, kAuthor);
    m_nav->removeRoute(search);
}

// A page that only adds rows is inserted after the present ones; any other change replaces the rows.
TEST(FollowUserRows, APageAddsRowsAnyOtherChangeReplacesThem)
{
    const auto user = [](const char *id, const char *isSub) {
        UserInfoListDetailEntity u;
        u.userId = QString::fromLatin1(id);
        u.isSub = QString::fromLatin1(isSub);
        return u;
    };
    FollowUserModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    struct Step {
        QList<UserInfoListDetailEntity> users;
        int inserted, reset;
    };
    const std::vector<Step> steps = {
        {{user("a", "0")}, 1, 0},
        {{user("a", "0"), user("b", "1")}, 2, 0},
        {{user("a", "1"), user("b", "1"), user("c", "0")}, 2, 1}, // a flipped: all replaced
        {{user("a", "1")}, 2, 2},
        {{}, 2, 3},
    };
    for (const Step &step : steps) {
        model.syncUsers(step.users);
        EXPECT_EQ(inserted.count(), step.inserted);
        EXPECT_EQ(reset.count(), step.reset);
        ASSERT_EQ(model.rowCount(), step.users.size());
        for (int row = 0; row < model.rowCount(); ++row)
            EXPECT_EQ(model.userAt(model.index(row))->isSub, step.users[row].isSub);
    }
}

} // namespace follow_view_test
