/*
 * Checks the desktop navigation rail: its badges, highlights, spoken names, layout at low heights,
 * avatar and font scaling. The tests build a rail whose callbacks write into a Presses record,
 * change the shared session, friend or user models, and read the result from the rail's buttons
 * and their accessibility nodes. The rail follows those models by itself, but a new language
 * reaches it through retranslate() and a new font offset through a walk over its widgets. Because
 * the models, the language and the offset outlive a single rail, a test sets up the state it needs
 * and several put it back.
 */
#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/components/cached_network_image.h"
#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/image_cache.h"
#include "app/desktop/desktop_navigation.h"
#include "app/desktop/desktop_rail_button.h"
#include "app/generated/toolkit_locale.h"
#include "app/styles/f_style.h"
#include "app/styles/font_scale.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/message/session_vm.h"
#include "l10n/s.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

namespace rail_test {

namespace {

using Button = DesktopNavigation::Button;

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    // Starts counting at once, so it must be made after the widget's first paint if only later
    // paints are to count.
    explicit PaintCounter(QWidget *watched) : m_watched(watched) { watched->installEventFilter(this); }
    ~PaintCounter() override
    {
        // The watched badge can be deleted before the counter, for example when the unread total
        // falls to 0; the QPointer is then null and there is nothing to detach from.
        if (m_watched)
            m_watched->removeEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        // Returning false lets the event go on to the widget, so watching does not stop the
        // painting.
        return false;
    }

private:
    QPointer<QWidget> m_watched;
};

// The rail's callbacks hold a reference to this record, so it must outlive the rail. The tests
// declare it first, which destroys it last.
struct Presses {
    QList<int> selected;
    int profile = 0;
    int settings = 0;
};

std::unique_ptr<DesktopNavigation> makeRail(Presses &presses, int index = 0, bool settingsSelected = false)
{
    // Both models are singletons, so every rail made here shows the same counts and a change
    // reaches all rails alive at that time.
    return std::make_unique<DesktopNavigation>(
        index, [&presses](int i) { presses.selected << i; }, [&presses] { ++presses.profile; },
        [&presses] { ++presses.settings; }, settingsSelected, SessionVm::sessionVm(), FriendVm::friendVm());
}

// Sets the total outright although the model only adds: the list is cleared first, so 3 after 1
// gives 3 and not 4. A total of 0 leaves the list empty.
void setUnread(int total)
{
    SessionVm &vm = SessionVm::sessionVm();
    vm.clearAll();
    if (total == 0)
        return;
    SessionVm::SessionUpdate update;
    update.flagNumToAdd = total;
    vm.updateSessions(QStringLiteral("peer-1"), 0, update);
}

QString spoken(QWidget *button)
{
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(button);
    // A missing node gives a text of its own, so it cannot pass for the empty value of a button
    // without a badge.
    return node ? node->text(QAccessible::Value) : QStringLiteral("<no node>");
}

QString badgeText(DesktopRailButton *button)
{
    // No badge and a badge with empty text both come back empty here; a test that must tell them
    // apart also looks at badge() itself.
    return button->badge() ? button->badge()->property("badgeText").toString() : QString();
}

// Changes the catalogue for the whole process. Rails made afterwards use it from the start; a rail
// that already exists needs retranslate().
void loadLocale(const char *language, std::optional<const char *> country)
{
    ToolkitLocale locale;
    locale.languageCode = QString::fromLatin1(language);
    if (country)
        locale.countryCode = QString::fromLatin1(*country);
    S::load(locale);
}

} // namespace

TEST(DesktopNavigation, UnreadBadgeAndSpokenValueFollowTheTotal)
{
    loadLocale("zh", "CN");
    struct Case {
        int total;
        QString badge; // empty: no badge
        QString value;
    };
    // The badge stops at 99 while the spoken value keeps the real number, so 120 shows as "99" and
    // is read as "120". The last row goes back to 0 to see the badge removed again.
    const std::vector<Case> cases = {
        {0, QString(), QString()},
        {1, QStringLiteral("1"), QStringLiteral("1")},
        {3, QStringLiteral("3"), QStringLiteral("3")},
        {120, QStringLiteral("99"), QStringLiteral("120")},
        {0, QString(), QString()},
    };
    Presses presses;
    // One rail serves all rows, so each row also tests the change from the row before.
    auto rail = makeRail(presses);
    DesktopRailButton *messages = rail->button(Button::messages);
    for (const Case &c : cases) {
        // The texts are read with no event processing in between, so the rail must update during
        // the model's own notification.
        setUnread(c.total);
        EXPECT_EQ(badgeText(messages), c.badge) << c.total;
        // An empty badge text is the table's sign for no badge, and this line insists that the
        // widget itself is absent.
        EXPECT_EQ(messages->badge() != nullptr, !c.badge.isEmpty()) << c.total;
        EXPECT_EQ(spoken(messages), c.value) << c.total;
    }
    // A rail made while the total is already set shows it at once.
    setUnread(7);
    auto later = makeRail(presses);
    EXPECT_EQ(badgeText(later->button(Button::messages)), QStringLiteral("7"));
}

TEST(DesktopNavigation, FriendRequestBadgeSpeaksNewFriendsAndTheCount)
{
    struct Case {
        const char *language;
        std::optional<const char *> country;
        int requests;
        QString badge;
        QString value;
    };
    // Unlike the unread badge, this one is spoken with words before the number, and the words
    // follow the language.
    const std::vector<Case> cases = {
        {"zh", "CN", 3, QStringLiteral("3"), QStringLiteral("新的朋友 3")},
        {"zh", "CN", 0, QString(), QString()},
        {"zh", "TW", 12, QStringLiteral("12"), QStringLiteral("新的朋友 12")},
    };
    for (const Case &c : cases) {
        loadLocale(c.language, c.country);
        Presses presses;
        // Built before the count is set, so the badge has to come from the model's change and not
        // from the rail's construction.
        auto rail = makeRail(presses);
        FriendVm::friendVm().resetUnhandledFriendRequestCount(c.requests);
        DesktopRailButton *contacts = rail->button(Button::contacts);
        EXPECT_EQ(badgeText(contacts), c.badge) << c.language << c.requests;
        EXPECT_EQ(spoken(contacts), c.value) << c.language << c.requests;
        EXPECT_EQ(rail->button(Button::messages)->badge(), nullptr) << "the other badge stays off";
        // The friend model is shared, so the count is taken back before the next row builds its
        // rail.
        FriendVm::friendVm().resetUnhandledFriendRequestCount(0);
    }
}

TEST(DesktopNavigation, AChangeThatKeepsTheTotalDoesNotRepaintTheBadge)
{
    Presses presses;
    auto rail = makeRail(presses);
    rail->resize(DesktopNavigation::kWidth, 600);
    // A hidden widget gets no paint events, so the rail has to be on screen for a count of 0 to
    // mean anything.
    rail->show();
    ASSERT_TRUE(test_wait::forExposed(rail.get()));
    setUnread(2);
    // Lets the badge's first paint go by before the counter is attached.
    test_wait::drain();
    QPointer<QWidget> badge = rail->button(Button::messages)->badge();
    ASSERT_NE(badge, nullptr);
    PaintCounter paints(badge);

    // Another conversation gets a new name and a message it has already read: the list notifies, the total
    // stays 2.
    QSignalSpy notified(&SessionVm::sessionVm(), &SessionVm::changed);
    SessionVm::SessionUpdate renamed;
    renamed.nickname = QStringLiteral("另一个会话");
    renamed.messageContent = QStringLiteral("你好");
    SessionVm::sessionVm().updateSessions(QStringLiteral("peer-2"), 0, renamed);
    // Shows that the model did notify. Without this, 0 paints could simply mean that nothing had
    // happened.
    ASSERT_EQ(notified.count(), 1);
    ASSERT_EQ(SessionVm::sessionVm().totalFlagNum(), 2);
    test_wait::drain();
    EXPECT_EQ(paints.count, 0);
    EXPECT_EQ(rail->button(Button::messages)->badge(), badge.data()) << "the same badge, untouched";

    SessionVm::SessionUpdate oneMore;
    oneMore.flagNumToAdd = 1;
    SessionVm::sessionVm().updateSessions(QStringLiteral("peer-2"), 0, oneMore);
    test_wait::drain();
    // The badge shows the sum over conversations: 2 from the first peer and 1 from the second.
    EXPECT_EQ(badgeText(rail->button(Button::messages)), QStringLiteral("3"));
}

TEST(DesktopNavigation, ALowRailBecomesOneListWithSettingsRightAfterMe)
{
    struct Case {
        int height;
        bool scrolling;
    };
    // 416 is the lowest height that keeps settings pinned to the bottom; one pixel less turns the
    // rail into a single list.
    const std::vector<Case> cases = {{415, true}, {416, false}, {300, true}, {720, false}};
    for (const Case &c : cases) {
        Presses presses;
        auto rail = makeRail(presses);
        rail->resize(DesktopNavigation::kWidth, c.height);
        rail->show();
        ASSERT_TRUE(test_wait::forExposed(rail.get()));
        test_wait::drain();
        EXPECT_EQ(rail->isScrolling(), c.scrolling) << c.height;

        QWidget *me = rail->button(Button::me);
        QWidget *settings = rail->button(Button::settings);
        // Mapping the point at y = height gives the first row below the button, so subtracting it
        // from the top of settings counts the pixels in between.
        const int meBottom = me->mapTo(rail.get(), QPoint(0, me->height())).y();
        const int settingsTop = settings->mapTo(rail.get(), QPoint(0, 0)).y();
        const int settingsBottom = settingsTop + settings->height();
        if (c.scrolling) {
            // 3 under me, then the settings block's 8 and the button's own 3: no gap between them.
            EXPECT_EQ(settingsTop - meBottom, 3 + 8 + 3) << c.height;
        } else {
            // Pinned to the bottom: its own 3 and the block's 14 below it.
            EXPECT_EQ(settingsBottom, c.height - 3 - 14) << c.height;
            // More than those 14 pixels means that a real gap is left between the two buttons.
            EXPECT_GT(settingsTop - meBottom, 3 + 8 + 3) << c.height;
        }
        // Whatever the height, every button can be reached: a list that does not fit scrolls.
        QScrollBar *bar = rail->scrollArea()->verticalScrollBar();
        // The scroll bar is held against the content's height and not against isScrolling(): a
        // rail that has become one list may still fit, and then has nothing to scroll.
        const int contentHeight = rail->scrollArea()->widget()->height();
        EXPECT_EQ(bar->maximum() > 0, contentHeight > c.height) << c.height;
        if (c.height == 300) {
            EXPECT_GT(bar->maximum(), 0);
            rail->scrollArea()->ensureWidgetVisible(settings);
            // Mapped after the scrolling, since the button's place in the rail moves with the
            // content.
            const QPoint inRail = settings->mapTo(rail.get(), QPoint(0, settings->height()));
            EXPECT_LE(inRail.y(), c.height) << "settings scrolled into view";
        }
    }
}

TEST(DesktopNavigation, HighlightsFollowTheTabAndTheSettingsPagesAndTheAvatarNever)
{
    struct Case {
        int index;
        bool settingsSelected;
        std::vector<Button> selected;
    };
    // With index 3, settings takes the highlight away from the me button, so one button is lit in
    // every row.
    const std::vector<Case> cases = {
        {0, false, {Button::messages}}, {1, false, {Button::contacts}}, {2, false, {Button::discover}},
        {3, false, {Button::me}},       {3, true, {Button::settings}}, // the privacy page, say: settings lit,
                                                                       // me not
    };
    const std::vector<Button> all = {Button::avatar,   Button::messages, Button::contacts,
                                     Button::discover, Button::me,       Button::settings};
    Presses presses;
    // Kept for all rows, so a highlight left over from the row before would be found.
    auto rail = makeRail(presses);
    for (const Case &c : cases) {
        rail->setCurrentIndex(c.index);
        rail->setSettingsSelected(c.settingsSelected);
        // Pressed in every row before the checks: it may report the profile, but must neither
        // light up nor move the highlight.
        rail->button(Button::avatar)->click();
        for (Button b : all) {
            const bool expected = std::find(c.selected.begin(), c.selected.end(), b) != c.selected.end();
            DesktopRailButton *button = rail->button(b);
            EXPECT_EQ(button->isSelected(), expected) << c.index << " " << button->objectName().toStdString();
            // The same state is read through the accessibility node, so what is drawn and what is
            // announced cannot drift apart.
            QAccessibleInterface *node = QAccessible::queryAccessibleInterface(button);
            ASSERT_NE(node, nullptr);
            // The field is a one-bit integer, turned into a bool to compare with one.
            EXPECT_EQ(bool(node->state().selected), expected) << button->objectName().toStdString();
        }
    }
}

TEST(DesktopNavigation, EachButtonIsOneNamedNodeAndReportsItsPress)
{
    loadLocale("zh", "CN");
    Presses presses;
    auto rail = makeRail(presses);
    struct Case {
        Button button;
        QString name;
        QSize size;
    };
    // The row order matters, because the presses below are expected in the same order.
    const std::vector<Case> cases = {
        {Button::avatar, QStringLiteral("个人资料"), QSize(46, 46)},
        {Button::messages, QStringLiteral("消息"), QSize(58, 54)},
        {Button::contacts, QStringLiteral("通讯录"), QSize(58, 54)},
        {Button::discover, QStringLiteral("发现"), QSize(58, 54)},
        {Button::me, QStringLiteral("我的"), QSize(58, 54)},
        {Button::settings, QStringLiteral("设置"), QSize(58, 54)},
    };
    for (const Case &c : cases) {
        DesktopRailButton *button = rail->button(c.button);
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(button);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->text(QAccessible::Name), c.name);
        EXPECT_EQ(button->toolTip(), c.name);
        // Icon, label and badge belong to the button, so a screen reader stops once per button.
        EXPECT_EQ(node->childCount(), 0) << "what is inside is not exposed";
        EXPECT_EQ(button->size(), c.size) << c.name.toStdString();
        // Presses through the accessibility interface, as assistive tools do, and not with a mouse
        // event.
        node->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    // Messages, contacts, discover and me report the tab indices 0 to 3. Avatar and settings have
    // callbacks of their own and add nothing to this list.
    EXPECT_EQ(presses.selected, (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(presses.profile, 1);
    EXPECT_EQ(presses.settings, 1);
    EXPECT_EQ(rail->width(), DesktopNavigation::kWidth);
}

TEST(DesktopNavigation, TextsFollowTheLanguage)
{
    loadLocale("zh", "CN");
    Presses presses;
    auto rail = makeRail(presses);
    EXPECT_EQ(rail->button(Button::discover)->label(), QStringLiteral("发现"));
    loadLocale("zh", "TW");
    // The catalogue is already zh-TW at this point; this call makes the existing rail read its
    // texts again.
    rail->retranslate();
    EXPECT_EQ(rail->button(Button::discover)->label(), QStringLiteral("發現"));
    EXPECT_EQ(rail->button(Button::settings)->label(), QStringLiteral("設定"));
    EXPECT_EQ(rail->button(Button::avatar)->toolTip(), QStringLiteral("個人資料"));
}

namespace {

// The devservice stands in for the image CDN, so the own avatar loads from loopback.
class RailAvatarTest : public HttpTestBase {
protected:
    // The base is set up first and torn down last, so the device service is used only in between.
    void SetUp() override
    {
        HttpTestBase::SetUp();
        ASSERT_TRUE(m_cacheDir.isValid());
        // A null array means that the variable was not set, and TearDown needs to know that.
        m_savedCdn = qgetenv("TELVI_IMAGE_CDN_HOST");
        qputenv("TELVI_IMAGE_CDN_HOST", dev().baseUrl().toUtf8());
        // The disk cache goes to a temporary folder and is emptied, so no image from an earlier
        // run can take the place of a load.
        ImageCache::instance().setDiskFolder(m_cacheDir.filePath(QStringLiteral("images")));
        ImageCache::instance().clearAll();
    }
    void TearDown() override
    {
        // Emptied while the temporary folder still exists, since that member is destroyed only
        // after TearDown.
        ImageCache::instance().clearAll();
        // A variable that was not set is removed again; setting it to an empty value would not be
        // the same.
        if (m_savedCdn.isNull())
            qunsetenv("TELVI_IMAGE_CDN_HOST");
        else
            qputenv("TELVI_IMAGE_CDN_HOST", m_savedCdn);
        HttpTestBase::TearDown();
    }

private:
    QTemporaryDir m_cacheDir;
    QByteArray m_savedCdn;
};

HttpHeaderNetWorkImage *avatarOf(DesktopNavigation &rail)
{
    // Null when the button holds another kind of view, so the tests assert on the result before
    // they use it. It is looked up on every call, because a view kept from earlier might have been
    // replaced.
    return qobject_cast<HttpHeaderNetWorkImage *>(rail.button(Button::avatar)->iconView());
}

} // namespace

TEST_F(RailAvatarTest, TheAvatarFollowsTheSignedInUser)
{
    Presses presses;
    auto rail = makeRail(presses);
    ASSERT_NE(avatarOf(*rail), nullptr);
    EXPECT_TRUE(avatarOf(*rail)->avatarAddress().isEmpty()) << "signed out: the default avatar";
    EXPECT_EQ(avatarOf(*rail)->size(), QSize(36, 36));
    // The corners are cut by a widget mask, so a mask that is not empty stands for the rounding.
    EXPECT_FALSE(avatarOf(*rail)->mask().isEmpty()) << "rounded corners";

    // The rail was built while signed out and is not rebuilt, so the new address must come from
    // following the user.
    signIn(QStringLiteral("u42"));
    ASSERT_NE(avatarOf(*rail), nullptr);
    EXPECT_TRUE(avatarOf(*rail)->avatarAddress().contains(QStringLiteral("/avatar/u42")))
        << avatarOf(*rail)->avatarAddress().toStdString();

    // The avatar never takes the press for itself; the button reports it.
    EXPECT_TRUE(avatarOf(*rail)->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Signing out must empty the address again, or the rail would go on showing the last user's
    // picture.
    UserInfoVm::instance().logout();
    EXPECT_TRUE(avatarOf(*rail)->avatarAddress().isEmpty());
}

} // namespace rail_test

namespace rail_test {

namespace {

// The width of what is painted in `colour` in the lowest `rows` rows of the widget (its label); 0 for none.
int railLabelInkWidth(QWidget *widget, const QColor &colour, int rows)
{
    // The grabbed image is in device pixels while `rows` and the result are in logical ones, hence
    // the factor on the way in and the division at the end.
    const QImage image = widget->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    int left = image.width();
    int right = -1;
    // For a widget with fewer rows than asked the start is held at 0, and the whole widget is
    // searched.
    for (int y = std::max(0, image.height() - int(rows * dpr)); y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up and must stay below 60, so the smoothed
            // edges of a glyph count only where they are close to the full colour.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                60) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    // Both ends are included, hence the 1: ink from column 10 to 31 is 22 device pixels, or 11 at
    // a ratio of 2. If nothing matched, right is still -1 and the result is 0.
    return right < left ? 0 : int((right - left + 1) / dpr);
}

// Puts the offset in force and walks the widget as the app root does after a change.
void railApplyOffset(QWidget *root, double offset)
{
    // The offset comes first because the walk sets fonts from the offset then in force.
    FStyle::applyFontOffset(offset);
    font_scale::apply(root);
}

} // namespace

// At the largest offset the rail's labels and an app bar's title are 7 pixels larger; the unread badge
// keeps its size. Back at 0 all is as before.
TEST(DesktopNavigation, LabelsAndAppBarTitlesFollowTheFontOffsetButBadgesDoNot)
{
    loadLocale("zh", "CN");
    Presses presses;
    setUnread(3);
    auto rail = makeRail(presses);
    rail->resize(DesktopNavigation::kWidth, 600);
    FNavBar bar(QStringLiteral("王芳 Wendy"));
    bar.resize(600, FNavBar::preferredHeight);
    rail->show();
    bar.show();
    DesktopRailButton *settings = rail->button(Button::settings);
    DesktopRailButton *messages = rail->button(Button::messages);
    ASSERT_NE(messages->badge(), nullptr);
    const QSize badge = messages->badge()->size();
    const int labelRows = 20;
    const int inkBefore = railLabelInkWidth(settings, DesktopRailButton::foreground(), labelRows);
    // A colour that matched nothing would measure 0 both times and make the comparisons below say
    // nothing.
    ASSERT_GT(inkBefore, 0);
    EXPECT_EQ(bar.titleLabel()->font().pixelSize(), 18);
    const int titleBefore = bar.titleLabel()->width();

    railApplyOffset(rail.get(), 7);
    // The bar is a window of its own and not part of the rail's tree, so it needs its own walk.
    railApplyOffset(&bar, 7);
    // 18 plus the offset of 7.
    EXPECT_EQ(bar.titleLabel()->font().pixelSize(), 25);
    EXPECT_GT(bar.titleLabel()->width(), titleBefore) << "the bar makes room for the larger title";
    // "设置" is two characters: 11 pixels more of ink width at least (two times 7, less the glyphs' sides).
    const int inkAfter = railLabelInkWidth(settings, DesktopRailButton::foreground(), labelRows);
    EXPECT_GE(inkAfter, inkBefore + 11) << inkBefore << " -> " << inkAfter;
    // The button must grow along with its larger label, or the text would be cut off.
    EXPECT_GE(settings->height(), settings->sizeHint().height());
    EXPECT_EQ(messages->badge()->size(), badge);
    EXPECT_EQ(messages->badge()->property("badgeText").toString(), QStringLiteral("3"));

    railApplyOffset(rail.get(), 0);
    railApplyOffset(&bar, 0);
    EXPECT_EQ(bar.titleLabel()->font().pixelSize(), 18);
    // Exactly the first width again, so sizes are worked out from the base each time and do not
    // add up over several changes.
    EXPECT_EQ(railLabelInkWidth(settings, DesktopRailButton::foreground(), labelRows), inkBefore);
    // The button also shrinks back to its fixed size and does not keep the height it had at the
    // large offset.
    EXPECT_EQ(settings->size(), QSize(DesktopRailButton::kLabelledWidth, DesktopRailButton::kLabelledHeight));
    // Empties the shared session list, so that the unread 3 does not reach a rail built later.
    setUnread(0);
}

} // namespace rail_test
