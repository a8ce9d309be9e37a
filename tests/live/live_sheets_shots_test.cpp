// Pictures of the live room's audience sheet, gift panel and share sheet for review, drawn only when
// TELVI_LIVE_SHOT_DIR names a folder and the program runs on an X server (xvfb-run with QT_QPA_PLATFORM=xcb),
// light and dark.
#include "tests/live/live_room_fixture.h"

#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>

#include "app/components/cached_network_image.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/live/view/live_audience_sheet.h"
#include "app/views/live/view/live_gift_panel.h"
#include "app/views/live/view/live_room_screen.h"
#include "app/views/live/view/live_room_sheets.h"
#include "app/views/live/view/live_share_sheet.h"
#include "devservice/contact_endpoints.h"

namespace live_sheets_shots_test {
namespace {

using namespace std::chrono_literals;

// Adds nothing to the base fixture; the separate type gives the pictures a suite name of their
// own, so a test filter can pick them out.
class LiveSheetsShotsTest : public LiveRoomFixture {};

} // namespace

// Seeds five viewers who are also friends, then runs one pass per theme. A pass opens a fresh
// page, shows the audience sheet, gift panel and share sheet in turn, and pops the page before the
// next theme is set.
TEST_F(LiveSheetsShotsTest, DrawnOnTheXServerForReview)
{
    const QString dir = qEnvironmentVariable("TELVI_LIVE_SHOT_DIR");
    // The skip returns before a user is added or shared state is changed, so an ordinary run
    // leaves nothing to undo.
    if (dir.isEmpty())
        GTEST_SKIP() << "drawn only for review, on an X server";
    // Names and incomes are matched by index, and the loop below runs to 5, so the three must
    // change together.
    const char *names[] = {"林小雨", "张伟", "一二三四五六", "Viewer", "王芳"};
    const double incomes[] = {520, 188.5, 52, 10, 1};
    Json friends = Json::array();
    for (int i = 0; i < 5; ++i) {
        const QByteArray uid = "p" + QByteArray::number(i);
        // The suffix runs from 10 to 14, two digits each time, which keeps the numbers distinct
        // and eleven digits long.
        const QByteArray phone = "139000001" + QByteArray::number(10 + i);
        const account_users::User who =
            account_users::add(dev(), uid.constData(), phone.constData(), names[i]);
        joins(who);
        LiveEndpoints::of(dev()).setGiftIncome(kCode, who.uid, incomes[i]);
        ContactEndpoints::of(dev()).addUser(Json{{"user_uid", uid.toStdString()}, {"nickname", names[i]}});
        friends.push_back(Json{{"user_uid", uid.toStdString()}, {"nickname", names[i]}});
    }
    ContactEndpoints::of(dev()).addUser(Json{{"user_uid", me.uid.toStdString()}, {"nickname", "Five"}});
    ContactEndpoints::of(dev()).setRawFriendList(me.uid, friends);
    // Runs after the list is set on the service, because the share sheet takes its friends from
    // this cache.
    run(FriendVm::instance().getFriendList());

    // The fade length is static and shared by the pictures of the whole program; the old value is
    // kept here and put back after the last pass.
    const int fade = std::exchange(CachedNetworkImage::fadeDurationMs, 0);
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool darkMode : {false, true}) {
        SCOPED_TRACE(darkMode ? "dark" : "light");
        const QString theme = darkMode ? QStringLiteral("dark") : QStringLiteral("light");
        themes.setMode(darkMode ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        // The overlay takes the palette before the page opens, so the page is built under the
        // theme being shot.
        m_overlay->setPalette(themes.currentTheme().palette());
        LiveRoomPage *page = openPage();
        live::LiveRoomScreen *screen = page->screen();
        // Drains pending events first, then reads the window's pixels from the screen instead of
        // rendering the widget. The theme becomes the suffix, as in live-share-dark.png.
        const auto shoot = [&](const char *name) {
            test_wait::drain();
            const QPixmap shot = m_overlay->screen()->grabWindow(m_overlay->winId());
            ASSERT_TRUE(
                shot.save(QDir(dir).filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name), theme))));
        };
        screen->audiencePill()->click();
        auto *audience = qobject_cast<live::DialogAudienceListView *>(top());
        ASSERT_TRUE(audience);
        ASSERT_TRUE(test_wait::until(
            [&] { return audience->model()->hasLoaded() && !audience->model()->isLoading(); }));
        shoot("live-audience");
        audience->closeSheet();

        live::GiftPanelView *panel = live::openGiftPanel(screen, page->controller());
        // The spy counts from here on, so the wait relies on the panel reporting its load after
        // the call that opens it.
        QSignalSpy loaded(panel, &live::GiftPanelView::loaded);
        ASSERT_TRUE(test_wait::until([&] { return loaded.count() == 1; }));
        // The gift pictures come from the devservice's gift files.
        EXPECT_TRUE(test_wait::until([&] {
            // Each poll also moves the UI clock on by 50 ms, so the wait does not stall on work
            // timed by that clock.
            ui_clock::advance(50ms);
            for (const CachedNetworkImage *picture : panel->findChildren<CachedNetworkImage *>()) {
                if (picture->state() != CachedNetworkImage::State::loaded)
                    return false;
            }
            return true;
        }));
        ui_clock::advance(500ms);
        shoot("live-gift-panel");
        Navigator::maybeOf(panel)->removeRoute(panel);

        screen->shareButton()->click();
        ASSERT_TRUE(qobject_cast<live::DialogShareLiveView *>(top()));
        shoot("live-share");
        qobject_cast<live::DialogShareLiveView *>(top())->closeSheet();

        ui_clock::advance(2s);
        // Popping stops at the first widget that is not the page, which takes off the page alone
        // and leaves what lay under it for the next pass.
        m_host->popUntil([&](QWidget *w) { return w != page; });
        test_wait::drain();
    }
    CachedNetworkImage::fadeDurationMs = fade;
}

} // namespace live_sheets_shots_test
