// The search and topic screens, light and dark, taken from the window: the search page in edit mode, post,
// circle and article results, the topic picker with its side bar and its search results, and the topic page
// as a grid and as cards. Set DYNAMICS_SEARCH_SHOT_DIR to keep the pictures.
#include <QDir>
#include <QListView>

#include "app/components/list/paged_record_model.h"
#include "app/components/search_page.h"
#include "app/dynamics/mapper/search_history_mapper.h"
#include "app/dynamics/views/dynamic_topic_detail_view.h"
#include "app/dynamics/views/dynamics_search.h"
#include "app/dynamics/views/dynamics_search_circle_result.h"
#include "app/dynamics/views/dynamics_search_result.h"
#include "app/dynamics/views/topic_view.h"
#include "app/dynamics/vm/dynamic_search_vm.h"
#include "app/dynamics/vm/dynamic_topic_detail_vm.h"
#include "app/dynamics/vm/dynamics_search_result_vm.h"
#include "app/dynamics/vm/topic_vm.h"
#include "app/dynamics/widgets/search_history_chips.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "devservice/article_endpoints.h"
#include "devservice/topic_endpoints.h"
#include "tests/dynamics_search/dynamics_search_fixture.h"

namespace dynamics_search_shot_test {

using dynamics_search_fixture::kAuthor;
using dynamics_search_fixture::kViewer;
using dynamics_search_fixture::SearchPages;

// Fixture that seeds the devservice with posts, articles and topics before the test and signs in
// as the viewer. The numbers seeded here are the numbers the test waits for, so a change to either
// side has to be made in both.
class SearchShots : public SearchPages {
protected:
    void SetUp() override
    {
        // The seeding below uses the base fixture's services, so its set-up comes first.
        SearchPages::SetUp();
        QList<Json> posts;
        // Six posts carry topic 8 under both the note key and the circle key. The topic page
        // therefore lists the same six in either form, and the test waits for exactly that count.
        for (int i = 0; i < 6; ++i)
            posts << Json{{"title", QStringLiteral("猫咪日常 %1").arg(i)},
                          {"content", QStringLiteral("今天的猫 %1").arg(i)},
                          {"topicId", "8"},
                          {"circleTopicId", "8"},
                          {"likeTotal", i},
                          {"createTime", "2026-12-10 10:00:00"},
                          {"collectTotal", 0}};
        // These three belong to circle 5 and carry no topic, which keeps them out of the six of
        // the topic page. Their text contains "猫", the word the circle results are searched for.
        for (int i = 0; i < 3; ++i)
            posts << Json{{"title", ""},
                          {"content", QStringLiteral("圈子里的猫 %1").arg(i)},
                          {"circleId", "5"},
                          {"createTime", "2026-12-11 10:00:00"},
                          {"collectTotal", 0}};
        notes().setPosts(kAuthor, posts);
        QList<Json> articles;
        // Every title contains "养猫", the keyword the article results page is opened with.
        for (int i = 1; i <= 4; ++i)
            articles << Json{{"id", i},
                             {"title", QStringLiteral("养猫指南第 %1 篇：从第一天开始的准备").arg(i)},
                             {"createTime", "2026-12-01 10:00:00"}};
        ArticleEndpoints::of(dev()).setArticles(articles);
        // Both level-two topics hang under id 5, the first level-one entry. The picker therefore
        // opens with two children, and an empty topic search, which asks for level two, finds the
        // same two.
        const QList<Json> topics = {Json{{"id", 5}, {"name", "美食"}, {"level", 1}},
                                    Json{{"id", 6}, {"name", "旅行"}, {"level", 1}},
                                    Json{{"id", 51},
                                         {"parentId", 5},
                                         {"name", "火锅"},
                                         {"level", 2},
                                         {"description", "麻辣鲜香"},
                                         {"postCount", 12}},
                                    Json{{"id", 52},
                                         {"parentId", 5},
                                         {"name", "烤鱼"},
                                         {"level", 2},
                                         {"description", "外焦里嫩"},
                                         {"postCount", 3}}};
        TopicEndpoints::of(dev()).setTopics(1, topics);
        signInAs(kViewer);
    }

    // Grabs the whole window once pending work has drained, so the picture shows the settled
    // screen. The image is returned whether or not it is also saved.
    QImage shoot(const char *name, bool dark)
    {
        test_wait::drain();
        const QImage shot = window->grab().toImage();
        // With the variable unset or empty nothing is written. Otherwise "search-edit" in dark
        // mode becomes "search-edit-dark.png" in that directory, which has to exist already
        // because QImage::save does not create it.
        if (const QByteArray dir = qgetenv("DYNAMICS_SEARCH_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(QString::fromLocal8Bit(dir))
                          .filePath(QStringLiteral("%1-%2.png")
                                        .arg(QLatin1String(name),
                                             dark ? QLatin1String("dark") : QLatin1String("light"))));
        return shot;
    }
};

TEST_F(SearchShots, SearchAndTopicScreensLightAndDark)
{
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    // The history is emptied first so that the three keywords inserted next are the only chips,
    // which the wait for exactly three relies on.
    run(SearchHistoryMapper::clear());
    for (const QString &k : {QStringLiteral("橘猫"), QStringLiteral("猫粮推荐"), QStringLiteral("猫")})
        run(SearchHistoryMapper::insertOrReplace(k));
    // Each pass sets the theme before any page is built and pops each page again, so the second
    // pass starts from the same navigator depth as the first.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        // Starts from the window's current palette and replaces four roles. Base and Text matter
        // to lists and input fields, Window and WindowText to plain widgets.
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, themes.currentTheme().scaffoldBackground);
        palette.setColor(QPalette::Base, themes.currentTheme().scaffoldBackground);
        palette.setColor(QPalette::WindowText, themes.currentTheme().onSurface);
        palette.setColor(QPalette::Text, themes.currentTheme().onSurface);
        window->setPalette(palette);
        window->setAutoFillBackground(true);

        auto *search = new DynamicsSearch(1);
        show(search);
        // The chips appear only after the history has loaded, and chipRect(0) below needs at least
        // one of them.
        ASSERT_TRUE(test_wait::until([&] { return search->chips()->chips().size() == 3; }));
        search->vm()->setEditMode(true);
        const QImage searchShot = shoot("search-edit", dark);
        // chipRect() is relative to the chips widget while the picture covers the window, so the
        // rectangle is moved by the widget's offset: a chip at (0, 0) in a widget placed at (16,
        // 120) is sampled around (16, 120). Using these as image pixels presumes a device pixel
        // ratio of 1.
        const QRect chip = search->chips()->chipRect(0).translated(search->chips()->mapTo(window, QPoint()));
        // Chips are filled with the card colour, the page behind them is not.
        EXPECT_EQ(searchShot.pixelColor(chip.left() + 6, chip.center().y()), themes.currentTheme().card);
        EXPECT_NE(searchShot.pixelColor(chip.left() + 6, chip.bottom() + 6), themes.currentTheme().card);
        nav->pop();

        struct Results {
            const char *name;
            int kind;
        };
        // The number is the search kind handed to the page: 1 for posts, 2 for circle posts, 5 for
        // articles.
        for (const Results &r :
             {Results{"results-posts", 1}, Results{"results-circle", 2}, Results{"results-articles", 5}}) {
            // Circle results have a page class of their own. The cast gives both branches of the
            // conditional the common type QWidget.
            QWidget *page =
                r.kind == 2
                    ? static_cast<QWidget *>(
                          new DynamicsSearchCircleResult(QStringLiteral("猫"), 2, QString()))
                    : new DynamicsSearchResult(r.kind == 5 ? QStringLiteral("养猫") : QStringLiteral("猫"),
                                               r.kind, QString());
            show(page);
            // static_cast does not check the type, so this condition has to stay the same as the
            // one that built the page.
            DynamicsSearchResultVm *vm = r.kind == 2 ? static_cast<DynamicsSearchCircleResult *>(page)->vm()
                                                     : static_cast<DynamicsSearchResult *>(page)->vm();
            // Both halves are needed: hasLoaded() rules out the time before the first page,
            // isLoading() a request still on its way.
            ASSERT_TRUE(
                test_wait::until([&] { return vm->model()->hasLoaded() && !vm->model()->isLoading(); }));
            // A page without results would still give a picture, so the rows are checked before it
            // is taken.
            EXPECT_GT(vm->model()->rowCount(), 0) << r.name;
            shoot(r.name, dark);
            nav->pop();
        }

        auto *picker = new TopicView(1);
        show(picker);
        ASSERT_TRUE(test_wait::until([&] { return picker->vm()->children()->size() == 2; }));
        shoot("topic-picker", dark);
        // Started detached because the test has to go on and use the search page while this task
        // is still running.
        startDetached(picker->openSearch(), "shot search");
        ASSERT_TRUE(test_wait::until([&] { return picker->searchPage() != nullptr; }));
        // An empty query stands for all level-two topics, here the two seeded ones. The signal is
        // emitted directly instead of typing into the field.
        emit picker->searchPage()->submitted(QString());
        ASSERT_TRUE(test_wait::until(
            [&] { return picker->searchResults() && picker->searchResults()->size() == 2; }));
        shoot("topic-search", dark);
        // Two pages are open by now, the topic search and the picker below it.
        nav->pop();
        nav->pop();

        // Type "1" gives the grid and "2" the cards, both filled from the six posts of topic 8.
        for (const QString &type : {QStringLiteral("1"), QStringLiteral("2")}) {
            auto *topic = new DynamicTopicDetailView(QStringLiteral("猫咪日常"), QStringLiteral("8"), type);
            show(topic);
            ASSERT_TRUE(test_wait::until([&] { return topic->vm()->model()->rowCount() == 6; }));
            shoot(type == QLatin1String("1") ? "topic-grid" : "topic-cards", dark);
            nav->pop();
        }
        // Lets work left by the popped pages finish before the next pass changes the theme and
        // palette.
        test_wait::drain();
    }
}

} // namespace dynamics_search_shot_test
