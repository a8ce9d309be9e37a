// The person page (header, counters, posts grid), its fan groups tab and the follow lists with their
// search page, in light and dark: each picture is taken from the window and checked where its parts must
// show. Set PEOPLE_SHOT_DIR to keep the pictures.
#include <QBuffer>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QTabBar>

#include <gtest/gtest.h>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/dynamics/views/follow_view.h"
#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/dynamics/views/search_follow_bar_delegate.h"
#include "app/dynamics/vm/other_dynamic_people_info_vm.h"
#include "app/dynamics/widgets/fan_group_model.h"
#include "app/dynamics/widgets/follow_row_delegate.h"
#include "app/dynamics/widgets/follow_user_model.h"
#include "app/dynamics/widgets/post_cell_delegate.h"
#include "app/dynamics/widgets/post_grid_view.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "devservice/group_endpoints.h"
#include "devservice/oss_bucket.h"
#include "tests/dynamics/note_details_fixture.h"

namespace people_info_shot_test {

using namespace note_details_support;

// Encodes a single-colour picture as PNG in memory. At 120 by 160 it has the 3:4 shape the posts
// announce in their size field, and with one colour throughout, the exact spot sampled in a cover
// does not matter.
QByteArray peopleShotPng(const QColor &color)
{
    QImage image(120, 160, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Compares channel by channel, with the tolerance included. Against kMeadow (60, 179, 113), a
// pixel of (80, 170, 120) differs by 20, 9 and 7 and passes; a red of 90 differs by 30 and fails.
bool peopleNear(const QColor &a, const QColor &b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

const QColor kMeadow(0x3C, 0xB3, 0x71);

class PeopleShot : public NoteDetails {
protected:
    // Writes for instance people_page_dark.png, and does nothing when the variable is unset or
    // empty. The directory must already exist, as saving does not create it.
    void save(const QImage &shot, const QString &name, bool dark)
    {
        if (const QByteArray dir = qgetenv("PEOPLE_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(QString::fromLocal8Bit(dir))
                          .filePath(QStringLiteral("%1_%2.png").arg(name, dark ? "dark" : "light")));
    }
};

TEST_F(PeopleShot, ThePersonPageItsFanGroupsAndTheFollowListsLightAndDark)
{
    // A static shared by all such pages, so it is set back after the loop.
    OtherDynamicsPeopleInfo::settleMs = 0;
    OssBucket::of(dev()).putObject(QStringLiteral("covers/meadow.png"),
                                   {"image/png", peopleShotPng(kMeadow), "", ""});
    // The cover is served by the same devservice, so the grid loads it the way it would load any
    // remote picture.
    const std::string cover = (dev().baseUrl() + QStringLiteral("/covers/meadow.png")).toStdString();
    QList<Json> posts;
    for (int i = 0; i < 4; ++i)
        posts << Json{{"type", 1},
                      {"title", "草地上的第" + std::to_string(i + 1) + "次野餐"},
                      {"content", "周末"},
                      {"fileUrls", Json::array({cover})},
                      {"size", "{\"width\":3,\"height\":4}"}};
    notes().setPosts(kAuthor, posts);
    dev().setUserRecord(kAuthor, Json{{"user_uid", kAuthor.toStdString()},
                                      {"nickname", "Ann"},
                                      {"accountNumber", "ann2024"},
                                      {"whatsUp", "喜欢野餐和山野的风"},
                                      {"user_sex", "2"},
                                      {"age", 26}});
    // The author owns the group and is also added as a member; this single group is the one row
    // expected in the fan groups tab.
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup(QStringLiteral("g1"), Json{{"g_name", "周末野餐同好会"}, {"g_owner_user_uid", kAuthor}});
    groups.addMember(QStringLiteral("g1"), kAuthor, QStringLiteral("Ann"));
    groups.addMember(QStringLiteral("g1"), kThird, QStringLiteral("Cy"));
    // Following acts for whoever is signed in, so each fan signs in before the call. The two
    // follows are the two rows expected later in the fans list and its search.
    for (const QString &fan : {kReader, kThird}) {
        signInAs(fan);
        ASSERT_TRUE(run(ApiDynamics::instance().userFollow(kAuthor)).isSuccess());
    }
    // The loop left kThird signed in; the pages are to be seen as kReader.
    signInAs(kReader);

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    m_nav->resize(420, 760);
    // The whole walk is done once per theme. It relies on the pages being removed at the end of
    // each round, so that both start from the same navigator.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        const AppTheme &theme = themes.currentTheme();
        run(OtherDynamicsPeopleInfoRouter::goToInfo(m_nav->topWidget(), kAuthor));
        auto *page = qobject_cast<OtherDynamicsPeopleInfo *>(m_nav->topWidget());
        ASSERT_NE(page, nullptr);
        // The posts and the groups arrive by separate requests after the page opens, so each gets
        // its own wait.
        WAIT_EQ(page->postsGrid()->gridModel()->rowCount(), 4, 5000);
        WAIT_EQ(page->fanGroupsModel()->rowCount(), 1, 5000);
        PostGridView *grid = page->postsGrid();
        // Item views put their layout off until later. Forcing it now makes the rects read from
        // the delegate match what will be painted.
        grid->executeDelayedItemsLayout();
        const RowLayout card = grid->cellDelegate()->layoutInView(grid, grid->gridModel()->index(0));
        // The cover reaches the cache some time after the row exists; a picture grabbed earlier
        // would show the cell without it.
        ASSERT_TRUE(test_wait::until([&] {
            return !grid->cellDelegate()->covers()->picture(card.text(QStringLiteral("cover"))).isNull();
        }));
        grid->viewport()->repaint();
        QImage shot = m_nav->grab().toImage();
        save(shot, QStringLiteral("people_page"), dark);
        const qreal dpr = shot.devicePixelRatio();
        // Maps a point in a widget to the navigator's coordinates and then to device pixels: with
        // a ratio of 2, (410, 70) becomes (820, 140). It holds shot by reference, so after each
        // new grab it reads the latest picture.
        const auto pixelOf = [&](QWidget *widget, const QPoint &p) {
            return shot.pixelColor(widget->mapTo(m_nav.get(), p) * dpr);
        };
        // The header's default picture under its shade is neither the page's colour nor plain black; the
        // posts grid shows the covers.
        const QColor header = pixelOf(page, QPoint(page->width() - 10, 70));
        EXPECT_FALSE(peopleNear(header, theme.scaffoldBackground)) << header.name().toStdString();
        // Plain black would give a sum of 0 here; the shaded picture has to stay above 80.
        EXPECT_GT(header.blue() + header.red(), 80) << header.name().toStdString();
        EXPECT_TRUE(
            peopleNear(pixelOf(grid->viewport(), card.rect(QStringLiteral("cover")).center()), kMeadow));

        page->tabBar()->setCurrentIndex(1);
        test_wait::drain();
        // The groups list has only just become visible, so it is laid out before its row's rects
        // are asked for.
        page->fanGroupsList()->doItemsLayout();
        auto *groupsDelegate = qobject_cast<RowDelegate *>(page->fanGroupsList()->itemDelegate());
        const RowLayout group =
            groupsDelegate->layoutInView(page->fanGroupsList(), page->fanGroupsModel()->index(0));
        shot = m_nav->grab().toImage();
        save(shot, QStringLiteral("people_fan_groups"), dark);
        // The sampled point lies 30 to the right of and 5 below the chat rect's corner, inside the
        // button's fill.
        EXPECT_TRUE(peopleNear(pixelOf(page->fanGroupsList()->viewport(),
                                       group.rect(QStringLiteral("chat")).topLeft() + QPoint(30, 5)),
                               theme_constants::accentColor));

        // The fans list without a name (tabs as the title, the search field under them), then its search.
        auto *list = new FollowView(1, kAuthor, QString());
        m_nav->pushPage(list, Navigator::Transition::none);
        WAIT_EQ(list->model()->rowCount(), 2, 5000);
        list->list()->doItemsLayout();
        shot = m_nav->grab().toImage();
        save(shot, QStringLiteral("follow_list"), dark);
        const RowLayout row = list->delegate()->layoutInView(list->list(), list->model()->index(0));
        EXPECT_EQ(row.text(QStringLiteral("follow")), QStringLiteral("关注"));
        // This point sits right on the rect's left edge, where the colour can mix with what is
        // beside it, hence 60 in place of the default 24.
        EXPECT_TRUE(peopleNear(
            pixelOf(list->list()->viewport(), QPoint(row.rect(QStringLiteral("follow")).left(),
                                                     row.rect(QStringLiteral("follow")).center().y())),
            theme_constants::accentColor, 60));
        list->searchField()->click();
        SearchFollowBarDelegate *search = nullptr;
        // The assignment is part of the condition: the cast gives null while another page is on
        // top, and once the wait succeeds search points to the opened page.
        WAIT_TRUE((search = qobject_cast<SearchFollowBarDelegate *>(m_nav->topWidget())) != nullptr, 5000);
        // Nothing has been typed yet, so an empty search has to list both fans.
        WAIT_EQ(search->model()->rowCount(), 2, 5000);
        search->resultList()->doItemsLayout();
        shot = m_nav->grab().toImage();
        save(shot, QStringLiteral("follow_search"), dark);
        EXPECT_EQ(search->delegate()
                      ->layoutInView(search->resultList(), search->model()->index(1))
                      .text(QStringLiteral("follow")),
                  QStringLiteral("回关"));
        // Taken off in the reverse order of opening, which leaves the navigator's first page on
        // top for the next round's goToInfo.
        m_nav->removeRoute(search);
        m_nav->removeRoute(list);
        m_nav->removeRoute(page);
    }
    OtherDynamicsPeopleInfo::settleMs = 200;
}

} // namespace people_info_shot_test
