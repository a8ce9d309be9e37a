// The circle square with its side bar and the change-circle panel with both review bands, light and dark,
// taken from the window and checked where their parts must show. Set CIRCLE_SQUARE_SHOT_DIR to keep the
// pictures.
#include <QDir>
#include <QListWidget>
#include <QPushButton>

#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/uzone/select_circle_sort_view.h"
#include "app/views/uzone/vm/select_circle_sort_vm.h"
#include "app/views/uzone/widget/change_circle_dialog.h"
#include "devservice/circle_endpoints.h"
#include "devservice/circle_square_endpoints.h"
#include "tests/dynamics_search/dynamics_search_fixture.h"

namespace circle_square_shot_test {

using dynamics_search_fixture::kViewer;

namespace {

void keepCircleSquareShot(const QImage &shot, const QString &name)
{
    if (const QByteArray dir = qgetenv("CIRCLE_SQUARE_SHOT_DIR"); !dir.isEmpty())
        shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

} // namespace

using CircleSquareShot = dynamics_search_fixture::SearchPages;

TEST_F(CircleSquareShot, TheSquareAndThePanelLightAndDark)
{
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
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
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

} // namespace circle_square_shot_test
