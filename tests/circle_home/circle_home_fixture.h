/*
 * Puts one circle, id 12 and led by kAuthor, on the devservice and opens its home page in a
 * window, so tests can drive the page and compare its widgets with the requests it sent. SetUp
 * clears two delays of the page and seeds the default circle. A test may seed other fields or
 * posts before calling openHome, which pushes the page and keeps it in home.
 */
#pragma once

#include <QPushButton>
#include <QTest>

#include "app/views/circle/circle_sort_home.h"
#include "app/views/circle/vm/circle_sort_vm.h"
#include "devservice/circle_endpoints.h"
#include "tests/circle_cards/circle_cards_fixture.h"

namespace circle_home_fixture {

using namespace circle_cards_fixture;

inline const QString kDetailPath = QStringLiteral("io-note/api/circle/detail");
inline const QString kPostsPath = QStringLiteral("io-note/api/post/getCirclePageList");
inline const QString kSignInPath = QStringLiteral("io-note/api/circle/signIn");
inline const QString kFollowPath = QStringLiteral("io-note/api/circle/subscribe");
constexpr std::int64_t kCircle = 12;

// Circle 12 (led by the author "a1") at the devservice, and its home on a navigator in a window.
class CircleHome : public CircleCards {
protected:
    void SetUp() override
    {
        CircleCards::SetUp();
        // Both delays are static and outlive the test, so TearDown has to put 100 and 300 back.
        CircleSortHome::detailDialogDelayMs = 0;
        CircleSortHome::scrollToTopMs = 0;
        seedCircle(Json::object());
    }

    void TearDown() override
    {
        CircleSortHome::detailDialogDelayMs = 100;
        CircleSortHome::scrollToTopMs = 300;
        CircleCards::TearDown();
    }

    // The circle with `fields` over its defaults.
    void seedCircle(const Json &fields)
    {
        Json circle = Json{{"id", kCircle},
                           {"name", "摄影"},
                           {"img", "https://pic.example.org/c.jpg"},
                           {"level", 4},
                           {"circleMasterId", kAuthor.toStdString()},
                           {"circleName", "张三的摄影圈子名字很长"},
                           {"description", "拍照的人"},
                           {"subscribes", 7}};
        // A key in fields replaces the default and a new key is added. {"level", nullptr} thus
        // leaves level present as null; it does not remove it.
        for (auto it = fields.begin(); it != fields.end(); ++it)
            circle[it.key()] = it.value();
        CircleEndpoints::of(dev()).setCircles({circle});
    }

    // `count` posts of the circle, newest first by id.
    void seedPosts(int count)
    {
        QList<Json> posts;
        // Post i is created on day i of December, padded to two digits: 3 gives 2026-12-03. A
        // count above 31 would produce dates that do not exist.
        for (int i = 1; i <= count; ++i)
            posts << post(
                {{"id", i},
                 {"circleId", "12"},
                 {"createTime",
                  QStringLiteral("2026-12-%1 08:00:00").arg(i, 2, 10, QLatin1Char('0')).toStdString()}});
        notes().setPosts(kAuthor, posts);
    }

    TopicEntity topic(const Json &json) const
    {
        // A record that cannot be read fails the test, yet an empty TopicEntity is returned so the
        // caller can go on.
        auto read = TopicEntity::fromJson(json);
        EXPECT_TRUE(read.has_value());
        return read.value_or(TopicEntity{});
    }

    // The home for `record`, on top of the window's navigator.
    CircleSortHome *openHome(const Json &record,
                             CircleSortHome::Origin origin = CircleSortHome::Origin::service)
    {
        // An existing window is reused, so a test that wants a fresh one deletes it and sets
        // window to null first.
        if (!window)
            openWindow();
        home = new CircleSortHome(topic(record), false, {}, origin);
        nav->pushPage(home, Navigator::Transition::none);
        QCoreApplication::processEvents();
        return home;
    }

    // The record a service list gives: id, name and picture.
    static Json listed(const Json &fields = Json::object())
    {
        Json j = Json{{"id", kCircle}, {"name", "摄影"}, {"img", "https://pic.example.org/c.jpg"}};
        for (auto it = fields.begin(); it != fields.end(); ++it)
            j[it.key()] = it.value();
        return j;
    }

    Json lastParams(const QString &path) const
    {
        // Null Json when nothing was sent to path yet.
        const auto last = const_cast<CircleHome *>(this)->dev().lastRequest(path);
        return last ? last->params() : Json();
    }

    // Turns null by itself when the page is destroyed.
    QPointer<CircleSortHome> home;
};

} // namespace circle_home_fixture
