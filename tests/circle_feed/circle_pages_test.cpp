/*
 * Shows circle pages and the moments feed in a real window against the devservice, then follows
 * the steps by which a moment is published. Pages are pushed on a navigator, their requests are
 * left to settle, and both the widgets and the parameters the server received are checked. The
 * publish fixture builds on the page fixture and replaces the file dialog, the permissions and the
 * first-frame extractor. These hooks are shared by the whole process and point into the test's own
 * objects, so they have to be taken back before those objects go.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/app_init_config.h"
#include "app/components/choice_sheet.h"
#include "app/components/f_nav_bar.h"
#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/entity/img_size.h"
#include "app/dynamics/views/publish_notes.h"
#include "app/dynamics/vm/public_vm.h"
#include "app/http/http_request.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/app_state.h"
#include "app/utils/permission_apply_utils.h"
#include "app/utils/sp_util.h"
#include "app/views/circle/circle_sort_home.h"
#include "app/views/uzone/circle_page.h"
#include "app/views/uzone/friend_circle_home.h"
#include "app/views/uzone/select_circle_sort_view.h"
#include "app/views/uzone/utils/circle_publish.h"
#include "app/views/uzone/vm/circle_vm.h"
#include "devservice/account_endpoints.h"
#include "devservice/circle_endpoints.h"
#include "engine/plugin_registrar.h"
#include "engine/services/location_service.h"
#include "engine/services/permission_service.h"
#include "l10n/s.h"
#include "tests/chat/fake_file_picker.h"
#include "tests/circle_feed/circle_feed_fixture.h"
#include "tests/support/exif_jpeg.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

namespace circle_pages_test {

const QString kFeed = QStringLiteral("io-note/api/post/getPageList");

Json circles()
{
    // The second circle has no "subscribes", so the pages also meet a circle without a follower
    // count.
    return Json::array({Json{{"id", 12}, {"name", "摄影"}, {"img", ""}, {"subscribes", 30}},
                        Json{{"id", 13}, {"name", "跑步"}, {"img", ""}}});
}

// The circles above, seeded in the devservice; `follower` follows both.
void seedCircles(DevService &dev, const QString &follower = QString())
{
    QList<Json> list;
    for (const Json &circle : circles())
        list << circle;
    CircleEndpoints::of(dev).setCircles(list);
    for (const Json &circle : list) {
        if (!follower.isEmpty())
            CircleEndpoints::of(dev).toggleFollow(circle["id"].get<std::int64_t>(), follower);
    }
}

// Wraps the data in the status, msg and data envelope, for tests that fix a reply instead of
// seeding the endpoints.
DevService::Reply plain(const Json &data)
{
    return DevService::jsonReply(Json{{"status", 10000}, {"msg", ""}, {"data", data}});
}

// Gives each test a shown window with a navigator filling it, and counts the login prompts. A
// plain label serves as the login dialog.
class CirclePages : public circle_feed_fixture::SignedInBase {
protected:
    void SetUp() override
    {
        SignedInBase::SetUp();
        // The builder holds a pointer to this fixture, so TearDown has to clear it; a prompt
        // raised later would count into a dead object.
        LoginRouter::setDialogBuilder([this] {
            ++loginPrompts;
            return new QLabel(QStringLiteral("请先登录"));
        });
        // With no transition time, a push or pop takes effect without the tests waiting for an
        // animation.
        Navigator::setTransitionDurationMs(0);
        window = new QWidget;
        window->resize(400, 800);
        nav = new Navigator(window);
        nav->setGeometry(window->rect());
        window->show();
        // Clicks, visibility checks and grabs below need a window that is really on screen.
        ASSERT_TRUE(test_wait::forExposed(window));
    }

    void TearDown() override
    {
        // The navigator is a child of the window, so it goes with it. This happens while the login
        // builder and the devservice are still in place, should a closing page reach for either.
        delete window;
        LoginRouter::setDialogBuilder(nullptr);
        SignedInBase::TearDown();
    }

    // Pushes without a transition and hands back the page in its own type, so a test can create
    // and keep it in one line.
    template <class P> P *show(P *page)
    {
        nav->pushPage(page, Navigator::Transition::none);
        return page;
    }

    // First waits until the app's list of running requests is empty, then lets the events left
    // behind by the replies run. A request that has not begun yet is not waited for, so tests add
    // a wait of their own where one may start late.
    static void settle()
    {
        test_wait::until([] { return http_request::_requestingList().isEmpty(); });
        test_wait::drain();
    }

    QWidget *window = nullptr;
    Navigator *nav = nullptr;
    int loginPrompts = 0;
};

TEST_F(CirclePages, SignedOutTheLinkAndTheTilesOnlyAskForAnAccount)
{
    seedCircles(dev());
    auto *page = show(new CirclePage(2));
    // The tiles are made from the circles' reply, so there is nothing to click until it has
    // arrived.
    ASSERT_TRUE(test_wait::until([&] { return page->tiles().size() == 2; }));
    settle();
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("精选圈子"));
    EXPECT_EQ(CirclePage::followerText(30), QStringLiteral("30人关注"));
    EXPECT_EQ(CirclePage::followerText(std::nullopt), QStringLiteral("0人关注"));
    ASSERT_NE(page->allLink(), nullptr);
    QTest::mouseClick(page->allLink(), Qt::LeftButton);
    QTest::mouseClick(page->tiles()[0], Qt::LeftButton);
    // One prompt for the link and one for the tile; the page on top must stay the same after both.
    EXPECT_EQ(loginPrompts, 2);
    EXPECT_EQ(nav->topPage(), page);
    EXPECT_FALSE(dev().requestsFor(QStringLiteral("io-note/api/post/noLogin/getPageList")).isEmpty());
    EXPECT_TRUE(page->emptyView()->isVisible()) << "no posts: the no-data picture";
}

TEST_F(CirclePages, SignedInTheTilesOpenTheirCircleAndTheLinkTheSquare)
{
    signIn();
    seedCircles(dev());
    auto *page = show(new CirclePage(2));
    ASSERT_TRUE(test_wait::until([&] { return page->tiles().size() == 2; }));
    settle();
    // The second tile is clicked, not the first, so that a page which ignores the tile's index
    // would be caught: it must open circle 13.
    QTest::mouseClick(page->tiles()[1], Qt::LeftButton);
    auto *home = qobject_cast<CircleSortHome *>(nav->topPage());
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->topic().id.value_or(0), 13);
    EXPECT_EQ(home->topic().name.value_or(QString()), QStringLiteral("跑步"));
    // Back to the tabs page, since its link is clicked next.
    nav->pop();
    QTest::mouseClick(page->allLink(), Qt::LeftButton);
    auto *square = qobject_cast<SelectCircleSortView *>(nav->topPage());
    ASSERT_NE(square, nullptr);
    EXPECT_FALSE(square->isSelect());
    EXPECT_EQ(loginPrompts, 0);
}

// The page is loaded twice, first for a user who follows nothing and then after circles were
// seeded with that user as follower. The title has to appear through a refresh of the same page.
TEST_F(CirclePages, TheFollowingTabIsTitledOnlyWhileTheUserHasCircles)
{
    signIn();
    auto *page = show(new CirclePage(1));
    settle();
    // The first settle may end before the feed's request has begun, so the load flag is waited
    // for, and then whatever followed from it.
    test_wait::until([&] { return page->vm()->hasLoaded(); });
    settle();
    EXPECT_EQ(page->titleLabel()->text(), QString());
    EXPECT_EQ(page->allLink(), nullptr);
    EXPECT_EQ(dev().requestsFor(kFeed).last().params()["isFollow"], "-1");

    // Seeded after the page has loaded, so the tiles can come only from circles asked for again by
    // the refresh.
    seedCircles(dev(), QStringLiteral("v1"));
    ASSERT_TRUE(page->list()->startRefresh());
    ASSERT_TRUE(test_wait::until([&] { return page->tiles().size() == 2; })) << "reloaded after the page";
    EXPECT_EQ(page->titleLabel()->text(), QStringLiteral("我的圈子"));
}

// The constructor's arguments decide what is asked for. With a user the feed is limited to that
// userId and sends no location; without one it sends the stored position and a null userId.
TEST_F(CirclePages, MomentsOfAUserOrOfEverybodyNearTheStoredPosition)
{
    signIn();
    auto *friendMoments = show(new FriendCircleHome(QStringLiteral("u9"), QStringLiteral("Ann的朋友圈"), 3));
    ASSERT_TRUE(test_wait::until([&] { return friendMoments->vm()->hasLoaded(); }));
    EXPECT_EQ(friendMoments->navBar()->title(), QStringLiteral("Ann的朋友圈"));
    Json p = dev().requestsFor(kFeed).last().params();
    EXPECT_EQ(p["userId"], "u9");
    EXPECT_TRUE(p["location"].is_null());
    nav->pop();

    // Run to its end before the page is made, because the page's first request already has to
    // carry the position.
    run(SpUtil::saveLocation(QStringLiteral("30.1,120.2")));
    auto *near = show(new FriendCircleHome());
    ASSERT_TRUE(test_wait::until([&] { return near->vm()->hasLoaded(); }));
    EXPECT_EQ(near->navBar()->title(), QStringLiteral("朋友圈"));
    p = dev().requestsFor(kFeed).last().params();
    EXPECT_EQ(p["location"], "30.1,120.2");
    EXPECT_EQ(p["isFollow"], "");
    EXPECT_EQ(p["circleId"], "-1");
    EXPECT_TRUE(p["userId"].is_null());
}

} // namespace circle_pages_test

namespace circle_pages_test {

// The following and discover tabs and the moments page, light and dark. Set CIRCLE_FEED_SHOT_DIR to keep the
// pictures; the check is that the discover strip and the cards show on the theme's colours.
TEST_F(CirclePages, ShotsLightAndDark)
{
    // The user follows both circles, so the following tab and the discover tab each have two tiles
    // to wait for.
    signIn();
    seedCircles(dev(), QStringLiteral("v1"));
    const Json posts = Json::array({Json{{"id", 1},
                                         {"type", 0},
                                         {"content", "今天的圈子活动很热闹"},
                                         {"userId", "v1"},
                                         {"userNickName", "Bo"},
                                         {"createTime", "2026-12-16 08:00:00"},
                                         {"likeTotal", 3},
                                         {"commentTotal", 1},
                                         {"collectTotal", 0}},
                                    Json{{"id", 2},
                                         {"type", 0},
                                         {"content", "周末一起去爬山吧"},
                                         {"userId", "v1"},
                                         {"userNickName", "Bo"},
                                         {"createTime", "2026-12-15 18:00:00"},
                                         {"distanceStr", "2.3km"},
                                         {"collectTotal", 0}}});
    // The fixed reply answers each request to the feed path whatever its parameters, so both tabs
    // and the moments page show the same two posts.
    dev().setReply(kFeed, plain(Json{{"count", 2}, {"lists", posts}}));
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool dark : {false, true}) {
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const int type : {1, 2}) {
            auto *page = show(new CirclePage(type));
            // The page is told to paint its own background, so that the grab does not show what
            // lies behind it.
            page->setAutoFillBackground(true);
            ASSERT_TRUE(
                test_wait::until([&] { return page->tiles().size() == 2 && page->vm()->size() == 2; }));
            settle();
            // Rows are laid out now, because visualRect() below depends on their positions.
            page->list()->doItemsLayout();
            const QImage shot = window->grab().toImage();
            if (const QByteArray dir = qgetenv("CIRCLE_FEED_SHOT_DIR"); !dir.isEmpty())
                shot.save(QDir(QString::fromLocal8Bit(dir))
                              .filePath(QStringLiteral("circle_page_%1_%2.png")
                                            .arg(type == 1 ? "following" : "discover", mode)));
            const QRect card = page->list()->visualRect(page->vm()->index(0));
            ASSERT_FALSE(card.isEmpty());
            // The card's corner is moved 4 pixels inwards and mapped from the viewport to the
            // window. At a pixel ratio of 2, a mapped point of (14, 104) is read at (28, 208).
            const QPoint inCard = page->list()->viewport()->mapTo(window, card.topLeft() + QPoint(4, 4));
            // The colour must match exactly, which works only where the card is a flat area; a
            // sample on text or a rounded corner would not do.
            EXPECT_EQ(shot.pixelColor(inCard * shot.devicePixelRatio()), themes.currentTheme().card);
            // Each page is taken off again, so the next one is pushed on the same starting stack.
            nav->pop();
        }
        run(SpUtil::saveLocation(QStringLiteral("30.1,120.2")));
        auto *moments = show(new FriendCircleHome());
        ASSERT_TRUE(test_wait::until([&] { return moments->vm()->size() == 2; }));
        settle();
        const QImage shot = window->grab().toImage();
        if (const QByteArray dir = qgetenv("CIRCLE_FEED_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("moments_%1.png").arg(mode)));
        nav->pop();
    }
}

} // namespace circle_pages_test

namespace circle_pages_test {

// Grants every permission the app asks for.
class GrantingPermissions : public PermissionService {
public:
    // Both answers come without suspending, so the code that asks for a permission goes straight
    // on as granted.
    QCoro::Task<Status> check(Kind) override { co_return Status::Granted; }
    QCoro::Task<Status> request(Kind) override { co_return Status::Granted; }
    bool openSettings() override { return false; }
};

// Answers one fixed position, or none.
class FixedLocation : public LocationService {
public:
    // Set by the test before a page is opened. An empty value means that the service is there but
    // finds no position.
    std::optional<Position> answer;
    bool serviceEnabled() const override { return true; }
    QCoro::Task<std::optional<Position>> currentPosition(int) override { co_return answer; }
};

// Opens the discover tab twice, with a position from the location service and then without. The
// first run stores the position; the second has to go on using it.
TEST_F(CirclePages, ThePositionIsStoredAndTheFeedAsksWithItOrKeepsTheStoredOne)
{
    signIn();
    GrantingPermissions permissions;
    // The provider returns a pointer to a local of this test, so it must not stay in place after
    // the test ends.
    PermissionApplyUtils::serviceProvider = [&permissions] {
        return static_cast<PermissionService *>(&permissions);
    };
    PluginRegistrar registrar;
    auto location = std::make_shared<FixedLocation>();
    registrar.registerService<LocationService>(location);
    PluginRegistrar *previousRegistrar = app_state::pluginRegistrar();
    BinaryMessenger *previousMessenger = app_state::binaryMessenger();
    app_state::setHost(previousMessenger, &registrar);
    // Put back on every way out of the test, a failed assertion included.
    const std::shared_ptr<void> restore(nullptr, [=](void *) {
        // A shared_ptr calls its deleter even when it holds null, which makes it a scope guard
        // here. It is declared after the permissions and the registrar and so is destroyed before
        // them: the globals stop pointing at these objects while they still exist.
        app_state::setHost(previousMessenger, previousRegistrar);
        PermissionApplyUtils::serviceProvider = nullptr;
    });

    struct Case {
        const char *name;
        std::optional<LocationService::Position> fix;
        QString sent;
    };
    LocationService::Position here;
    here.latitude = 30.1;
    here.longitude = 120.2;
    // The order matters. "no fix" expects 30.1,120.2 only because the case before it stored that
    // value.
    const Case cases[] = {{"a fix", here, QStringLiteral("30.1,120.2")},
                          {"no fix", std::nullopt, QStringLiteral("30.1,120.2")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        location->answer = c.fix;
        // The server's count covers the whole test, so each case measures its own requests as a
        // difference from this number.
        const int before = int(dev().requestsFor(kFeed).size());
        auto *page = show(new CirclePage(2));
        // With a fix the feed is asked twice (stored position, then the new one); without, once.
        ASSERT_TRUE(test_wait::until(
            [&] { return int(dev().requestsFor(kFeed).size()) >= before + (c.fix ? 2 : 1); }));
        test_wait::until([&] { return page->vm()->hasLoaded() && !page->vm()->isLoading(); });
        settle();
        // The wait above accepts more requests than needed. This exact count, taken once all is
        // quiet, catches one too many.
        EXPECT_EQ(int(dev().requestsFor(kFeed).size()), before + (c.fix ? 2 : 1));
        EXPECT_EQ(dev().requestsFor(kFeed).last().params()["location"], c.sent.toStdString());
        // A run without a position must leave the stored one as it was, not clear it.
        EXPECT_EQ(run(SpUtil::getLocation()).value_or(QString()), QStringLiteral("30.1,120.2"));
        nav->pop();
    }
}

} // namespace circle_pages_test

namespace circle_pages_test {

// The moments feed's publish steps: the file dialog is the fake picker, the first frame a file the test
// writes, every permission granted.
class MomentsPublish : public CirclePages {
protected:
    void SetUp() override
    {
        CirclePages::SetUp();
        ASSERT_TRUE(folder.isValid());
        PermissionApplyUtils::serviceProvider = [this] {
            return static_cast<PermissionService *>(&permissions);
        };
        circle_publish::setFrameExtractor(
            [this](const QString &video) -> QCoro::Task<std::optional<QString>> {
                // The path is noted first, so a test can tell from the list whether the steps got
                // as far as the extractor.
                framesOf << video;
                // Runs before the frame is handed back, which lets a test close the page while the
                // steps are waiting for it.
                if (onExtract)
                    onExtract();
                const QString path = folder.filePath(QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                                     QStringLiteral(".jpg"));
                // A real picture is written, since the publish steps receive this path as the
                // cover and a test checks that the file exists.
                QImage(8, 6, QImage::Format_RGB32).save(path);
                co_return path;
            });
    }

    void TearDown() override
    {
        // Both hooks capture this fixture, so they are removed before the base class takes down
        // the window and the fixture goes.
        circle_publish::setFrameExtractor(nullptr);
        PermissionApplyUtils::serviceProvider = nullptr;
        CirclePages::TearDown();
    }

    // Each picture is 4 by 3 pixels, the size the picking test expects to be measured. It is
    // encoded as PNG whatever the name says.
    QString picture(const QString &name)
    {
        const QString path = folder.filePath(name);
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // The content is plain text, so no step may depend on decoding it, and the file's name is what
    // marks it as a video. The file is closed on return, before anyone reads it.
    QString video(const QString &name)
    {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not decoded: the first frame comes from the test");
        return file.fileName();
    }

    QTemporaryDir folder;
    GrantingPermissions permissions;
    QStringList framesOf;
    // Empty unless a test sets it.
    std::function<void()> onExtract;
};

TEST_F(MomentsPublish, PickingGivesFilesSizesAndACoverOnlyForOneMp4)
{
    PickerHost host;
    struct Case {
        const char *name;
        QStringList picked;
        bool opens;
        int files;
        bool cover;
    };
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << picture(QStringLiteral("p%1.png").arg(i));
    // A cover comes with a single mp4, and the suffix counts in capitals too: clip.MP4 gets one,
    // clip.mov does not. Ten pictures are cut to nine. A video mixed with a picture gives no
    // result, just as a cancelled dialog does, which is an empty answer.
    const Case cases[] = {
        {"one mp4", {video(QStringLiteral("clip.MP4"))}, true, 1, true},
        {"one picture", {picture(QStringLiteral("a.png"))}, true, 1, false},
        {"three pictures", ten.mid(0, 3), true, 3, false},
        {"a mov", {video(QStringLiteral("clip.mov"))}, true, 1, false},
        {"ten pictures keep nine", ten, true, 9, false},
        {"a video with a picture",
         {video(QStringLiteral("b.mp4")), picture(QStringLiteral("b.png"))},
         false,
         0,
         false},
        {"cancelled", {}, false, 0, false},
    };
    auto *page = show(new QWidget);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The list belongs to the fixture and would otherwise carry the first case's frame into
        // the later ones.
        framesOf.clear();
        host.picker->answer = c.picked;
        const std::optional<PublishNotesArguments> got = run(circle_publish::pickMedia(page));
        ASSERT_EQ(got.has_value(), c.opens);
        // No result is the right outcome for the last two cases, and there is nothing more to look
        // at.
        if (!got)
            continue;
        EXPECT_EQ(got->editorType, 2);
        // Both lists must be as long as expected before first() is called on them below; files and
        // sizes go together by index.
        ASSERT_EQ(got->files.size(), c.files);
        ASSERT_EQ(got->sizes.size(), c.files);
        EXPECT_EQ(got->files.first(), QFileInfo(c.picked.first()).absoluteFilePath()) << "in picking order";
        if (!got->files.first().endsWith(QStringLiteral(".png")))
            EXPECT_FALSE(got->sizes.first().width.has_value());
        else
            EXPECT_EQ(got->sizes.first(), (ImgSize{4, 3}));
        // Must hold in both directions: the path ends in .jpg for the one mp4 and does not for the
        // other picks.
        EXPECT_EQ(got->file.endsWith(QStringLiteral(".jpg")), c.cover) << got->file.toStdString();
        EXPECT_EQ(framesOf.size(), c.cover ? 1 : 0);
        if (c.cover)
            EXPECT_TRUE(QFileInfo::exists(got->file));
    }
    EXPECT_TRUE(host.picker->requests.last().allowMultiple);
}

// A camera's portrait photo, stored wide with the tag that turns it upright, is measured as it is shown:
// taller than wide, as the editor measures its own picks, so the post goes out with the photo's real shape.
TEST_F(MomentsPublish, APortraitPhotoIsMeasuredUprightAsTheEditorMeasuresIt)
{
    PickerHost host;
    auto *page = show(new QWidget);
    struct Case {
        const char *name;
        int orientation;
        ImgSize shown;
    };
    // Orientations 6 and 8 turn the picture by a quarter, so the stored 60 by 40 is shown as 40 by
    // 60. Orientation 3 turns it by half and 1 not at all, and both keep 60 by 40.
    const Case cases[] = {
        {"turned a quarter clockwise", 6, ImgSize{40, 60}},
        {"turned a quarter anticlockwise", 8, ImgSize{40, 60}},
        {"upside down", 3, ImgSize{60, 40}},
        {"upright", 1, ImgSize{60, 40}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("photo%1.jpg").arg(c.orientation));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(exif_jpeg::withOrientation(QImage(60, 40, QImage::Format_RGB32), c.orientation));
        // Closed here so that the whole photo is on disk before the steps open it by its path.
        file.close();
        host.picker->answer = {path};
        const std::optional<PublishNotesArguments> got = run(circle_publish::pickMedia(page));
        ASSERT_TRUE(got.has_value());
        ASSERT_EQ(got->sizes.size(), 1);
        EXPECT_EQ(got->sizes.first(), c.shown);
        EXPECT_EQ(ImgSize::ofLocalPicture(path), std::optional<ImgSize>(c.shown)) << "the editor's own measure";
    }
}

// A file dialog during which something happens (the user closes the page behind it).
class BusyPicker : public FakePicker {
public:
    // Not a coroutine itself: it has no co_return and passes on the base class's task. The hook
    // therefore runs as soon as the dialog is asked for, before the picked files are handed out.
    QCoro::Task<QStringList> openFiles(const OpenRequest &request) override
    {
        if (meanwhile)
            meanwhile();
        return FakePicker::openFiles(request);
    }
    std::function<void()> meanwhile;
};

// Closes the page at two points, while the dialog is open and while the first frame is being made.
// In both cases the steps must notice and stop without opening the editor.
TEST_F(MomentsPublish, APageClosedDuringTheStepsOpensNothing)
{
    PickerHost host;
    auto picker = std::make_shared<BusyPicker>();
    // Registered after the host has been set up, so the steps find this picker in place of the
    // host's own.
    host.registrar.registerService<FileSelectionService>(picker);
    picker->answer = {video(QStringLiteral("c.mp4"))};
    struct Case {
        const char *name;
        bool inDialog;
    };
    for (const Case c : {Case{"during the dialog", true}, Case{"during the first frame", false}}) {
        SCOPED_TRACE(c.name);
        // A second page underneath gives the navigator something to show once the page is gone,
        // and an editor opened by mistake would cover it.
        auto *below = show(new QWidget);
        // A QPointer turns null when the widget is deleted, so the check below does not touch a
        // dead page.
        QPointer<QWidget> page = show(new QWidget);
        const auto close = [&] {
            nav->removeRoute(page);
            // Lets a deferred deletion happen now, so the steps go on with the page really gone
            // and not just off the stack.
            test_wait::drain();
        };
        // Exactly one of the two hooks is set in each pass; the other is cleared so that the page
        // is closed once.
        picker->meanwhile = c.inDialog ? std::function<void()>(close) : nullptr;
        onExtract = c.inDialog ? nullptr : std::function<void()>(close);
        run(circle_publish::pickAndPublish(page.data()));
        test_wait::drain();
        EXPECT_TRUE(page.isNull());
        EXPECT_EQ(nav->topPage(), below) << "no editor opened";
        // Closed during the dialog, the steps must end before a frame is asked for, giving 0.
        // Closed by the extractor, one frame has already been asked for.
        EXPECT_EQ(framesOf.size(), c.inDialog ? 0 : 1);
        framesOf.clear();
        nav->pop();
    }
}

TEST_F(MomentsPublish, TheButtonAsksForAnAccountThenOffersTextOrAlbum)
{
    auto *mine = show(new FriendCircleHome(QStringLiteral("u9")));
    EXPECT_EQ(mine->publishButton(), nullptr) << "a user's moments have no publish button";
    nav->pop();

    auto *moments = show(new FriendCircleHome());
    ASSERT_NE(moments->publishButton(), nullptr);
    // The page's first requests are over before the click, so what follows comes from the button.
    settle();
    QTest::mouseClick(moments->publishButton(), Qt::LeftButton);
    test_wait::drain();
    EXPECT_EQ(loginPrompts, 1);
    EXPECT_EQ(nav->findChild<ChoiceSheet *>(), nullptr) << "signed out: only the login dialog";

    signIn();
    QTest::mouseClick(moments->publishButton(), Qt::LeftButton);
    ChoiceSheet *sheet = nullptr;
    // The sheet does not have to be there right after the click, so the condition looks for it
    // again on each try and keeps the pointer it finds.
    ASSERT_TRUE(test_wait::until([&] { return (sheet = nav->findChild<ChoiceSheet *>()) != nullptr; }));
    QStringList rows;
    for (auto *row : sheet->findChildren<QPushButton *>())
        rows << row->text();
    EXPECT_EQ(rows, (QStringList{S::current()->moments_publish_text(), S::current()->moments_publish_album(),
                                 S::current()->cancel()}));
    // Found by object name and not by its text, so the click does not depend on the language.
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("publishText")), Qt::LeftButton);
    ASSERT_TRUE(
        test_wait::until([&] { return qobject_cast<PublishNotesFriend *>(nav->topPage()) != nullptr; }));
    // The wait above has shown that the top page is a PublishNotesFriend, which the cast to its
    // base relies on.
    EXPECT_TRUE(static_cast<PublishNotes *>(nav->topPage())->textOnly());
    // Lets the editor's own requests end before the window is taken down.
    settle();
}

// An empty feed says so; a moment published from the page's own editor shows at once (the feed starts again
// at its first page), and the note goes.
TEST_F(MomentsPublish, AnEmptyFeedSaysSoAndAPublishedMomentShowsAtOnce)
{
    signIn();
    auto *moments = show(new FriendCircleHome());
    // hasLoaded() alone could be true while a further load runs, so both flags are checked before
    // the feed is called empty.
    ASSERT_TRUE(test_wait::until([&] { return moments->vm()->hasLoaded() && !moments->vm()->isLoading(); }));
    ASSERT_EQ(moments->vm()->size(), 0);
    EXPECT_TRUE(moments->emptyLabel()->isVisible());
    EXPECT_EQ(moments->emptyLabel()->text(), S::current()->moments_empty());

    QTest::mouseClick(moments->publishButton(), Qt::LeftButton);
    ChoiceSheet *sheet = nullptr;
    ASSERT_TRUE(test_wait::until([&] { return (sheet = nav->findChild<ChoiceSheet *>()) != nullptr; }));
    QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("publishText")), Qt::LeftButton);
    PublishNotesFriend *editor = nullptr;
    ASSERT_TRUE(test_wait::until(
        [&] { return (editor = qobject_cast<PublishNotesFriend *>(nav->topPage())) != nullptr; }));
    settle();
    // Taken after the editor has settled, so a higher number later can come only from what
    // publishing set off.
    const int feedAsks = int(dev().requestsFor(kFeed).size());
    // Text goes straight into the editor's model and publish() is run from here, so the test does
    // not depend on the editor's input field.
    editor->vm().setContent(QStringLiteral("第一条动态"));
    run(editor->vm().publish(editor));
    ASSERT_TRUE(test_wait::until([&] { return nav->topPage() == moments; })) << "the editor closes";
    ASSERT_TRUE(test_wait::until([&] { return moments->vm()->size() == 1; })) << "the new moment shows";
    // Shows that the feed was asked again after publishing. The number of extra requests is left
    // open.
    EXPECT_GT(int(dev().requestsFor(kFeed).size()), feedAsks);
    EXPECT_FALSE(moments->emptyLabel()->isVisible());
}

} // namespace circle_pages_test
