/*
 * Drives the background settings page and the surface that paints the picture behind a chat, both
 * fed by the store's shared notifier. The page tests click its buttons with a fake file picker,
 * wait until the page is no longer busy, then compare its state, the notifier and the snack bar.
 * The surface tests set the notifier or sign users in and read single pixels of what is painted.
 * Snack bar time moves only when a page test advances the manual clock, and copies finish in the
 * background, so results are waited for and not read at once.
 */
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <utility>

#include "app/components/f_nav_bar.h"
#include "app/router/navigator.h"
#include "app/utils/app_state.h"
#include "app/utils/im_toast.h"
#include "app/utils/snack_bar.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/background/chat_background_surface.h"
#include "app/views/chat/background/set_chat_background_view.h"
#include "app/views/my/set/setting.h"
#include "engine/plugin_registrar.h"
#include "engine/services/file_selection_service.h"
#include "l10n/s.h"
#include "tests/auth/login_page_snapshot.h"
#include "tests/chat/chat_background_fixture.h"
#include "tests/chat/fake_file_picker.h"
#include "tests/support/wait_until.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace chat_background_view_test {

namespace {

// Grabbing renders the widget anew, so each call also forces a paint with the current state. The
// point is in pixels of the grabbed image, which match widget coordinates at a device pixel ratio
// of 1.
QColor colourAt(QWidget *widget, QPoint at)
{
    return widget->grab().toImage().pixelColor(at);
}

} // namespace

// Adds a 400 x 800 window that pages are placed in and that toasts are shown over.
class ChatBackgroundViewTest : public ChatBackgroundFixture {
protected:
    void SetUp() override
    {
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
        // Redirects the store and the settings to the test's folder. It has to run before a page
        // opens, because opening already loads the background.
        ChatBackgroundFixture::SetUp();
        // From here on time passes only through ui_clock::advance, which lets a test stop one
        // millisecond before a message ends.
        ui_clock::setManual(true);
        window.resize(400, 800);
        IMToast::setOverlayHost(&window);
    }

    // The page is a child of the window and is destroyed with it unless a test deletes it earlier.
    // No layout manages it, so its geometry is set by hand.
    SetChatBackgroundView *open()
    {
        auto *page = new SetChatBackgroundView(&window);
        page->setGeometry(window.rect());
        window.show();
        test_wait::drain(2);
        return page;
    }

    // The page's state as the user sees it.
    struct Look {
        // The order of the fields matters, since the tests write them by position: Look{true,
        // false, true, true} is an idle page with a picture, and Look{false, true, false, false} a
        // busy one without.
        bool pickEnabled;
        bool ringShown;
        bool restoreEnabled;
        bool picture;
        bool operator==(const Look &) const = default;
    };
    // The ring is asked with isVisibleTo, which tells whether it would show along with the page
    // and so does not depend on the window being on screen.
    static Look lookOf(SetChatBackgroundView *page)
    {
        return {page->pickButton()->isEnabled(), page->busyRing()->isVisibleTo(page),
                page->restoreButton()->isEnabled(), page->previewShowsPicture()};
    }

    // Members of this class are destroyed before those of the fixture, so the window and its pages
    // are gone before the temporary folder is removed.
    QWidget window;
};

TEST_F(ChatBackgroundViewTest, OpeningLoadsTheCurrentUsersBackground)
{
    signIn(QStringLiteral("u1"));
    const QString saved = save(picture(QStringLiteral("p.png")));
    // Another process start: nothing published yet.
    ChatBackgroundStore::pathNotifier().setValue(std::nullopt);
    // The setting still holds the path while the notifier is empty, so the picture can come back
    // only through the load that opening starts.
    SetChatBackgroundView *page = open();
    EXPECT_EQ(page->navBar()->title(), S::current()->chat_background_title());
    EXPECT_EQ(notified(), saved);
    EXPECT_EQ(lookOf(page), (Look{true, false, true, true}));
    EXPECT_TRUE(ChatBackgroundStore::followsSignedInUser());

    // Signing in as someone without a background empties the page at once.
    signIn(QStringLiteral("u2"));
    // The page was neither reopened nor told to reload; it follows the notifier, which follows the
    // sign-in.
    EXPECT_EQ(lookOf(page), (Look{true, false, false, false}));
}

TEST_F(ChatBackgroundViewTest, ThePreviewIsThreeByFourAndAtMost280Wide)
{
    SetChatBackgroundView *page = open();
    // The window leaves more room than 280, so the upper limit decides the width. The height is
    // 280 * 4 / 3 = 373.3, cut to 373.
    EXPECT_EQ(page->preview()->size(), QSize(280, 373));
    EXPECT_EQ(lookOf(page), (Look{true, false, false, false}));
    window.resize(200, 600);
    page->setGeometry(window.rect());
    test_wait::drain(2);
    const QSize narrow = page->preview()->size();
    EXPECT_LT(narrow.width(), 200);
    // Whole-number division rounds down, as in the page's own height: a width of 160 would give
    // 213.
    EXPECT_EQ(narrow.height(), narrow.width() * 4 / 3);
    const QRect placed = page->preview()->geometry();
    // The gap on the right is worked out from left plus width because QRect::right() is one less
    // than that sum.
    EXPECT_EQ(placed.left(), page->preview()->parentWidget()->width() - (placed.left() + placed.width()))
        << "centred";
}

TEST_F(ChatBackgroundViewTest, PickingStoresThePictureWhileTheButtonsWait)
{
    PickerHost host;
    signIn(QStringLiteral("u1"));
    SetChatBackgroundView *page = open();
    host.picker->answer = {picture(QStringLiteral("chosen.png"))};

    QTest::mouseClick(page->pickButton(), Qt::LeftButton);
    // Has to stop the test on failure, since first() on an empty list is not allowed.
    ASSERT_EQ(host.picker->requests.size(), 1);
    EXPECT_FALSE(host.picker->requests.first().allowMultiple);
    // Looked at before the wait below, while the save is still under way.
    EXPECT_TRUE(page->busy());
    EXPECT_EQ(lookOf(page), (Look{false, true, false, false})) << "both buttons wait while the copy runs";
    // A second press while busy opens no second dialog.
    QTest::mouseClick(page->pickButton(), Qt::LeftButton);
    // A disabled button swallows clicks, so the click alone would not reach the handler. Calling
    // it directly shows that the handler itself also refuses to start twice.
    foundations_test::run(page->_selectBackground());
    EXPECT_EQ(host.picker->requests.size(), 1);

    ASSERT_TRUE(test_wait::until([&] { return !page->busy(); }));
    ASSERT_TRUE(notified().has_value());
    // The published path lies in the user's folder, so it is the copy and not the file that was
    // chosen.
    EXPECT_EQ(QFileInfo(*notified()).dir().dirName(), QStringLiteral("u1"));
    EXPECT_EQ(lookOf(page), (Look{true, false, true, true}));
    EXPECT_TRUE(SnackBar::currentText().isEmpty());
    EXPECT_TRUE(page->lastFailure().isEmpty());
}

TEST_F(ChatBackgroundViewTest, CancellingThePickerChangesNothing)
{
    PickerHost host;
    SetChatBackgroundView *page = open();
    // No answer was set on the fake picker, which here stands for a dialog closed without a
    // choice.
    QTest::mouseClick(page->pickButton(), Qt::LeftButton);
    // Shows that the dialog did open; without this the checks below would also pass for a click
    // that did nothing.
    EXPECT_EQ(host.picker->requests.size(), 1);
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(notified(), std::nullopt);
    EXPECT_TRUE(SnackBar::currentText().isEmpty());
}

TEST_F(ChatBackgroundViewTest, FailuresShowTheSnackBarForFourSecondsAndKeepTheOldBackground)
{
    signIn(QStringLiteral("u1"));
    const QString old = save(picture(QStringLiteral("old.png")));
    struct Case {
        const char *name;
        std::function<void(PickerHost &)> arrange;
        const char *reason; // the failure the page records; nullptr: any
    };
    // The case that breaks the settings has to stay last, because the damage lasts for the rest of
    // the test. The empty path is a list with one empty entry, which must count as a failure,
    // unlike the cancelled dialog.
    const Case cases[] = {
        {"unreadable choice",
         [this](PickerHost &h) { h.picker->answer = {m_tmp.path() + QStringLiteral("/missing.png")}; },
         "无法读取选中的图片"},
        {"empty path", [](PickerHost &h) { h.picker->answer = {QString()}; }, "无法读取选中的图片"},
        {"dialog fails", [](PickerHost &h) { h.picker->fails = true; }, nullptr},
        {"preferences refuse the write",
         [this](PickerHost &h) {
             h.picker->answer = {picture(QStringLiteral("new.png"))};
             breakPreferences();
         },
         "聊天背景保存失败"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PickerHost host;
        // Runs before the page opens, so in the last case the page already starts with settings
        // that cannot be written.
        c.arrange(host);
        SetChatBackgroundView *page = open();
        // Set after opening, because opening loads from the settings and may replace the
        // notifier's value. Each round then starts with the old picture shown.
        ChatBackgroundStore::pathNotifier().setValue(old);
        QTest::mouseClick(page->pickButton(), Qt::LeftButton);
        ASSERT_TRUE(test_wait::until([&] { return !page->busy(); }));
        EXPECT_EQ(SnackBar::currentText(), S::current()->chat_background_set_failed());
        if (c.reason) {
            // The snack bar shows one general text for all the cases; the exact reason is kept
            // only here.
            EXPECT_EQ(page->lastFailure(), QString::fromUtf8(c.reason));
        } else {
            EXPECT_FALSE(page->lastFailure().isEmpty());
        }
        EXPECT_EQ(notified(), old);
        EXPECT_TRUE(QFileInfo::exists(old));
        EXPECT_EQ(lookOf(page), (Look{true, false, true, true}));

        // One millisecond before the end the message must still be there, and the next millisecond
        // removes it, which fixes the duration from both sides.
        ui_clock::advance(SetChatBackgroundView::kSnackBarDuration - std::chrono::milliseconds(1));
        EXPECT_FALSE(SnackBar::currentText().isEmpty());
        ui_clock::advance(std::chrono::milliseconds(1));
        EXPECT_TRUE(SnackBar::currentText().isEmpty());
        // The next round opens a new page in the same window, so this one must not stay beneath
        // it.
        delete page;
    }
}

TEST_F(ChatBackgroundViewTest, WithoutAFileDialogTheUserIsToldSo)
{
    // With false the host offers no picker, so the click has nothing to open.
    PickerHost host(false);
    SetChatBackgroundView *page = open();
    QTest::mouseClick(page->pickButton(), Qt::LeftButton);
    EXPECT_EQ(SnackBar::currentText(), S::current()->chat_background_set_failed());
    EXPECT_FALSE(page->busy());
}

TEST_F(ChatBackgroundViewTest, RestoringTheDefaultRemovesThePicture)
{
    signIn(QStringLiteral("u1"));
    const QString saved = save(picture(QStringLiteral("p.png")));
    SetChatBackgroundView *page = open();
    // A click on a disabled button does nothing, so the test stops here with a clear cause if
    // opening did not find the picture.
    ASSERT_TRUE(page->restoreButton()->isEnabled());
    QTest::mouseClick(page->restoreButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return !page->busy(); }));
    EXPECT_EQ(notified(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(saved));
    EXPECT_EQ(lookOf(page), (Look{true, false, false, false}));
}

TEST_F(ChatBackgroundViewTest, AFailedRestoreIsPassedOnWithThePageUsableAgain)
{
    signIn(QStringLiteral("u1"));
    const QString saved = save(picture(QStringLiteral("p.png")));
    SetChatBackgroundView *page = open();
    breakPreferences();
    // Run directly and not by a click, so that the exception reaches the test.
    EXPECT_THROW(foundations_test::run(page->_restoreDefault()), ChatBackgroundError);
    // The busy state has to end on the error path too, or both buttons would stay disabled.
    EXPECT_FALSE(page->busy());
    EXPECT_EQ(notified(), saved) << "the picture stays";
    EXPECT_EQ(lookOf(page), (Look{true, false, true, true}));
    EXPECT_TRUE(SnackBar::currentText().isEmpty()) << "no message to the user";
}

// Holds the work of the global thread pool (where the picture is copied) until released: its one thread
// waits on a semaphore.
class HeldPool {
public:
    // The limit is read before the body lowers it, so that release() can put it back.
    HeldPool() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        // With the limit at one, this waiting task takes the only place, and work started later
        // queues behind it.
        QThreadPool::globalInstance()->start([this] { m_hold.acquire(); });
    }
    // Covers a test that ends early on a failed ASSERT: otherwise the worker would stay blocked
    // and the pool limited to one thread for the tests that follow.
    ~HeldPool() { release(); }
    void release()
    {
        // The exchange sets the flag and returns its former value, so an explicit release followed
        // by the destructor acts only once.
        if (std::exchange(m_released, true))
            return;
        m_hold.release();
        QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    }

private:
    int m_threads;
    QSemaphore m_hold;
    bool m_released = false;
};

TEST_F(ChatBackgroundViewTest, ThePageMayCloseWhileASaveRuns)
{
    PickerHost host;
    signIn(QStringLiteral("u1"));
    SetChatBackgroundView *page = open();
    host.picker->answer = {picture(QStringLiteral("chosen.png"))};
    // The copy waits until the page is gone, however fast this machine copies.
    HeldPool pool;
    QTest::mouseClick(page->pickButton(), Qt::LeftButton);
    ASSERT_TRUE(test_wait::until([&] { return page->busy(); }));
    // The copy is still queued at this point, so whatever runs after it must not touch the page.
    delete page;
    pool.release();
    // Waits on the notifier because the page can no longer be asked whether it is busy. The save
    // belongs to the store and completes without the page.
    ASSERT_TRUE(test_wait::until([&] { return notified().has_value(); }));
    EXPECT_TRUE(QFileInfo::exists(*notified()));
    EXPECT_TRUE(SnackBar::currentText().isEmpty());
}

TEST_F(ChatBackgroundViewTest, TheSettingsRowOpensThePage)
{
    Navigator navigator(&window);
    navigator.setGeometry(window.rect());
    // Without an animation the new page is in place as soon as it is pushed.
    Navigator::setTransitionDurationMs(0);
    auto *setting = new Setting();
    navigator.pushPage(setting, Navigator::Transition::none);
    window.show();
    test_wait::drain(2);
    ASSERT_NE(setting->chatBackgroundRow(), nullptr);
    EXPECT_EQ(setting->chatBackgroundRow()->text(), S::current()->set_chat_background());
    QTest::mouseClick(setting->chatBackgroundRow(), Qt::LeftButton);
    // The depth counts the settings page pushed above and the one opened by the click.
    ASSERT_TRUE(test_wait::until([&] { return navigator.depth() == 2; }));
    // The depth alone would accept any page; the cast gives null for a different class.
    EXPECT_NE(qobject_cast<SetChatBackgroundView *>(navigator.topPage()), nullptr);
}

// Uses the fixture's plain SetUp: these tests build their own widgets and need neither the shared
// window nor the manual clock.
class ChatBackgroundSurfaceTest : public ChatBackgroundFixture {};

TEST_F(ChatBackgroundSurfaceTest, CoverCropsEvenlyAndKeepsTheAspect)
{
    struct Case {
        QSize image;
        QSizeF area;
        QRectF source;
    };
    // The larger of the two scales wins, and the rest is cut equally on both sides. For 200 x 100
    // over 100 x 100 the scale is 1, so 100 of the 200 columns show, starting at (200 - 100) / 2 =
    // 50. For 300 x 300 over 1100 x 720 it is 1100 / 300, so 720 / 3.667 = 196.36 rows show,
    // starting at 51.82. An empty image or area gives an empty rectangle.
    const Case cases[] = {
        {{200, 100}, {100, 100}, {50, 0, 100, 100}},
        {{100, 200}, {100, 100}, {0, 50, 100, 100}},
        {{100, 100}, {50, 100}, {25, 0, 50, 100}},
        {{400, 300}, {800, 600}, {0, 0, 400, 300}},
        {{300, 300}, {1100, 720}, {0, 51.818181818, 300, 196.363636364}},
        {{0, 10}, {100, 100}, {}},
        {{10, 10}, {0, 100}, {}},
    };
    for (const Case &c : cases) {
        const QRectF got = ChatBackgroundSurface::coverSource(c.image, c.area);
        // The expected fractions are written with nine decimals, so an exact comparison would
        // fail.
        EXPECT_NEAR(got.x(), c.source.x(), 1e-6);
        EXPECT_NEAR(got.y(), c.source.y(), 1e-6);
        EXPECT_NEAR(got.width(), c.source.width(), 1e-6);
        EXPECT_NEAR(got.height(), c.source.height(), 1e-6);
    }
}

TEST_F(ChatBackgroundSurfaceTest, DrawsThePictureBehindTheContentAndFollowsTheNotifier)
{
    auto *content = new QWidget();
    auto *badge = new QLabel(QStringLiteral("content"), content);
    // Covers only the top left corner, so the other sampled points show what lies behind the
    // content.
    badge->setGeometry(0, 0, 10, 10);
    badge->setAutoFillBackground(true);
    badge->setStyleSheet(QStringLiteral("background:#00ff00;"));
    ChatBackgroundSurface surface(content);
    surface.resize(100, 100);
    surface.show();
    ASSERT_TRUE(test_wait::forExposed(&surface));
    EXPECT_EQ(content->geometry(), surface.rect()) << "the content fills the surface";

    // Nothing stored: only the content.
    EXPECT_NE(colourAt(&surface, {25, 50}), QColor(Qt::red));
    EXPECT_TRUE(surface.paintedPath().isEmpty());

    // 200 x 100 with a red left and a blue right half: covering 100 x 100 shows its middle half.
    const QString path = picture(QStringLiteral("wide.png"), QSize(200, 100));
    ChatBackgroundStore::pathNotifier().setValue(path);
    // Columns 50 to 150 of the picture are visible and its colours meet at 100. Widget column 25
    // therefore shows picture column 75, which is red, and column 75 shows 125, which is blue.
    EXPECT_EQ(colourAt(&surface, {25, 50}), QColor(Qt::red));
    EXPECT_EQ(colourAt(&surface, {75, 50}), QColor(Qt::blue));
    EXPECT_EQ(colourAt(&surface, {5, 5}), QColor(0, 255, 0)) << "the content is drawn over the picture";
    EXPECT_EQ(surface.paintedPath(), path);

    // Resized to a tall area: the picture is cropped at the sides and still covers it all.
    surface.resize(50, 200);
    // The scale is now 200 / 100 = 2, so 25 picture columns show, from 87.5 to 112.5, and the
    // colours meet at widget column 25. Columns 20 and 30 lie on either side of it, and rows 190
    // and 10 show that the height is covered.
    EXPECT_EQ(colourAt(&surface, {20, 190}), QColor(Qt::red));
    EXPECT_EQ(colourAt(&surface, {30, 10}), QColor(Qt::blue));

    // The file vanishes: the next paint shows no picture.
    ASSERT_TRUE(QFile::remove(path));
    // The notifier still holds the path and announces nothing, so the surface has to notice the
    // missing file while painting and not go on showing an image it read before.
    EXPECT_NE(colourAt(&surface, {20, 190}), QColor(Qt::red));
    EXPECT_TRUE(surface.paintedPath().isEmpty());

    ChatBackgroundStore::pathNotifier().setValue(
        picture(QStringLiteral("blue.png"), QSize(10, 10), Qt::blue, Qt::blue));
    // The 10 x 10 picture is enlarged 20 times to cover the height of 200, and a path published
    // after the missing one is shown again.
    EXPECT_EQ(colourAt(&surface, {20, 190}), QColor(Qt::blue));
    ChatBackgroundStore::pathNotifier().setValue(std::nullopt);
    EXPECT_NE(colourAt(&surface, {20, 190}), QColor(Qt::blue));
}

TEST_F(ChatBackgroundSurfaceTest, TheFirstSurfaceShowsTheSignedInUsersPictureAndFollowsSignIns)
{
    signIn(QStringLiteral("u1"));
    const QString first = save(picture(QStringLiteral("u1.png")));
    signIn(QStringLiteral("u2"));
    const QString second = save(picture(QStringLiteral("u2.png"), QSize(40, 30), Qt::green, Qt::green));
    signIn(QStringLiteral("u1"));
    // A fresh process: nothing published, nothing loaded, the page never opened.
    ChatBackgroundStore::pathNotifier().setValue(std::nullopt);
    // The last save was u2's, and signing in alone has not changed that. If u1 were already
    // loaded, the checks below would not show that the surface starts the load.
    ASSERT_NE(ChatBackgroundStore::loadedUid(), QStringLiteral("u1"));
    EXPECT_FALSE(ChatBackgroundStore::followsSignedInUser());

    ChatBackgroundSurface surface(new QWidget());
    surface.resize(40, 30);
    surface.show();
    // The test never calls load(), so creating and showing the surface must have done it.
    EXPECT_EQ(notified(), first);
    // Picture and surface are both 40 x 30, so nothing is cropped and column 5 lies in the red
    // left half. u2's picture is green all over, which tells the two users apart at the same
    // point.
    EXPECT_EQ(colourAt(&surface, {5, 15}), QColor(Qt::red));

    signIn(QStringLiteral("u2"));
    EXPECT_EQ(notified(), second);
    EXPECT_EQ(colourAt(&surface, {5, 15}), QColor(Qt::green));
    signIn(QStringLiteral("u3"));
    EXPECT_EQ(notified(), std::nullopt);
    EXPECT_NE(colourAt(&surface, {5, 15}), QColor(Qt::green)) << "never the previous user's picture";
}

// With TELVI_SNAPSHOT_DIR set, saves the page with a picture and a message area over it, for looking at.
TEST_F(ChatBackgroundSurfaceTest, ThePageAndAChatAreaWithAPicture)
{
    signIn(QStringLiteral("u1"));
    QImage art(600, 900, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is saved, since it must not be
        // painting on the image any more by then.
        QPainter p(&art);
        QLinearGradient sky(0, 0, 0, 900);
        sky.setColorAt(0, QColor(0x8E, 0xC5, 0xFC));
        sky.setColorAt(1, QColor(0xE0, 0xC3, 0xFC));
        p.fillRect(art.rect(), sky);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(255, 255, 255, 120));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(420, 180), 90, 90);
        p.setBrush(QColor(0x4C, 0x8C, 0x4A));
        // The hill fills the bottom left corner of the picture; the colour check at the end relies
        // on that.
        p.drawPolygon(QPolygonF{QPointF(0, 900), QPointF(0, 560), QPointF(260, 460), QPointF(600, 620),
                                QPointF(600, 900)});
    }
    const QString source = m_tmp.path() + QStringLiteral("/art.png");
    ASSERT_TRUE(art.save(source));
    const QString saved = save(source);

    QWidget pageWindow;
    pageWindow.resize(420, 760);
    auto *page = new SetChatBackgroundView(&pageWindow);
    page->setGeometry(pageWindow.rect());
    pageWindow.show();
    test_wait::drain(2);
    EXPECT_TRUE(page->previewShowsPicture());
    saveSnapshot(&pageWindow, QStringLiteral("chat_background_page"));

    // A transparent message area with a few rows, as the chat screens place theirs.
    auto *area = new QWidget();
    auto *rows = new QVBoxLayout(area);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(10);
    const char *texts[] = {"下午好 👋", "Are we still on for 3 pm?", "好的，会议室见"};
    for (int i = 0; i < 3; ++i) {
        auto *bubble = new QLabel(QString::fromUtf8(texts[i]), area);
        bubble->setStyleSheet(
            i % 2 ? QStringLiteral("background:#0063FF;color:white;padding:8px;border-radius:6px;")
                  : QStringLiteral("background:white;color:#222;padding:8px;border-radius:6px;"));
        rows->addWidget(bubble, 0, i % 2 ? Qt::AlignRight : Qt::AlignLeft);
    }
    // Pushes the rows to the top and keeps the lower part free, so the sampled pixel there belongs
    // to the picture.
    rows->addStretch(1);
    ChatBackgroundSurface surface(area);
    surface.resize(700, 460);
    surface.show();
    test_wait::drain(2);
    const QImage shot = surface.grab().toImage();
    // Read after the grab, which has forced a paint.
    EXPECT_EQ(surface.paintedPath(), saved);
    // The picture's hill shows at the bottom left, under no row.
    const QColor hill = shot.pixelColor(10, shot.height() - 10);
    // The scale is 700 / 600, so about 394 of the 900 rows show, starting near 253. Widget point
    // (10, 450) then falls near picture point (9, 639), below the hill's edge at about 557. The
    // hill's green of 0x8C exceeds its red 0x4C and blue 0x4A, while the sky has more blue than
    // green.
    EXPECT_GT(hill.green(), hill.red());
    EXPECT_GT(hill.green(), hill.blue());
    saveSnapshot(&surface, QStringLiteral("chat_background_surface"));
}

} // namespace chat_background_view_test
