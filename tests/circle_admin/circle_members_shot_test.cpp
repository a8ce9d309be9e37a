// The members page with its badges, the sub-leader picker with two chosen and the linked groups as a member
// sees them, light and dark, taken from the window and checked where their parts must show. Set
// CIRCLE_ADMIN_SHOT_DIR to keep the pictures.
#include <QDir>

#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/circle/circle_leader_add_group_view.h"
#include "app/views/circle/circle_leader_admin_people_view.h"
#include "app/views/circle/circle_leader_admin_set_little_view.h"
#include "app/views/circle/widget/circle_group_rows.h"
#include "app/views/circle/widget/circle_member_rows.h"
#include "devservice/group_endpoints.h"
#include "tests/circle_admin/circle_members_fixture.h"

namespace circle_members_shot_test {

using namespace circle_members_fixture;

// With the variable unset or empty nothing is written, and the colour checks run all the same.
void keepMembersShot(const QImage &shot, const QString &name)
{
    if (const QByteArray dir = qgetenv("CIRCLE_ADMIN_SHOT_DIR"); !dir.isEmpty())
        shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

class CircleMembersShot : public CircleMembers {
protected:
    // The colour at the centre of a row's region in the window's picture.
    template <class Delegate>
    QColor regionColour(const QImage &shot, Delegate *delegate, QAbstractItemView *view, int row,
                        const char *region, QPoint offset = {})
    {
        // The point read lies three pixels in from the region's left edge at mid-height, then
        // moved by `offset`. A negative x offset therefore reaches the row's background beside the
        // region.
        const RowLayout layout = delegate->layoutInView(view, view->model()->index(row, 0));
        // A soft check, because the fatal kind cannot be used in a function that returns a value.
        EXPECT_TRUE(layout.contains(QLatin1String(region))) << region;
        const QRect rect = layout.rect(QLatin1String(region));
        const QPoint at =
            view->viewport()->mapTo(window, QPoint(rect.left() + 3, rect.center().y()) + offset);
        // The picture is in device pixels while the layout is in logical ones: at a ratio of 2 the
        // point (10, 20) is read at (20, 40).
        return shot.pixelColor(at * shot.devicePixelRatio());
    }
};

TEST_F(CircleMembersShot, MembersPickerAndLinkedGroupsLightAndDark)
{
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    seedCircle(3, {{"3001", "Abe"}, {"3002", "Cleo"}, {"3003", "Dana"}});
    // 3004 joins without an account, so the list also holds a member with no nickname. That makes
    // six members in all.
    CircleEndpoints::of(dev()).toggleFollow(5, QStringLiteral("3004"));
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup("g1", Json{{"g_name", "周末外拍小分队一二三"}});
    groups.addMember("g1", "1001", "Leader");
    groups.addGroup("g2", Json{{"g_name", "读书会"}});
    groups.addMember("g2", "1002", "Bob");
    // The service's state is shared by both passes; only the theme and the window are new each
    // time.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark);
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const AppTheme theme = themes.currentTheme();
        // The window is rebuilt after the mode is set, so every widget starts out in that theme.
        // The pointer is cleared before a new window is opened, so it never dangles in between.
        delete window;
        window = nullptr;
        openWindow(800);

        // Members: the leader banned (through the button, once), so its row carries both badges.
        auto *people = push(new CircleLeaderAdminPeopleView(5));
        settle();
        // The ban stays in the service for the dark pass. Tapping again there would lift it and
        // the badge would be gone.
        if (!dark) {
            tapRow(people->delegate(), people->list(), 0, "ban");
            settle();
        }
        // Layout first, then the pending events, so that the picture shows the rows in their final
        // state and the regions match it.
        people->list()->doItemsLayout();
        test_wait::drain();
        QImage shot = window->grab().toImage();
        keepMembersShot(shot, QStringLiteral("circle_members_") + mode);
        // The badges are judged by which colour channel leads, by more than 80, so one check holds
        // for both themes without fixed colours.
        const QColor role = regionColour(shot, people->delegate(), people->list(), 0, "role");
        EXPECT_GT(role.green(), role.red() + 80) << role.name().toStdString();
        const QColor banned = regionColour(shot, people->delegate(), people->list(), 0, "banned");
        EXPECT_GT(banned.red(), banned.green() + 80) << banned.name().toStdString();
        // Row 2 comes after the leader and the sub-leader and has no badge. The offset of -8 puts
        // the point five pixels left of the name, on the bare row, which must be within 20 of the
        // theme's card in lightness.
        const QColor rowBack =
            regionColour(shot, people->delegate(), people->list(), 2, "name", QPoint(-8, 0));
        EXPECT_LT(std::abs(rowBack.lightness() - theme.card.lightness()), 20) << rowBack.name().toStdString();

        // The picker with two chosen.
        auto *picker =
            push(new CircleLeaderAdminSelectPeopleView(5, CircleLeaderAdminSelectPeopleView::kAppoint));
        settle();
        // Row 2 is tapped below, so fewer than three rows would make the rest meaningless.
        ASSERT_GE(picker->model()->size(), 3);
        // Rows 0 and 2 are chosen and row 1 is left open between them, so one picture shows a
        // filled and an empty mark.
        tapRow(picker->delegate(), picker->list(), 0, "name");
        tapRow(picker->delegate(), picker->list(), 2, "name");
        test_wait::drain();
        shot = window->grab().toImage();
        keepMembersShot(shot, QStringLiteral("circle_sub_leader_picker_") + mode);
        const QColor chosen = regionColour(shot, picker->delegate(), picker->list(), 0, "mark", QPoint(3, 0));
        EXPECT_GT(chosen.blue(), chosen.red() + 100) << chosen.name().toStdString();
        // An open mark must show about the card's own lightness at the same spot where the chosen
        // one is blue.
        const QColor open = regionColour(shot, picker->delegate(), picker->list(), 1, "mark", QPoint(3, 0));
        EXPECT_LT(std::abs(open.lightness() - theme.card.lightness()), 20) << open.name().toStdString();
        EXPECT_EQ(picker->actionButton()->text(), QStringLiteral("添加(2)"));

        // The linked groups as a member sees them.
        Json linked = Json::array();
        linked.push_back(Json{
            {"groupId", "g1"}, {"gname", "周末外拍小分队一二三"}, {"gmemberCount", 1}, {"isGroupMember", 1}});
        linked.push_back(
            Json{{"groupId", "g2"}, {"gname", "读书会"}, {"gmemberCount", 1}, {"isGroupMember", 0}});
        // Queued before the page is pushed, because the page asks for its list on opening.
        dev().queueReply(kGroupListPath, ok(linked));
        auto *linkedPage = push(new CircleLeaderAddGroupView(5, false));
        settle();
        linkedPage->list()->doItemsLayout();
        test_wait::drain();
        shot = window->grab().toImage();
        keepMembersShot(shot, QStringLiteral("circle_linked_groups_") + mode);
        // Row 1 is the group the user is not in. The offset of 8 reads eleven pixels in from the
        // pill's left edge, where the blue fill must show.
        const QColor pill =
            regionColour(shot, linkedPage->delegate(), linkedPage->list(), 1, "pill", QPoint(8, 0));
        EXPECT_GT(pill.blue(), pill.red() + 100) << pill.name().toStdString();
        // The name has ten characters; the first eight stay and dots replace the last two.
        EXPECT_EQ(textOf(linkedPage->delegate(), linkedPage->list(), 0, "name"),
                  QStringLiteral("周末外拍小分队一..."));
    }
}

} // namespace circle_members_shot_test
