/*
 * Sets up circle post lists for tests against a local devservice. SetUp registers two accounts and
 * resets the shared login state, then a test calls open() for a list of cards or openWindow() for
 * an empty page, and may call signInAs() at any point after SetUp. The layoutOf(), tap() and
 * topAs() helpers read and drive what was opened, through the window, navigator, list, delegate
 * and model pointers kept in the fixture. Free functions build the posts as JSON and turn them
 * into records.
 */
#pragma once

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app/app_init_config.h"
#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/http/http_request.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/views/uzone/widget/circle_post_actions.h"
#include "app/views/uzone/widget/circle_post_delegate.h"
#include "app/views/uzone/widget/circle_post_model.h"
#include "devservice/account_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/message_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

namespace circle_cards_fixture {

using Variant = CirclePostDelegate::Variant;

// Same id as the default userId in post(), so a post without an author of its own belongs to this
// account.
inline const QString kAuthor = QStringLiteral("a1");
inline const QString kViewer = QStringLiteral("v1");

// A post as the notes service sends it, with `fields` over a few defaults.
inline Json post(const Json &fields)
{
    Json p = Json{{"id", 1},
                  {"type", 0},
                  {"content", "hello"},
                  {"userId", "a1"},
                  {"userNickName", "张三"},
                  {"createTime", "2026-12-16 08:00:00"},
                  {"collectTotal", 0},
                  {"likeTotal", 0},
                  {"commentTotal", 0}};
    // Given fields replace defaults of the same name and add new ones: post({{"id", 2}}) keeps the
    // text "hello" but has id 2. A default cannot be removed this way.
    for (auto it = fields.begin(); it != fields.end(); ++it)
        p[it.key()] = it.value();
    return p;
}

inline DynamicsDetailEntity record(const Json &json)
{
    auto read = DynamicsDetailEntity::fromJson(json);
    // A post that cannot be read fails the test but does not stop it; the caller goes on with an
    // empty record.
    EXPECT_TRUE(read.has_value());
    return read.value_or(DynamicsDetailEntity{});
}

inline Json urls(int count, const QString &ending = QStringLiteral(".jpg"))
{
    Json list = Json::array();
    // Numbers start at 0: urls(2) ends in p0.jpg and p1.jpg, and urls(0) is an empty array.
    for (int i = 0; i < count; ++i)
        list.push_back(QStringLiteral("https://pic.example.org/p%1%2").arg(i).arg(ending).toStdString());
    return list;
}

// A circle list on a navigator in a window, over posts seeded at the devservice.
class CircleCards : public HttpTestBase {
protected:
    void SetUp() override
    {
        // The base class comes first, because the endpoints below are looked up on its dev()
        // service.
        HttpTestBase::SetUp();
        AccountEndpoints &accounts = AccountEndpoints::of(dev());
        m_tokens[kAuthor] = accounts.addUser(kAuthor, QStringLiteral("13800000031"),
                                             QStringLiteral("pw-123456"), QStringLiteral("张三"));
        m_tokens[kViewer] = accounts.addUser(kViewer, QStringLiteral("13800000032"),
                                             QStringLiteral("pw-123456"), QStringLiteral("Bo"));
        for (const QString &uid : {kAuthor, kViewer})
            ContactEndpoints::of(dev()).addUser(Json{{"user_uid", uid}, {"nickname", uid}});
        // Stands in for the login dialog and counts how often it is asked for. The lambda holds
        // this fixture, so TearDown has to remove it before the object is gone.
        LoginRouter::setDialogBuilder([this] {
            ++loginPrompts;
            return new QLabel(QStringLiteral("请先登录"));
        });
        // Without a transition to wait for, a test can look at the top page right after a tap.
        Navigator::setTransitionDurationMs(0);
        // UserInfoVm is one instance for the whole process, so an account left by an earlier test
        // would otherwise still be signed in.
        UserInfoVm::instance().logout();
    }

    void TearDown() override
    {
        // Widgets go first, while the login state and the service they may use are still there;
        // the base class is taken down last.
        delete window;
        LoginRouter::setDialogBuilder(nullptr);
        AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
        UserInfoVm::instance().logout();
        HttpTestBase::TearDown();
    }

    NotesEndpoints &notes() { return NotesEndpoints::of(dev()); }

    void signInAs(const QString &uid, std::optional<QString> userVip = std::nullopt)
    {
        Json record = Json{{"user_uid", uid}, {"nickname", "N"}, {"phone", "13800000000"}};
        if (userVip)
            record["userVip"] = *userVip;
        // The token is the one addUser returned in SetUp; a uid not registered there gets an empty
        // one.
        record["token"] = m_tokens.value(uid);
        auto info = AuthedInfo::fromJson(record);
        ASSERT_TRUE(info.has_value());
        // The account is held in two places, the user info and the base map, and both are set here
        // and cleared in TearDown.
        UserInfoVm::instance().updateUserInfo(*info);
        AppInitConfig::instance().updateBaseMap(info->user_uid, info->token);
    }

    // A window with a navigator, 400 wide.
    void openWindow(int height = 800)
    {
        // list, delegate and model stay unset on this path, so layoutOf() and tap() need open()
        // instead.
        window = new QWidget();
        window->resize(400, height);
        nav = new Navigator(window);
        nav->setGeometry(window->rect());
        auto *page = new QWidget;
        nav->pushPage(page, Navigator::Transition::none);
        window->show();
        ASSERT_TRUE(test_wait::forExposed(window));
    }

    // A list of `variant` cards over `posts` (also seeded at the devservice under their authors).
    void open(Variant variant, const QList<Json> &posts, int height = 800)
    {
        // The devservice takes posts per author, so they are grouped first; the list itself keeps
        // the order given.
        QHash<QString, QList<Json>> byAuthor;
        std::vector<DynamicsDetailEntity> records;
        for (const Json &p : posts) {
            byAuthor[QString::fromStdString(p.value("userId", std::string("a1")))] << p;
            records.push_back(record(p));
        }
        for (auto it = byAuthor.begin(); it != byAuthor.end(); ++it)
            notes().setPosts(it.key(), it.value());
        window = new QWidget();
        window->resize(400, height);
        nav = new Navigator(window);
        nav->setGeometry(window->rect());
        list = new RefreshListView;
        // A scroll bar would take width from the viewport and so shift the card layout.
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Setting a delegate or model on a Qt view does not hand over ownership, so both get the
        // list as parent and are deleted with it.
        delegate = new CirclePostDelegate(variant, list);
        model = new CirclePostModel({}, list);
        list->setItemDelegate(delegate);
        list->setModel(model);
        CirclePostActions::attach(list, model, delegate);
        model->setRecords(std::move(records));
        nav->pushPage(list, Navigator::Transition::none);
        window->show();
        ASSERT_TRUE(test_wait::forExposed(window));
        // Rows get their places now, so layoutOf() can be called as soon as open() returns.
        list->doItemsLayout();
    }

    RowLayout layoutOf(int row) const { return delegate->layoutInView(list, model->index(row)); }

    void tap(int row, const QString &region)
    {
        // The order matters: scrolling moves the row, so the region's rectangle is read after it
        // and is then valid for the click on the viewport.
        list->scrollTo(model->index(row), QAbstractItemView::PositionAtTop);
        list->doItemsLayout();
        const QRect rect = layoutOf(row).rect(region);
        // An empty rectangle fails the test and leaves tap() without a click, but the calling test
        // carries on.
        ASSERT_FALSE(rect.isEmpty()) << region.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }

    // Every request has been answered and what its answer started has run.
    static void settle()
    {
        // Waits for the requests first and drains afterwards, so that work queued by the last
        // answer also gets its turn.
        test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
        test_wait::drain();
    }

    template <class W> W *topAs(Navigator *on = nullptr) const
    {
        Navigator *n = on ? on : nav;
        // Null means either no navigator or a top page of another class, so tests also use it to
        // show that a page did not open.
        return n ? qobject_cast<W *>(n->topWidget()) : nullptr;
    }

    int requestsTo(const QString &path) const
    {
        return int(const_cast<CircleCards *>(this)->dev().requestsFor(path).size());
    }

    QHash<QString, QString> m_tokens;
    // Deleting the window also deletes the navigator, its child, so the pointers below must not be
    // used after that until open() sets them again.
    QWidget *window = nullptr;
    Navigator *nav = nullptr;
    RefreshListView *list = nullptr;
    CirclePostDelegate *delegate = nullptr;
    CirclePostModel *model = nullptr;
    int loginPrompts = 0;
};

} // namespace circle_cards_fixture
