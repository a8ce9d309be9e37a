/*
 * Exercises user-interface widgets: a spinner driven by a sine wave, the navigation bar, the
 * picture-cropping page and the cropper widget itself. The spinner and cropper tests work on a
 * bare widget; the others use a fixture that puts a root Navigator into a shown window and starts
 * signed out. Such a test pushes a page, presses its real controls and reads the outcome from the
 * navigator's stack or from the result that push() hands back. Transition time and signed-in user
 * are process-wide, so the fixture sets both before each test.
 */
#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

#include "app/app_wiring.h"
#include "app/components/crop_controller.h"
#include "app/components/crop_head_image.h"
#include "app/components/f_nav_bar.h"
#include "app/components/image_cropper.h"
#include "app/components/spin_kit_circle.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/auth/login.h"
#include "l10n/s.h"
#include "tests/support/approot_test_support.h"

namespace common_views_test {

using approot_test::watch;

namespace {

// Each pixel's colour tells its position: red is x % 256 and green is y % 256. PNG is lossless, so
// a crop of a picture up to 256 pixels a side still shows exactly where it was cut.
QByteArray pngOf(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class CommonViewsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The login page the nav bar opens comes from the route table the app root fills.
        app_wiring::install();
        // Zero leaves no animation to wait for after a push or pop. The value is static, so
        // TearDown has to put 300 back.
        Navigator::setTransitionDurationMs(0);
        window = std::make_unique<QWidget>();
        window->resize(600, 500);
        nav = new Navigator(window.get());
        nav->setGeometry(window->rect());
        nav->setRoot(true);
        nav->pushPage(new QWidget);
        window->show();
        UserInfoVm::instance().logout();
    }
    void TearDown() override
    {
        // Fixture members are destroyed after TearDown, so the navigator is still alive here and
        // gives up its root role before the window deletes it.
        nav->setRoot(false);
        Navigator::setTransitionDurationMs(300);
    }

    std::unique_ptr<QWidget> window;
    Navigator *nav = nullptr;
};

} // namespace

// The values follow (sin(2π(t − delay)) + 1) / 2. With delay 0, t = 0.75 gives sin = −1 and so 0;
// a delay of 3/12 moves t = 0 to the same point of the wave. evaluate() stretches the result over
// the range: 2 + 1 × (4 − 2) = 4.
TEST(CommonViewsSpinnerTest, DelayTweenRunsASineWaveOffsetByTheDelay)
{
    const DelayTween first(0, 1, 0);
    EXPECT_NEAR(first.lerp(0), 0.5, 1e-9);
    EXPECT_NEAR(first.lerp(0.25), 1.0, 1e-9);
    EXPECT_NEAR(first.lerp(0.75), 0.0, 1e-9);
    const DelayTween third(0, 1, 3.0 / 12);
    EXPECT_NEAR(third.lerp(0), 0.0, 1e-9);
    const DelayTween scaled(2, 4, 0);
    EXPECT_NEAR(scaled.evaluate(0.25), 4.0, 1e-9);
}

TEST(CommonViewsSpinnerTest, TwelveDotsOnACircleWithAWaveRunningRound)
{
    SpinKitCircle spinner;
    EXPECT_EQ(spinner.sizeHint(), QSize(24, 24));
    EXPECT_TRUE(spinner.isRunning()) << "animates from creation";
    EXPECT_NEAR(spinner.dotDiameter(), 3.6, 1e-9);
    spinner.resize(24, 24);

    spinner.setProgress(0.0);
    EXPECT_NEAR(spinner.dotScale(0), 0.5, 1e-6) << "dot 0 at half size";
    EXPECT_GT(DelayTween(0, 1, 0).lerp(0.01), spinner.dotScale(0)) << "... and growing";
    EXPECT_NEAR(spinner.dotScale(3), 0.0, 1e-6) << "dot 3 at its smallest";

    // Every dot peaks a quarter cycle after its own delay.
    for (int i = 0; i < SpinKitCircle::dotCount; ++i) {
        // For dot 11 this is 11/12 + 0.25, about 1.17. Passing 1 makes no difference because the
        // sine has period 1: less its delay, the dot stands at 0.25, the peak.
        spinner.setProgress(i / 12.0 + 0.25);
        EXPECT_NEAR(spinner.dotScale(i), 1.0, 1e-6) << i;
    }

    // Same distance from the centre, 30° apart, starting right-below the centre.
    const QPointF c(12, 12);
    const double radius = std::hypot(6.0, 6.0);
    for (int i = 0; i < SpinKitCircle::dotCount; ++i) {
        const QPointF d = spinner.dotCenter(i) - c;
        EXPECT_NEAR(std::hypot(d.x(), d.y()), radius, 1e-3) << i;
        const QPointF next = spinner.dotCenter((i + 1) % 12) - c;
        // The angle comes from the dot product divided by both lengths. acos gives no sign, so
        // this proves the spacing but not the direction; the modulo above pairs dot 11 with dot 0.
        const double angle =
            std::acos((d.x() * next.x() + d.y() * next.y()) / (radius * radius)) * 180 / M_PI;
        EXPECT_NEAR(angle, 30.0, 0.01) << i;
    }
    EXPECT_NEAR(spinner.dotCenter(0).x(), 18.0, 1e-6);
    EXPECT_NEAR(spinner.dotCenter(0).y(), 18.0, 1e-6);
}

TEST_F(CommonViewsTest, NavBarShowsItsOwnBackArrowOnlyWhenThePageCanGoBack)
{
    auto *bottom = new FNavBar("bottom");
    nav->popUntil([](QWidget *) { return true; });
    auto *first = new QWidget;
    auto *layout = new QVBoxLayout(first);
    layout->addWidget(bottom);
    // Replacing the page SetUp pushed, rather than adding one, keeps this page at the bottom of
    // the stack.
    nav->replacePage(first);
    WAIT_TRUE(bottom->isVisible(), 2000);
    EXPECT_EQ(bottom->impliedLeading(), nullptr) << "nothing to go back to";

    auto *page = new QWidget;
    auto *pageLayout = new QVBoxLayout(page);
    auto *bar = new FNavBar("Title");
    pageLayout->addWidget(bar);
    nav->pushPage(page);
    WAIT_TRUE(bar->isVisible(), 2000);
    ASSERT_NE(bar->impliedLeading(), nullptr);
    EXPECT_EQ(bar->height(), FNavBar::preferredHeight);
    EXPECT_EQ(bar->titleLabel()->font().pixelSize(), 18);

    bar->setLeading(new QLabel("L"));
    EXPECT_EQ(bar->impliedLeading(), nullptr) << "a given leading control replaces the arrow";
    bar->setCenterTitle(false);
    // QRect::right() is x + width − 1, so the title starts on the last pixel column of the leading
    // control, not one past it.
    EXPECT_EQ(bar->titleLabel()->x(), bar->leading()->geometry().right())
        << "the title sits against the leading control";
    bar->setCenterTitle(true);
    // The given control has to go first; while it is set it explains the missing arrow by itself,
    // and the automatic flag would go untested.
    bar->setLeading(nullptr);
    bar->setAutomaticallyImplyLeading(false);
    EXPECT_EQ(bar->impliedLeading(), nullptr);

    bar->setAutomaticallyImplyLeading(true);
    QTest::mouseClick(static_cast<QToolButton *>(bar->impliedLeading()), Qt::LeftButton);
    EXPECT_EQ(nav->topPage(), first) << "the arrow pops the page";
}

// A dialog over the first page leaves nothing to go back to on that page (the consent dialog over the
// login form); a dialog over a later page leaves its arrow as it was.
TEST_F(CommonViewsTest, ADialogAboveAPageChangesNothingOfItsBackArrow)
{
    nav->popUntil([](QWidget *) { return true; });
    auto *first = new QWidget;
    auto *bottom = new FNavBar("bottom");
    (new QVBoxLayout(first))->addWidget(bottom);
    nav->replacePage(first);
    WAIT_TRUE(bottom->isVisible(), 2000);
    ASSERT_EQ(nav->depth(), 1);

    auto *dialog = new QWidget;
    nav->showDialogEntry(dialog);
    // depth() counts a dialog like a page. A bar that only asked whether the depth exceeds 1 would
    // therefore show an arrow on the first page here.
    ASSERT_EQ(nav->depth(), 2);
    test_wait::drain();
    EXPECT_EQ(bottom->impliedLeading(), nullptr) << "an arrow on the first page under a dialog";
    nav->pop();
    test_wait::drain();
    EXPECT_EQ(bottom->impliedLeading(), nullptr);

    auto *page = new QWidget;
    auto *bar = new FNavBar("second");
    (new QVBoxLayout(page))->addWidget(bar);
    nav->pushPage(page);
    WAIT_TRUE(bar->isVisible(), 2000);
    ASSERT_NE(bar->impliedLeading(), nullptr);
    nav->showDialogEntry(new QWidget);
    test_wait::drain();
    EXPECT_NE(bar->impliedLeading(), nullptr) << "the page below the dialog can still go back";
    EXPECT_EQ(bottom->impliedLeading(), nullptr);
}

TEST_F(CommonViewsTest, NavBarKeepsActionsInOrderAndTheTitleCentred)
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *bar = new FNavBar("Centre");
    layout->addWidget(bar);
    auto *a = new QPushButton("a");
    auto *b = new QPushButton("b");
    bar->setActions({a, b});
    nav->pushPage(page);
    WAIT_TRUE(bar->isVisible(), 2000);
    EXPECT_EQ(bar->actions(), QList<QWidget *>({a, b}));
    EXPECT_LT(a->mapTo(bar, QPoint()).x(), b->mapTo(bar, QPoint()).x());
    const int titleCentre = bar->titleLabel()->geometry().center().x();
    EXPECT_NEAR(titleCentre, bar->width() / 2, 2);
    bar->setCenterTitle(false);
    EXPECT_LT(bar->titleLabel()->x(), bar->width() / 4);
}

// In the dark theme both back arrows, the bar's own and a given one, are drawn in the bar's light text colour
// on its black background, whatever the application's palette says.
TEST_F(CommonViewsTest, NavBarBackArrowsTakeTheThemesTextColourInDark)
{
    // Dark in either mode, so nothing is stored.
    ThemeManager themes(theme_constants::darkTheme(), theme_constants::darkTheme());
    // An arrow covers few pixels of its square, so the brightest one on the 0 to 255 scale counts,
    // not an average. The first grab, whose picture is dropped, lets pending layout settle before
    // arrow->geometry() is read; otherwise the second could cut out the wrong area.
    const auto brightest = [](FNavBar *bar, QWidget *arrow) {
        bar->grab();
        const QImage image = bar->grab(arrow->geometry()).toImage();
        int best = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                best = std::max(best, image.pixelColor(x, y).lightness());
        return best;
    };
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    auto *bar = new FNavBar("Dark");
    layout->addWidget(bar);
    nav->pushPage(page);
    WAIT_TRUE(bar->isVisible(), 2000);
    ASSERT_NE(bar->impliedLeading(), nullptr);
    EXPECT_GT(brightest(bar, bar->impliedLeading()), 200) << "the bar's own arrow";

    bar->setLeading(FNavBar::backButton());
    WAIT_TRUE(bar->leading()->isVisible(), 2000);
    EXPECT_GT(brightest(bar, bar->leading()), 200) << "a given back button";
    const QImage background = bar->grab(QRect(bar->width() / 2, 2, 1, 1)).toImage();
    EXPECT_LT(background.pixelColor(0, 0).lightness(), 30) << "on the dark bar";
}

// Three taps separate the two conditions: the title must be the login prompt and nobody may be
// signed in. The taps that must do nothing are checked after draining, so a page that opens late
// is still noticed.
TEST_F(CommonViewsTest, TappingTheLoginTitleOpensLoginOnlyForAVisitor)
{
    auto tapTitle = [](FNavBar *bar) { QTest::mouseClick(bar->titleLabel(), Qt::LeftButton); };

    auto *other = new FNavBar("消息");
    nav->pushPage(other);
    tapTitle(other);
    test_wait::drain();
    EXPECT_EQ(nav->topPage(), other) << "any other title ignores the tap";

    auto *loginBar = new FNavBar(S::current()->please_login_tip());
    nav->pushPage(loginBar);
    tapTitle(loginBar);
    WAIT_TRUE(qobject_cast<Login *>(nav->topPage()) != nullptr, 2000);

    nav->pop();
    UserInfoVm::instance().patchCurrentUser([](AuthedInfo &u) { u.phone = QStringLiteral("13800000000"); });
    tapTitle(loginBar);
    test_wait::drain();
    EXPECT_EQ(nav->topPage(), loginBar) << "signed in: no login entrance";
    UserInfoVm::instance().logout();
}

// The crop ends asynchronously: the press returns with the button disabled, and the bytes arrive
// later through the result of push().
TEST_F(CommonViewsTest, CropReturnsTheSelectedAreaAsBytes)
{
    auto *page = new CropHeadImage(pngOf(200, 100));
    EXPECT_EQ(page->navBar()->title(), S::current()->image_crop_title());
    EXPECT_EQ(page->completeButton()->text(), S::current()->complete());
    auto result = watch(nav->push(page));
    page->cropper()->setCropRect(QRect(10, 20, 50, 30));

    QTest::mouseClick(page->completeButton(), Qt::LeftButton);
    EXPECT_FALSE(page->completeButton()->isEnabled()) << "greyed out while cropping";
    QTest::mouseClick(page->completeButton(), Qt::LeftButton);
    EXPECT_EQ(page->controller()->cropRequests(), 1) << "a second press starts no second crop";

    WAIT_TRUE(result->done, 5000);
    ASSERT_TRUE(result->value.has_value());
    QImage cropped;
    ASSERT_TRUE(cropped.loadFromData(result->value->toByteArray()));
    EXPECT_EQ(cropped.size(), QSize(50, 30));
    // The first pixel of the result was (10, 20) in the source, where pngOf wrote red 10 and green
    // 20. A shifted cut would show other numbers.
    EXPECT_EQ(qRed(cropped.pixel(0, 0)), 10);
    EXPECT_EQ(qGreen(cropped.pixel(0, 0)), 20);
}

TEST_F(CommonViewsTest, AFailedCropReenablesTheActionAndLateAnswersAreIgnored)
{
    auto *page = new CropHeadImage(QByteArray("not a picture"));
    QPointer<CropHeadImage> guard = page;
    auto result = watch(nav->push(page));
    QTest::mouseClick(page->completeButton(), Qt::LeftButton);
    WAIT_TRUE(page->completeButton()->isEnabled(), 5000);
    EXPECT_FALSE(result->done) << "a failure keeps the page open";

    // Two success answers: the first closes the page, the second finds it done.
    QTest::mouseClick(page->completeButton(), Qt::LeftButton);
    // Both answers are emitted by hand, with no return to the event loop in between. The result
    // must keep the first bytes, and the two stack entries must shrink by one only.
    emit page->controller()->cropped("first");
    emit page->controller()->cropped("second");
    WAIT_TRUE(result->done, 2000);
    EXPECT_EQ(result->value->toByteArray(), "first");
    EXPECT_EQ(nav->depth(), 1) << "popped once only";
}

// A result that is done but has no value tells leaving by the arrow apart from a page still open,
// which is not done, and from a finished crop, which carries bytes.
TEST_F(CommonViewsTest, BackFromTheCropPageGivesNothing)
{
    auto *page = new CropHeadImage(pngOf(40, 40));
    auto result = watch(nav->push(page));
    QTest::mouseClick(static_cast<QToolButton *>(page->navBar()->leading()), Qt::LeftButton);
    WAIT_TRUE(result->done, 2000);
    EXPECT_FALSE(result->value.has_value());
}

TEST(CommonViewsCropperTest, FrameStartsCentredAndStaysInsideThePicture)
{
    ImageCropper cropper;
    cropper.resize(400, 400);
    ASSERT_TRUE(cropper.setImageData(pngOf(100, 50)));
    // The frame is measured in picture pixels, although the widget is 400 × 400. A tenth of the
    // 100 × 50 picture stays free on each side, 10 and 5, which leaves 80 × 40.
    EXPECT_EQ(cropper.cropRect(), QRect(10, 5, 80, 40));
    cropper.setCropRect(QRect(-20, -20, 200, 200));
    EXPECT_EQ(cropper.cropRect(), QRect(0, 0, 100, 50)) << "clipped to the picture";
    cropper.setCropRect(QRect(0, 0, 3, 3));
    EXPECT_EQ(cropper.cropRect(), QRect(0, 0, 100, 50)) << "too small: refused";
    EXPECT_FALSE(cropper.setImageData("junk"));
    EXPECT_TRUE(cropper.cropRect().isNull());
}

} // namespace common_views_test
