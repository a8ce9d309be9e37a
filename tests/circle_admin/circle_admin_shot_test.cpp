// The management hub (as the leader), the post management on both tabs and the notice editor, light and dark,
// taken from the window and checked where their parts must show. Set CIRCLE_ADMIN_SHOT_DIR to keep the
// pictures.
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/widgets/interaction_tab_bar.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/circle/circle_admin_text_editor.h"
#include "app/views/circle/circle_leader_admin_post_view.h"
#include "app/views/circle/circle_leader_admin_view.h"
#include "app/views/circle/vm/circle_admin_post_vm.h"
#include "devservice/circle_endpoints.h"
#include "tests/circle_cards/circle_cards_fixture.h"

namespace circle_admin_shot_test {

using namespace circle_cards_fixture;

// An unset and an empty variable both mean that no picture is written; the checks run either way,
// on the image in memory.
void keepAdminShot(const QImage &shot, const QString &name)
{
    if (const QByteArray dir = qgetenv("CIRCLE_ADMIN_SHOT_DIR"); !dir.isEmpty())
        shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

using CircleAdminShot = CircleCards;

TEST_F(CircleAdminShot, TheHubAndTheNoticeEditorLightAndDark)
{
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    // The circle's master is the user signed in below, which makes the hub open as the leader's.
    // The notice has four characters, and the editor's counter is checked against that at the end.
    CircleEndpoints::of(dev()).setCircles({Json{
        {"id", 5}, {"name", "摄影"}, {"circleMasterId", kAuthor.toStdString()}, {"notice", "周六外拍"}}});
    signInAs(kAuthor);
    for (const bool dark : {false, true}) {
        // Set before the window and its pages are built, so they are created under the theme whose
        // colours are compared below.
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const AppTheme theme = themes.currentTheme();
        // Each theme starts from a fresh window, as the previous pass leaves its hub and notice
        // editor open. The pointer is cleared so that it never refers to the deleted window;
        // deleting null does nothing.
        delete window;
        window = nullptr;
        openWindow(800);
        // The answer has to be waiting before the hub is created and starts loading.
        dev().queueReply(QStringLiteral("io-note/api/circleMaster/info"),
                         DevService::plainReply(10000,
                                                Json{{"manageTime", 12},
                                                     {"nickname", "张三"},
                                                     {"type", 1},
                                                     {"userAvatarFileName", ""},
                                                     {"userId", 1001}},
                                                QString()));
        auto *hub = new CircleLeaderAdminView(5);
        // Without a transition the picture can't catch a page halfway through its entrance.
        nav->pushPage(hub, Navigator::Transition::none);
        ASSERT_TRUE(test_wait::until([hub] { return hub->loadFinished(); }));
        test_wait::drain();
        // Not const, because the `pixel` helper captures it by reference: each later grab assigned
        // to it is what the helper then reads.
        QImage shot = window->grab().toImage();
        keepAdminShot(shot, QStringLiteral("circle_admin_hub_") + mode);
        const qreal dpr = shot.devicePixelRatio();
        const auto pixel = [&](QWidget *w, const QPoint &p) {
            // Widget positions are logical while the image holds device pixels, hence the scaling:
            // at a ratio of 2 the window point (10, 20) is read at (20, 40).
            return shot.pixelColor(w->mapTo(window, p) * dpr);
        };
        // The role badge is filled with the accent blue, whatever the theme.
        auto *badge = hub->findChild<QLabel *>(QStringLiteral("adminRoleBadge"));
        ASSERT_TRUE(badge->isVisible());
        const QColor badgeColour = pixel(badge, QPoint(2, badge->height() / 2));
        // A grey, white or black pixel has equal red and blue, so a badge without its fill gives a
        // difference of 0 and fails in either theme.
        EXPECT_GT(badgeColour.blue(), badgeColour.red() + 100) << badgeColour.name().toStdString();
        // The leader's card shows on the card colour.
        auto *card = hub->findChild<QWidget *>(QStringLiteral("adminLeaderCard"));
        ASSERT_TRUE(card->isVisible());
        // Lightness runs from 0 to 255, so 20 allows for small rendering differences but not for
        // the other theme's card. The point lies 4 pixels from the right edge, midway down.
        EXPECT_LT(std::abs(pixel(card, QPoint(card->width() - 4, card->height() / 2)).lightness() -
                           theme.card.lightness()),
                  20);

        // Every row carries its accent icon.
        for (QLabel *icon : hub->findChildren<QLabel *>(QStringLiteral("rowIcon"))) {
            // findChildren also returns hidden icons, which have no pixels of their own in the
            // picture.
            if (!icon->isVisible())
                continue;
            // An icon is mostly background, so its pixels are searched for the one where blue
            // exceeds red the most. Starting from black, with a difference of 0, an icon without
            // any blue fails the check.
            QColor bluest(Qt::black);
            for (int x = 0; x < icon->width(); ++x)
                for (int y = 0; y < icon->height(); ++y) {
                    const QColor c = pixel(icon, QPoint(x, y));
                    if (c.blue() - c.red() > bluest.blue() - bluest.red())
                        bluest = c;
                }
            EXPECT_GT(bluest.blue(), bluest.red() + 100) << icon->parentWidget()->objectName().toStdString();
        }

        // The post management: the current posts, then the removed ones.
        Json lists = Json::array();
        lists.push_back(post(Json{{"id", 1},
                                  {"title", "周六外拍"},
                                  {"content", "集合地点在北门，带上三脚架。"},
                                  {"vipType", 1},
                                  {"impressionDivide", 86},
                                  {"isTop", 1},
                                  {"likeTotal", 12},
                                  {"commentTotal", 3},
                                  {"distanceStr", "1.2km"}}));
        // Gives only a few fields of its own, so the list is also drawn with a post that sets no
        // title, distance or pin here.
        lists.push_back(post(Json{{"id", 2}, {"content", "今天的晚霞"}, {"vipType", 2}, {"likeTotal", 4}}));
        const QString listPath = QStringLiteral("io-note/api/post/getCirclePostManPageList");
        // The same answer is queued twice, one for the current posts and one for the removed ones.
        dev().queueReply(listPath, DevService::plainReply(10000, Json{{"lists", lists}}, QString()));
        dev().queueReply(listPath, DevService::plainReply(10000, Json{{"lists", lists}}, QString()));
        auto *posts = new CircleLeaderAdminPostView(5);
        nav->pushPage(posts, Navigator::Transition::none);
        for (const bool removed : {false, true}) {
            if (removed)
                posts->tabs()->setCurrentIndex(1);
            // Both tabs show two posts, so on the second pass the size alone could be met by the
            // first tab's rows; the loading flag must be down as well.
            ASSERT_TRUE(
                test_wait::until([posts] { return posts->vm()->size() == 2 && !posts->vm()->isLoading(); }));
            test_wait::drain();
            // Forces the layout now, so that the rows are in place both for the picture and for
            // the pill's position read below.
            posts->list()->doItemsLayout();
            shot = window->grab().toImage();
            keepAdminShot(shot, QStringLiteral("circle_admin_posts_") +
                                    (removed ? QStringLiteral("removed_") : QString()) + mode);
            // The pills are located through the delegate's layout of the first row, not as child
            // widgets. The rectangles are in viewport coordinates, so pixels are read relative to
            // the viewport.
            const RowLayout card = posts->delegate()->layoutInView(posts->list(), posts->vm()->index(0));
            const QRect pill =
                card.rect(removed ? QStringLiteral("pill:delete") : QStringLiteral("pill:top"));
            // A missing pill has an empty rectangle, and sampling there would judge unrelated
            // pixels.
            ASSERT_FALSE(pill.isEmpty());
            // The pin pill is filled with the accent; the delete pill is outlined in red.
            QColor strongest(Qt::black);
            // The delete pill has colour only in its thin outline, and blending can weaken a
            // column, so the strongest of the first four at mid-height counts.
            for (int x = pill.left(); x < pill.left() + 4; ++x) {
                const QColor c = pixel(posts->list()->viewport(), QPoint(x, pill.center().y()));
                // The sign follows the tab: red 200 and blue 60 give 140 on the removed tab, but
                // -140 on the current one.
                const int tone = removed ? c.red() - c.blue() : c.blue() - c.red();
                if (tone >
                    (removed ? strongest.red() - strongest.blue() : strongest.blue() - strongest.red()))
                    strongest = c;
            }
            // Below the cards the list shows the page's background.
            QWidget *viewport = posts->list()->viewport();
            EXPECT_LT(
                std::abs(pixel(viewport, QPoint(viewport->width() / 2, viewport->height() - 4)).lightness() -
                         theme.scaffoldBackground.lightness()),
                20);
            if (removed)
                EXPECT_GT(strongest.red(), strongest.blue() + 80) << strongest.name().toStdString();
            else
                EXPECT_GT(strongest.blue(), strongest.red() + 100) << strongest.name().toStdString();
        }
        // Takes the post page away so that the notice editor opens on top of the hub again;
        // `posts` is not used after this.
        nav->removeRoute(posts);

        auto *notice = new CircleLeaderAdminNoticeView(QString(), 5);
        nav->pushPage(notice, Navigator::Transition::none);
        // The page is given an empty text, so the stored notice has to arrive before the counter
        // can show it.
        ASSERT_TRUE(test_wait::until([notice] { return !notice->loading(); }));
        test_wait::drain();
        shot = window->grab().toImage();
        keepAdminShot(shot, QStringLiteral("circle_admin_notice_") + mode);
        // Four characters of 周六外拍 against the limit of 200; an editor that kept the empty text
        // would not show 4.
        EXPECT_EQ(notice->findChild<QLabel *>(QStringLiteral("circleTextCounter"))->text(),
                  QStringLiteral("4/200"));
        auto *box = notice->findChild<QPlainTextEdit *>(QStringLiteral("circleTextBox"));
        EXPECT_TRUE(box->isVisible());
        // The text reads against the card: its colour is far from the card's.
        EXPECT_GT(std::abs(box->palette().color(QPalette::Text).lightness() - theme.card.lightness()), 100);
    }
}

} // namespace circle_admin_shot_test
