/*
 * Tests the contact list widget and the route from a row to a profile page. The fixture loads
 * three friends into the FriendVm cache and puts a FriendsCellList into a shown window; tests then
 * hand it cells and read texts and rectangles from the delegate's layout, mostly without looking
 * at pixels. Taps reach the list as calls to activate(), clicks or keys, and end in SearchUserVm's
 * ticks, in a callback or in a page pushed on a Navigator. Names are looked up in the cache at
 * layout time, so the friends must be loaded before a layout is read.
 */
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

#include "app/components/image_cache.h"
#include "app/router/navigator.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/contact/friend_info.h"
#include "app/views/contact/router/friend_info_router.h"
#include "app/views/contact/widget/friends_cell.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "app/views/my/my_info.h"
#include "tests/contact/contact_test_support.h"

namespace friends_cell_test {

namespace {

// Asks the delegate for the named parts of a row without painting it. The rectangles are in
// viewport coordinates, so tests can click on them or sample pixels there directly.
RowLayout layoutOf(FriendsCellList &list, int row)
{
    return list.cellDelegate()->layoutInView(&list, list.cellModel()->index(row));
}

// Reads the ticks from the shared SearchUserVm and not from the widget, which proves that a tap
// got through to the data. The uids come in list order, not in the order of ticking.
QStringList ticked()
{
    QStringList out;
    for (const SearchUserRecord &e : SearchUserVm::instance().userList()) {
        if (e->check)
            out << e->fakeUid;
    }
    return out;
}

} // namespace

class FriendsCellTest : public ContactTest {
protected:
    void SetUp() override
    {
        // Has to come first, since signing in and seeding friends build on what the base fixture
        // prepares.
        ContactTest::SetUp();
        signInAs(QStringLiteral("u1"));
        befriend(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Amy"),
                 Json{{"friendRemark", "Aunt"}});
        befriend(QStringLiteral("u1"), QStringLiteral("a2"), QStringLiteral("Abe"));
        befriend(QStringLiteral("u1"), QStringLiteral("b1"), QStringLiteral("Bea"));
        loadFriends();
        m_window.resize(360, 600);
        m_list = new FriendsCellList(&m_window);
        m_list->setGeometry(m_window.rect());
        m_window.show();
        // Focus, clicks and grabbed images depend on a window that is really on screen.
        test_wait::forExposed(&m_window);
    }

    QWidget m_window;
    // Owned by m_window as its child. A test that deletes the list itself must also reset this
    // pointer.
    FriendsCellList *m_list = nullptr;
};

TEST_F(FriendsCellTest, NamesBadgesHeadersAndDividersFollowTheRow)
{
    // The cell's own name is wrong on purpose: the uid belongs to a cached friend, so the remark
    // Aunt has to win.
    FriendsCell remarked{.name = QStringLiteral("Someone else"), .userId = QStringLiteral("a1")};
    FriendsCell stranger{
        .name = QStringLiteral("Sam"), .letter = QStringLiteral("S"), .userId = QStringLiteral("s1")};
    FriendsCell shortcut{.name = QStringLiteral("新的朋友"),
                         .icon = QStringLiteral("assets/images/new_friend.png"),
                         .path = QStringLiteral("/newfriends"),
                         .dot = 120};
    FriendsCell group{.name = QStringLiteral("群聊"), .groupId = QStringLiteral("g1"), .dot = 7};
    FriendsCell nothing{};
    m_list->setCells({remarked, stranger, shortcut, group, nothing});

    struct Row {
        const char *name;
        QString shown;
        // The text before the colon tells which kind of picture is drawn: user, icon or group. A
        // cell with none of these ids falls back to user with an empty id.
        QString avatar;
        std::optional<QString> badge;
        bool header;
        // 81 for the two rows with a user id, 87 for the shortcut, the group and the empty cell.
        int dividerIndent;
    };
    // A dot of 120 is shown as 99, so large counts are capped, while 7 is shown as it is. A header
    // appears only for the cell that brings a letter.
    const std::vector<Row> rows = {
        {"cached remark beats the name", "Aunt", "user:a1", std::nullopt, false, 81},
        {"stranger keeps the list's name", "Sam", "user:s1", std::nullopt, true, 81},
        {"shortcut with a big badge", "新的朋友", "icon:assets/images/new_friend.png", QStringLiteral("99"),
         false, 87},
        {"group row", "群聊", "group:g1", QStringLiteral("7"), false, 87},
        {"nothing at all", "", "user:", std::nullopt, false, 87},
    };
    for (int i = 0; i < int(rows.size()); ++i) {
        const Row &row = rows[i];
        SCOPED_TRACE(row.name);
        const RowLayout layout = layoutOf(*m_list, i);
        const QRect box = m_list->visualRect(m_list->cellModel()->index(i));
        EXPECT_EQ(layout.text("name"), row.shown);
        EXPECT_EQ(layout.rect("name").height(), 61);
        EXPECT_EQ(layout.text("avatar"), row.avatar);
        EXPECT_EQ(layout.rect("avatar").size(), QSize(45, 45));
        EXPECT_EQ(layout.contains("badge"), row.badge.has_value());
        if (row.badge) {
            EXPECT_EQ(layout.text("badge"), *row.badge);
        }
        EXPECT_EQ(layout.contains("header"), row.header);
        // A row is 61 high plus 1 for the divider, so 62 in all; the header adds 30 on top, which
        // makes the stranger's row 92. The name's height stays 61 either way.
        EXPECT_EQ(box.height(), (row.header ? 30 : 0) + 61 + 1);
        EXPECT_EQ(layout.rect("divider").left() - box.left(), row.dividerIndent);
        // These cells were not made from the picker's people, so none of them may show a tick box.
        EXPECT_FALSE(layout.contains("checkbox"));
    }
    // The name follows the cache: a remark set later shows at the next layout.
    vm().getFriendInfoByUid(QStringLiteral("a2"))->friendRemark = QStringLiteral("Uncle");
    m_list->setCells({FriendsCell{.name = QStringLiteral("Abe"), .userId = QStringLiteral("a2")}});
    EXPECT_EQ(layoutOf(*m_list, 0).text("name"), QStringLiteral("Uncle"));
}

TEST_F(FriendsCellTest, PickerRowsTickThroughTheModelAndASingleTapUnticksTheOthers)
{
    SearchUserVm &people = SearchUserVm::instance();
    // The uid given here comes ticked from the start; together with b1 below, two people are
    // ticked before the first tap.
    people.getSearchUserList(QStringLiteral("a1"));
    people.setSelectStatus(QStringLiteral("b1"), true);
    ASSERT_EQ(ticked(), (QStringList{"a1", "b1"}));
    // With false a tap selects one person only; the same list is built with true further down to
    // allow several.
    m_list->setCells(FriendsCellListModel::fromPeople(people.userList(), false));
    ASSERT_EQ(m_list->cellModel()->rowCount(), 3);
    EXPECT_EQ(layoutOf(*m_list, 0).text("checkbox"),
              QString::fromLatin1(FriendsCellDelegate::kSelectedAsset));
    EXPECT_EQ(layoutOf(*m_list, 1).text("checkbox"),
              QString::fromLatin1(FriendsCellDelegate::kNotSelectedAsset));
    EXPECT_EQ(layoutOf(*m_list, 0).rect("checkbox").size(), QSize(20, 20));
    // Letter headers where a letter group starts: A over the first row, none over the second A, B over b1.
    EXPECT_TRUE(layoutOf(*m_list, 0).contains("header"));
    EXPECT_FALSE(layoutOf(*m_list, 1).contains("header"));
    EXPECT_EQ(layoutOf(*m_list, 2).text("header"), QStringLiteral("B"));

    // A real click on the second row.
    const QPoint centre = layoutOf(*m_list, 1).rect("name").center();
    // Sent to the viewport, because that is the widget which receives the mouse events of an item
    // view.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
    // The tap ticked a2 and also cleared a1 and b1, which had been ticked before the list was
    // built.
    EXPECT_EQ(ticked(), QStringList{"a2"});

    // Now taps toggle one row each. Starting from a2 alone, tapping row 0 adds a1 and tapping row
    // 1 removes a2, which leaves a1.
    m_list->setCells(FriendsCellListModel::fromPeople(people.userList(), true));
    m_list->activate(0);
    m_list->activate(1);
    EXPECT_EQ(ticked(), QStringList{"a1"});
}

TEST_F(FriendsCellTest, ActivationHandsARestoreThatFailsOnceTheRowLeft)
{
    QList<FriendsCell> cells = FriendsCellListModel::fromFriends(vm().friendList());
    // Marks a2 as the open row; the list has to turn this into a selection in its selection model.
    cells[1].selected = true;
    m_list->setCells(cells);
    std::vector<std::pair<QString, FriendsCellList::RestoreFocus>> calls;
    m_list->setOnSelect([&](const FriendsCell &cell, FriendsCellList::RestoreFocus restore) {
        // Each restore function is kept beyond the callback, so that it can be tried after the
        // list has changed.
        calls.emplace_back(cell.userId.value_or(QString()), std::move(restore));
    });
    EXPECT_EQ(m_list->focusPolicy(), Qt::StrongFocus);
    const QModelIndex open = m_list->cellModel()->index(1);
    EXPECT_TRUE(m_list->selectionModel()->isSelected(open));
    EXPECT_FALSE(m_list->selectionModel()->isSelected(m_list->cellModel()->index(0)));

    m_list->activate(0);
    m_list->setFocus();
    m_list->setCurrentIndex(m_list->cellModel()->index(2));
    // The Return key must act on the current row just as a tap does, so b1 in row 2 is reported.
    QTest::keyClick(m_list, Qt::Key_Return);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].first, QStringLiteral("a1"));
    EXPECT_EQ(calls[1].first, QStringLiteral("b1"));

    // Calling a restore moves the current row back to the one that was activated and returns true.
    EXPECT_TRUE(calls[0].second());
    EXPECT_EQ(m_list->currentIndex().row(), 0);
    // The list is rebuilt without a1 (deleted); b1 moved up but is still there.
    QList<FriendsCell> rest = cells.mid(1);
    m_list->setCells(rest);
    EXPECT_FALSE(calls[0].second());
    // b1 was activated in row 2 and now sits in row 1. The restore finds it by who it is and not
    // by its old row number.
    EXPECT_TRUE(calls[1].second());
    EXPECT_EQ(m_list->currentIndex().row(), 1);
    // A restore can outlive the list, for example in a page that closes later. It then has to
    // return false and must not touch the deleted widget.
    delete m_list;
    m_list = nullptr;
    EXPECT_FALSE(calls[1].second());
}

// The open row stands out from the others in the light theme and in the dark one, tinted blue as the
// conversation list marks its open row.
TEST_F(FriendsCellTest, TheOpenRowIsTintedBlueInBothThemes)
{
    QList<FriendsCell> cells = FriendsCellListModel::fromFriends(vm().friendList());
    // Row 1 is the open one and row 2 the plain one to compare with, so at least three rows are
    // needed.
    ASSERT_GE(cells.size(), 3);
    cells[1].selected = true;
    m_list->setCells(cells);
    m_list->setOnSelect([](const FriendsCell &, FriendsCellList::RestoreFocus) {});
    // Sampled right of the name's start, a few pixels below the row's top (above any text).
    const auto background = [&](int row) {
        const QImage image = m_list->viewport()->grab().toImage();
        const QRect name = layoutOf(*m_list, row).rect("name");
        const QPoint at = name.topLeft() + QPoint(name.width() - 4, 3);
        // The grabbed image is in device pixels but the layout is in logical ones: at a ratio of
        // 2, the point (100, 3) is found at (200, 6).
        const qreal dpr = image.devicePixelRatio();
        return image.pixelColor(int(at.x() * dpr), int(at.y() * dpr));
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const AppTheme &theme = dark ? theme_constants::darkTheme() : theme_constants::lightTheme();
        // Gets the same theme twice, so the one under test applies whichever of the two is picked.
        // It lives for one pass of the loop.
        ThemeManager themes(theme, theme);
        m_list->viewport()->update();
        const QColor plain = background(2);
        const QColor open = background(1);
        EXPECT_EQ(plain, theme.card) << "a row that is not open keeps the card colour";
        // Sums the differences of the three channels, so a change of 5 in each is just enough for
        // the limit of 15.
        const int difference = std::abs(open.red() - plain.red()) + std::abs(open.green() - plain.green()) +
                               std::abs(open.blue() - plain.blue());
        EXPECT_GE(difference, 15) << open.name().toStdString() << " on " << plain.name().toStdString();
        // A row that was merely lighter or darker would pass the check above; more blue than red
        // shows that it is really tinted.
        EXPECT_GT(open.blue(), open.red()) << open.name().toStdString();
        // With TELVI_CONTACT_SHOT_DIR set, keeps the list to look at.
        if (const QByteArray dir = qgetenv("TELVI_CONTACT_SHOT_DIR"); !dir.isEmpty())
            EXPECT_TRUE(m_list->viewport()->grab().save(
                QString::fromLocal8Bit(dir) + (dark ? QStringLiteral("/contacts_open_row_dark.png")
                                                    : QStringLiteral("/contacts_open_row_light.png"))));
    }
}

// Adds a Navigator with one blank page to the list's window, so that opening a profile can be seen
// as a change of its depth and top page.
class FriendInfoRouting : public FriendsCellTest {
protected:
    void SetUp() override
    {
        FriendsCellTest::SetUp();
        // Without an animation the new page is on top at once, so tests can check it right after
        // the push.
        Navigator::setTransitionDurationMs(0);
        m_nav = new Navigator(&m_window);
        m_nav->setGeometry(m_window.rect());
        // The blank page gives context() a widget to return and remains at the bottom when a
        // profile is popped.
        m_nav->pushPage(new QWidget(), Navigator::Transition::none);
        m_nav->show();
    }
    // Asks for the top page on each call, because pushes and pops change it.
    QWidget *context() { return m_nav->topPage(); }
    Navigator *m_nav = nullptr;
};

TEST_F(FriendInfoRouting, OwnProfileCachedFriendOrFetchedStranger)
{
    person(QStringLiteral("s1"), QStringLiteral("Sam"));
    struct Row {
        const char *name;
        QString uid;
        int srcFrom;
        std::optional<QString> gId;
        const char *page; // object name of the page on top; nullptr: nothing opens
        bool fetches;
    };
    // No request is needed for the user's own id or a cached friend. Others are fetched first, and
    // if the service does not know the id, as with zz, the request is sent but no page opens.
    const std::vector<Row> rows = {
        {"own id", "u1", 0, std::nullopt, "MyInfo", false},
        {"cached friend", "a1", 1, QStringLiteral("g1"), "FriendInfo", false},
        {"stranger from a group", "s1", 1, QStringLiteral("g7"), "FriendInfo", true},
        {"stranger from a card", "s1", 2, std::nullopt, "FriendInfo", true},
        {"unknown user", "zz", 4, std::nullopt, nullptr, true},
    };
    const QString path = QStringLiteral("io-im/api/friends/getFriendsInfo");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Two rows ask for s1, so requests left from the row before would hide a missing fetch.
        dev().clearRequests();
        QWidget *before = m_nav->topPage();
        const int depth = m_nav->depth();
        run(FriendInfoRouter::goToFriendInfo(context(), row.uid, row.srcFrom, row.gId));
        EXPECT_EQ(!dev().requestsFor(path).isEmpty(), row.fetches);
        if (!row.page) {
            EXPECT_EQ(m_nav->topPage(), before);
            // Nothing was pushed, so the pop at the end of the loop must be skipped or it would
            // hit the blank page.
            continue;
        }
        ASSERT_EQ(m_nav->depth(), depth + 1);
        QWidget *top = m_nav->topPage();
        EXPECT_EQ(top->objectName(), QString::fromLatin1(row.page));
        // Is null for the user's own profile, which opens as MyInfo and carries no record to
        // check.
        if (auto *info = qobject_cast<FriendInfo *>(top)) {
            EXPECT_EQ(info->srcFrom(), row.srcFrom);
            ASSERT_TRUE(info->userInfo().has_value());
            const auto record = info->userInfo()->value<FriendRecord>();
            ASSERT_TRUE(record);
            EXPECT_EQ(record->uid(), row.uid);
            if (!row.fetches) {
                EXPECT_EQ(record, vm().getFriendInfoByUid(row.uid)); // the cached object itself
                EXPECT_EQ(vm().currentFriend(), record);
            } else {
                const auto sent = dev().lastRequest(path);
                // The group id is sent only when the caller gave one, so the stranger from a card
                // is requested without it.
                EXPECT_EQ(sent->newData->contains("g_id"), row.gId.has_value());
            }
        }
        m_nav->pop();
    }
}

TEST_F(FriendInfoRouting, APersonRowWithoutCallbackOpensTheProfile)
{
    // Puts the list inside a page of the navigator, where the profile is expected to open. No
    // select callback is set, which leaves the row to its default action.
    m_list->setParent(context());
    m_list->setCells({FriendsCell{.name = QStringLiteral("Bea"), .userId = QStringLiteral("b1")}});
    // Qt hides a widget when its parent changes, so it has to be shown again.
    m_list->show();
    const int depth = m_nav->depth();
    m_list->activate(0);
    // A tap gives the test no task to wait for, so the depth is polled until the page is there.
    ASSERT_TRUE(test_wait::until([&] { return m_nav->depth() == depth + 1; }));
    EXPECT_TRUE(qobject_cast<FriendInfo *>(m_nav->topPage()));
}

TEST_F(FriendsCellTest, ARowAvatarIsFetchedOnceAndNotFromInsideThePaintThatAskedForIt)
{
    RowAvatarCache *avatars = m_list->cellDelegate()->avatars();
    // An address no one serves (the fetch fails at once) and no earlier run stored on disk.
    const QString url = QStringLiteral("http://127.0.0.1:9/avatar-%1.png")
                            .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // Both spies are set up before the first ask, so that a fetch started too early would be
    // counted.
    QSignalSpy started(&ImageCache::instance(), &ImageCache::fetchStarted);
    QSignalSpy loaded(avatars, &RowAvatarCache::loaded);
    // Counts only the starts for this address, because the image cache is shared and other
    // pictures may be loading as well.
    const auto startsOfUrl = [&] {
        return std::count_if(started.cbegin(), started.cend(),
                             [&](const QList<QVariant> &args) { return args.at(0).toString() == url; });
    };

    // The two asks stand for two paints before the picture is there; each gets an empty picture at
    // once and must not wait.
    EXPECT_TRUE(avatars->picture(url).isNull());
    EXPECT_TRUE(avatars->picture(url).isNull());
    EXPECT_EQ(startsOfUrl(), 0) << "the asking paint sets up no request";

    QCoreApplication::processEvents();
    EXPECT_EQ(startsOfUrl(), 1) << "the fetch starts from the event loop, once for both asks";
    // A failed fetch is reported through loaded too, so this wait also ends without a picture.
    ASSERT_TRUE(test_wait::until([&] { return loaded.count() > 0; }));

    EXPECT_TRUE(avatars->picture(url).isNull()) << "a failed address keeps the default face";
    QCoreApplication::processEvents();
    // The failure is remembered. Otherwise each repaint would ask again and start another fetch
    // for the same dead address.
    EXPECT_EQ(startsOfUrl(), 1) << "and is not asked for again";
}

} // namespace friends_cell_test
