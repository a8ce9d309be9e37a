// The management hub (as the leader) and the notice editor, light and dark, taken from the window and checked
// where their parts must show. Set CIRCLE_ADMIN_SHOT_DIR to keep the pictures.
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/circle/circle_admin_text_editor.h"
#include "app/views/circle/circle_leader_admin_view.h"
#include "devservice/circle_endpoints.h"
#include "tests/circle_cards/circle_cards_fixture.h"

namespace circle_admin_shot_test {

using namespace circle_cards_fixture;

void keepAdminShot(const QImage &shot, const QString &name)
{
    if (const QByteArray dir = qgetenv("CIRCLE_ADMIN_SHOT_DIR"); !dir.isEmpty())
        shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(name + QStringLiteral(".png")));
}

using CircleAdminShot = CircleCards;

TEST_F(CircleAdminShot, TheHubAndTheNoticeEditorLightAndDark)
{
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    CircleEndpoints::of(dev()).setCircles({Json{
        {"id", 5}, {"name", "摄影"}, {"circleMasterId", kAuthor.toStdString()}, {"notice", "周六外拍"}}});
    signInAs(kAuthor);
    for (const bool dark : {false, true}) {
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const AppTheme theme = themes.currentTheme();
        delete window;
        window = nullptr;
        openWindow(800);
        dev().queueReply(QStringLiteral("io-note/api/circleMaster/info"),
                         DevService::plainReply(10000,
                                                Json{{"manageTime", 12},
                                                     {"nickname", "张三"},
                                                     {"type", 1},
                                                     {"userAvatarFileName", ""},
                                                     {"userId", 1001}},
                                                QString()));
        auto *hub = new CircleLeaderAdminView(5);
        nav->pushPage(hub, Navigator::Transition::none);
        ASSERT_TRUE(test_wait::until([hub] { return hub->loadFinished(); }));
        test_wait::drain();
        QImage shot = window->grab().toImage();
        keepAdminShot(shot, QStringLiteral("circle_admin_hub_") + mode);
        const qreal dpr = shot.devicePixelRatio();
        const auto pixel = [&](QWidget *w, const QPoint &p) {
            return shot.pixelColor(w->mapTo(window, p) * dpr);
        };
        // The role badge is filled with the accent blue, whatever the theme.
        auto *badge = hub->findChild<QLabel *>(QStringLiteral("adminRoleBadge"));
        ASSERT_TRUE(badge->isVisible());
        const QColor badgeColour = pixel(badge, QPoint(2, badge->height() / 2));
        EXPECT_GT(badgeColour.blue(), badgeColour.red() + 100) << badgeColour.name().toStdString();
        // The leader's card shows on the card colour.
        auto *card = hub->findChild<QWidget *>(QStringLiteral("adminLeaderCard"));
        ASSERT_TRUE(card->isVisible());
        EXPECT_LT(std::abs(pixel(card, QPoint(card->width() - 4, card->height() / 2)).lightness() -
                           theme.card.lightness()),
                  20);

        auto *notice = new CircleLeaderAdminNoticeView(QString(), 5);
        nav->pushPage(notice, Navigator::Transition::none);
        ASSERT_TRUE(test_wait::until([notice] { return !notice->loading(); }));
        test_wait::drain();
        shot = window->grab().toImage();
        keepAdminShot(shot, QStringLiteral("circle_admin_notice_") + mode);
        EXPECT_EQ(notice->findChild<QLabel *>(QStringLiteral("circleTextCounter"))->text(),
                  QStringLiteral("4/200"));
        auto *box = notice->findChild<QPlainTextEdit *>(QStringLiteral("circleTextBox"));
        EXPECT_TRUE(box->isVisible());
        // The text reads against the card: its colour is far from the card's.
        EXPECT_GT(std::abs(box->palette().color(QPalette::Text).lightness() - theme.card.lightness()), 100);
    }
}

} // namespace circle_admin_shot_test
