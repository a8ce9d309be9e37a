// The circle square with its side bar, the change-circle panel with both review bands, the circle tab's home
// and the circle application page, light and dark, taken from the window and checked where their parts must
// show. Set CIRCLE_SQUARE_SHOT_DIR to keep the
// pictures.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "app/components/list/refresh_list_view.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/permission_apply_utils.h"
#include "app/views/uzone/circle_home.h"
#include "app/views/uzone/circle_page.h"
#include "app/views/uzone/create_circle_view.h"
#include "app/views/uzone/select_circle_sort_view.h"
#include "app/views/uzone/vm/circle_vm.h"
#include "app/views/uzone/vm/select_circle_sort_vm.h"
#include "app/views/uzone/widget/change_circle_dialog.h"
#include "devservice/circle_endpoints.h"
#include "devservice/circle_square_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "plugins/permissions_plugin.h"
#include "tests/dynamics_search/dynamics_search_fixture.h"

namespace circle_square_shot_test {

using dynamics_search_fixture::kViewer;

namespace {

void keepCircleSquareShot(const QImage &shot, const QString &name)
{
    if (const QByteArray dir = qgetenv("CIRCLE_SQUARE_SHOT_DIR"); !dir.isEmpty())
        shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

// Switches the theme and dresses the window in its palette and rules, as the application root dresses itself
// (the palette is the application's, as there, for the dialogs and menus; the fixture's window goes at the
// end of each test). Answers the mode's name for the pictures.
QString dressCircleSquareWindow(QWidget *window, ThemeManager &themes, bool dark)
{
    themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
    QApplication::setPalette(themes.currentTheme().palette());
    window->setPalette(themes.currentTheme().palette());
    window->setStyleSheet(themes.currentTheme().styleSheet());
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

// The application palette and the permission answers of a test, put back at its end.
struct CircleSquareShotScope {
    CircleSquareShotScope()
    {
        PermissionApplyUtils::serviceProvider = [this] { return &permissions; };
    }
    ~CircleSquareShotScope()
    {
        PermissionApplyUtils::serviceProvider = nullptr;
        QApplication::setPalette(palette);
    }
    QPalette palette = QApplication::palette();
    // The desktop's own answers: granted where the machine has what a kind needs.
    PermissionsPlugin permissions;
};

} // namespace

using CircleSquareShot = dynamics_search_fixture::SearchPages;

TEST_F(CircleSquareShot, TheSquareAndThePanelLightAndDark)
{
    CircleSquareShotScope scope;
    signInAs(kViewer);
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    CircleSquareEndpoints::of(dev()).setCategories(
        {Json{{"id", 3}, {"name", "美食"}}, Json{{"id", 5}, {"name", "旅行"}}});
    CircleEndpoints::of(dev()).setCircles(
        {Json{{"id", 1}, {"name", "火锅同好会"}, {"subscribes", 12}, {"postCount", 4}},
         Json{{"id", 2}, {"name", "一二三四五六七八九十甲乙"}, {"parentId", 3}}});
    dev().setReply(
        QStringLiteral("io-note/api/circle/subscribe/list"),
        DevService::plainReply(10000,
                               Json::array({Json{{"id", 1}, {"name", "火锅同好会"}, {"status", 1}},
                                            Json{{"id", 2}, {"name", "审核的圈子"}, {"status", 2}},
                                            Json{{"id", 3}, {"name", "被拒的圈子"}, {"status", 3}}}),
                               QString()));
    show(new QWidget);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        const QString mode = dressCircleSquareWindow(window, themes, dark);
        auto *square = new SelectCircleSortView(false);
        nav->pushPage(square, Navigator::Transition::none);
        ASSERT_TRUE(
            test_wait::until([&] { return SelectCircleSortVm::instance().squareCircles()->size() == 2; }));
        ASSERT_TRUE(test_wait::until([&] { return square->sideBar()->isVisible(); }));
        test_wait::drain();
        QImage shot = window->grab().toImage();
        keepCircleSquareShot(shot, QStringLiteral("circle_square_") + mode);
        // The side bar's first entry is the chosen one, in the accent colour.
        const QRect first = square->sideBar()->visualItemRect(square->sideBar()->item(0));
        EXPECT_EQ(square->sideBar()->item(0)->foreground().color(), QColor(0x00, 0x63, 0xFF));
        EXPECT_FALSE(first.isEmpty());

        ChangeCircleDialog::open(
            nav, [](const TopicEntity &) {}, [] {});
        ChangeCircleDialog *panel = nullptr;
        ASSERT_TRUE(test_wait::until([&] {
            panel = nav->findChild<ChangeCircleDialog *>();
            return panel && panel->entries().size() == 3;
        }));
        test_wait::drain();
        shot = window->grab().toImage();
        keepCircleSquareShot(shot, QStringLiteral("change_circle_panel_") + mode);
        // The panel's card colour at the left, the dimmed page at the right.
        const QColor inside = shot.pixelColor(QPoint(4, shot.height() / 2));
        const QColor outside = shot.pixelColor(QPoint(shot.width() - 4, shot.height() / 2));
        EXPECT_LT(std::abs(inside.lightness() - themes.currentTheme().card.lightness()), 20);
        EXPECT_NE(inside, outside);
        nav->removeRoute(panel);
        nav->pop();
        test_wait::drain();
    }
}

TEST_F(CircleSquareShot, TheTabHomeAndTheApplicationPageLightAndDark)
{
    CircleSquareShotScope scope;
    signInAs(kViewer);
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    CircleSquareEndpoints::of(dev()).setCategories({Json{{"id", 3}, {"name", "美食"}},
                                                    Json{{"id", 5}, {"name", "旅行"}},
                                                    Json{{"id", 6}, {"name", "摄影"}}});
    CircleEndpoints::of(dev()).setCircles({Json{{"id", 1}, {"name", "火锅同好会"}, {"parentId", 3}}});
    NotesEndpoints::of(dev()).setPosts(dynamics_search_fixture::kAuthor,
                                       {Json{{"id", 41},
                                             {"type", 0},
                                             {"postType", 2},
                                             {"circleId", "1"},
                                             {"circleName", "火锅同好会"},
                                             {"content", "周末一起去吃火锅"},
                                             {"userNickName", "Ann"},
                                             {"createTime", "2026-12-16 08:00:00"}}});
    show(new QWidget);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        const QString mode = dressCircleSquareWindow(window, themes, dark);
        auto *tab = new CircleHome;
        nav->pushPage(tab, Navigator::Transition::none);
        ASSERT_TRUE(test_wait::until(
            [&] { return tab->storedCircleRead() && tab->feed(1) && tab->feed(1)->vm()->size() == 1; }));
        test_wait::drain();
        QImage shot = window->grab().toImage();
        keepCircleSquareShot(shot, QStringLiteral("circle_tab_home_") + mode);
        const qreal dpr = shot.devicePixelRatio();
        const auto pixel = [&](QWidget *w, const QPoint &p) {
            return shot.pixelColor(w->mapTo(window, p) * dpr);
        };
        // 发现 is the chosen tab: its underline in the accent colour; the publish button red in its middle.
        QPushButton *discover = tab->tabs().at(1);
        EXPECT_EQ(pixel(discover, QPoint(discover->width() / 2, discover->height() - 2)),
                  QColor(0x00, 0x63, 0xFF));
        QPushButton *publish = tab->publishButton();
        const QColor red = pixel(publish, QPoint(publish->width() / 2, 8));
        EXPECT_GT(red.red(), red.green() + 80) << "the publish button";
        // Floating at the bottom right, 20 px in from both edges.
        EXPECT_EQ(publish->mapTo(tab, publish->rect().bottomRight()) + QPoint(21, 21),
                  QPoint(tab->width(), tab->height()));
        nav->pop();
        test_wait::drain();

        auto *page = new CreateCircleView;
        nav->pushPage(page, Navigator::Transition::none);
        ASSERT_TRUE(test_wait::until([&] { return page->typeTags().size() == 3; }));
        page->nameField()->setText(QStringLiteral("周末摄影"));
        page->typeTags().at(2)->click();
        test_wait::drain();
        shot = window->grab().toImage();
        keepCircleSquareShot(shot, QStringLiteral("create_circle_") + mode);
        EXPECT_EQ(page->counter()->text(), QStringLiteral("4/15"));
        // The page has the card colour; the cover tile stands out from it, light grey in the light theme; the
        // chosen tag's background differs from the others'.
        const QColor card = themes.currentTheme().card;
        EXPECT_EQ(pixel(page, QPoint(page->width() - 4, page->height() - 4)), card);
        const QColor tile = pixel(page->coverTile(), QPoint(6, 6));
        EXPECT_GE(std::abs(tile.lightness() - card.lightness()), 12);
        if (!dark)
            EXPECT_GT(tile.lightness(), 220);
        QPushButton *chosen = page->typeTags().at(2);
        QPushButton *other = page->typeTags().at(0);
        EXPECT_NE(pixel(chosen, QPoint(6, chosen->height() / 2)),
                  pixel(other, QPoint(6, other->height() / 2)));
        nav->pop();
        test_wait::drain();
    }
}

} // namespace circle_square_shot_test
