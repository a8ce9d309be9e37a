// The circle management hub: the header and cards by the role record, and the pages its rows open.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include "app/components/crop_head_image.h"
#include "app/components/f_nav_bar.h"
#include "app/dynamics/entity/topic_entity.h"
#include "app/event/circle_avatar_update_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/views/circle/circle_leader_add_group_view.h"
#include "app/views/circle/circle_leader_admin_people_view.h"
#include "app/views/circle/circle_leader_admin_post_view.h"
#include "app/views/circle/circle_leader_admin_set_little_view.h"
#include "app/views/circle/circle_leader_admin_view.h"
#include "app/views/circle/circle_sort_home.h"
#include "devservice/circle_endpoints.h"
#include "engine/services/permission_service.h"
#include "tests/chat/fake_file_picker.h"
#include "tests/circle_cards/circle_cards_fixture.h"

namespace circle_leader_admin_view_test {

using namespace circle_cards_fixture;

// Opens the management hub of circle 5 and checks what its role record turns into, which pages its
// rows push, and how a new avatar travels from the file picker to open circle homes. The record is
// queued as a reply, and openHub() returns once the hub reports its load as finished, so tests
// read a settled header. Rows and labels are found by object name, and pages by the type on top of
// the navigator. The avatar test adds a fake picker, granted permissions and a listener on the
// event bus, which is the way homes learn of the change.
const QString kInfoPath = QStringLiteral("io-note/api/circleMaster/info");

// The desktop's permissions: the storage flow goes straight on.
class GrantingPermissions : public PermissionService {
public:
    // Answers without suspending, so no permission prompt stands between the album row and the
    // picker.
    QCoro::Task<Status> check(Kind) override { co_return Status::Granted; }
    QCoro::Task<Status> request(Kind) override { co_return Status::Granted; }
    bool openSettings() override { return false; }
};

class CircleLeaderAdminViewTest : public CircleCards {
protected:
    // The hub of circle 5 on the window's navigator, after the record `data` (with `status`) came back.
    CircleLeaderAdminView *openHub(const Json &data, std::int64_t status = 10000)
    {
        dev().queueReply(kInfoPath, DevService::plainReply(status, data, QString()));
        // Keeps a window that is already open. The table test reuses one for all its cases, and
        // the avatar test needs its homes to stay below the hub on the same navigator.
        if (!window)
            openWindow();
        auto *hub = new CircleLeaderAdminView(5);
        nav->pushPage(hub, Navigator::Transition::none);
        EXPECT_TRUE(test_wait::until([hub] { return hub->loadFinished(); }));
        return hub;
    }

    static QString label(QWidget *hub, const char *name)
    {
        auto *l = hub->findChild<QLabel *>(QLatin1String(name));
        return l ? l->text() : QStringLiteral("<none>");
    }

    static bool leaderCardShown(QWidget *hub)
    {
        auto *card = hub->findChild<QWidget *>(QStringLiteral("adminLeaderCard"));
        // Asks whether the card would show if the hub did, so the answer does not depend on the
        // hub being on screen. A hub without the card counts as not showing it.
        return card && card->isVisibleTo(hub);
    }
};

TEST_F(CircleLeaderAdminViewTest, TheRoleRecordDecidesTheBadgeTheTimeAndTheLeaderCard)
{
    struct Case {
        const char *name;
        Json data;
        std::int64_t status;
        const char *badge;
        const char *time;
        const char *nickname;
        bool leaderCard;
    };
    // Type 1 alone makes a leader; type 2 and a missing type both read as sub-leader. A time of 0
    // is shown as "0天", while no record leaves the number out. In the mistyped record a text
    // stands where the number should be, and the whole record is dropped: neither its nickname nor
    // its type 1 has any effect.
    const Case cases[] = {
        {"the leader",
         Json{{"manageTime", 12},
              {"nickname", "Ann"},
              {"type", 1},
              {"userAvatarFileName", ""},
              {"userId", 1001}},
         10000, "圈主", "管理时长：12天", "Ann", true},
        {"a sub-leader", Json{{"manageTime", 3}, {"nickname", "Bo"}, {"type", 2}, {"userId", 1002}}, 10000,
         "小圈主", "管理时长：3天", "Bo", false},
        {"no type", Json{{"manageTime", 0}, {"nickname", "Cy"}}, 10000, "小圈主", "管理时长：0天", "Cy",
         false},
        {"no record", nullptr, 10000, "小圈主", "管理时长：天", "", false},
        {"a mistyped record", Json{{"manageTime", "12"}, {"nickname", "Ann"}, {"type", 1}}, 10000, "小圈主",
         "管理时长：天", "", false},
        {"a refusal", nullptr, 10001, "小圈主", "管理时长：天", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CircleLeaderAdminView *hub = openHub(c.data, c.status);
        EXPECT_EQ(label(hub, "adminRoleBadge"), QString::fromUtf8(c.badge));
        EXPECT_EQ(label(hub, "adminManageTime"), QString::fromUtf8(c.time));
        EXPECT_EQ(label(hub, "adminNickname"), QString::fromUtf8(c.nickname));
        EXPECT_EQ(leaderCardShown(hub), c.leaderCard);
        // The circle id must be asked for in the failing cases too, so this check is made for
        // every row of the table.
        const auto sent = dev().lastRequest(kInfoPath);
        ASSERT_TRUE(sent.has_value());
        EXPECT_EQ(sent->query.queryItemValue(QStringLiteral("circleId")), QStringLiteral("5"));
        // Takes this hub away before the next case pushes its own into the same window.
        nav->removeRoute(hub);
    }
}

TEST_F(CircleLeaderAdminViewTest, BeforeTheRecordTheHeaderShowsTheSubLeaderDefaults)
{
    // The held record says leader, the opposite of the defaults, so the change after the release
    // can be seen.
    DevService::Reply held = DevService::plainReply(10000, Json{{"type", 1}, {"manageTime", 4}}, QString());
    held.hold = true;
    dev().queueReply(kInfoPath, held);
    openWindow();
    auto *hub = new CircleLeaderAdminView(5);
    nav->pushPage(hub, Navigator::Transition::none);
    // The request has reached the service and its answer is kept back, so the labels read next are
    // those from before the record.
    ASSERT_TRUE(test_wait::until([this] { return dev().heldCount() == 1; }));
    EXPECT_EQ(label(hub, "adminRoleBadge"), QStringLiteral("小圈主"));
    EXPECT_EQ(label(hub, "adminManageTime"), QStringLiteral("管理时长：天"));
    EXPECT_FALSE(leaderCardShown(hub));
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([hub] { return hub->loadFinished(); }));
    EXPECT_EQ(label(hub, "adminRoleBadge"), QStringLiteral("圈主"));
    EXPECT_TRUE(leaderCardShown(hub));
}

TEST_F(CircleLeaderAdminViewTest, EachRowOpensItsPageForTheCircle)
{
    // Type 1 is the record under which the leader card is shown, so its rows can be clicked as
    // well.
    CircleLeaderAdminView *hub = openHub(Json{{"type", 1}, {"manageTime", 1}, {"userId", 1001}});
    // The null check is an EXPECT followed by an if, so a renamed row is reported by name instead
    // of crashing the test on the click.
    const auto tap = [&](const char *row) {
        auto *button = hub->findChild<QPushButton *>(QLatin1String(row));
        EXPECT_NE(button, nullptr) << row;
        if (button)
            QTest::mouseClick(button, Qt::LeftButton);
    };
    // Waits for this same hub to be on top again before the next row is tapped.
    const auto back = [&] {
        nav->removeRoute(nav->topWidget());
        EXPECT_TRUE(test_wait::until([&] { return topAs<CircleLeaderAdminView>() == hub; }));
    };
    tap("adminPosts");
    ASSERT_TRUE(test_wait::until([&] { return topAs<CircleLeaderAdminPostView>() != nullptr; }));
    EXPECT_EQ(topAs<CircleLeaderAdminPostView>()->circleId(), 5);
    back();
    tap("adminPeople");
    ASSERT_TRUE(test_wait::until([&] { return topAs<CircleLeaderAdminPeopleView>() != nullptr; }));
    back();
    // These three rows open the same editor class and differ only in the type handed to it, so the
    // type is what has to be checked.
    const std::pair<const char *, EditType> texts[] = {{"adminProfile", EditType::profile},
                                                       {"adminIntroduce", EditType::introduce},
                                                       {"adminDescription", EditType::description}};
    for (const auto &[row, type] : texts) {
        SCOPED_TRACE(row);
        tap(row);
        ASSERT_TRUE(test_wait::until([&] { return topAs<CircleLeaderAdminEditView>() != nullptr; }));
        EXPECT_EQ(topAs<CircleLeaderAdminEditView>()->type(), type);
        back();
    }
    tap("adminNotice");
    ASSERT_TRUE(test_wait::until([&] { return topAs<CircleLeaderAdminNoticeView>() != nullptr; }));
    back();
    tap("adminSubLeaders");
    ASSERT_TRUE(test_wait::until([&] { return topAs<CircleLeaderAdminSetLittleView>() != nullptr; }));
    back();
    tap("adminGroups");
    ASSERT_TRUE(test_wait::until([&] { return topAs<CircleLeaderAddGroupView>() != nullptr; }));
    // The group page is opened in its managing mode.
    EXPECT_TRUE(topAs<CircleLeaderAddGroupView>()->manage());
    back();
    // Eight pages have been opened and closed by now. The single info request is the one from
    // openHub(), so returning to the hub asks for nothing.
    const auto infoRequests = std::count_if(dev().requests().cbegin(), dev().requests().cend(),
                                            [](const DevService::Request &r) { return r.path == kInfoPath; });
    EXPECT_EQ(infoRequests, 1) << "the hub does not reload when its pages close";
}

TEST_F(CircleLeaderAdminViewTest, TheAvatarChangeCropsUploadsAndTellsTheOpenHomeOfThatCircle)
{
    const QString modifyPath = QStringLiteral("io-note/api/circle/modifyAvatar");
    const QString uploadPath = QStringLiteral("io-user/api/common/file/uploadBatch");
    PickerHost pickers;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("pick.png"));
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(picture));
    // The fake picker answers with this real, readable picture, since the crop page has to load
    // it.
    pickers.picker->answer = {picture};
    // Registered before the hub is used, so the storage check on the way to the album finds a
    // service that grants it.
    pickers.registrar.registerService<PermissionService>(std::make_shared<GrantingPermissions>());
    CircleEndpoints::of(dev()).setCircles({Json{{"id", 5}, {"name", "摄影"}, {"circleMasterId", "v1"}},
                                           Json{{"id", 6}, {"name", "读书"}, {"circleMasterId", "a1"}}});
    signInAs(kViewer);

    openWindow();
    // Open homes of this circle and of another one, below the hub.
    TopicEntity circle;
    circle.id = 5;
    circle.name = QStringLiteral("摄影");
    auto *home = new CircleSortHome(circle);
    nav->pushPage(home, Navigator::Transition::none);
    TopicEntity other;
    other.id = 6;
    other.name = QStringLiteral("读书");
    auto *otherHome = new CircleSortHome(other);
    nav->pushPage(otherHome, Navigator::Transition::none);
    settle();
    // Kept from before the change, so the home of circle 6 can be shown to be untouched
    // afterwards.
    const Json otherImg = otherHome->topic().img;
    QList<CircleAvatarUpdateEvent> events;
    QObject listener;
    app_main::eventBus().on<CircleAvatarUpdateEvent>(&listener,
                                                     [&](const CircleAvatarUpdateEvent &e) { events << e; });
    // The window is already open, so the hub goes on top of the two homes, which stay alive
    // beneath it.
    CircleLeaderAdminView *hub = openHub(Json{{"type", 1}, {"manageTime", 1}, {"userId", 1001}});

    // Picks the picture through the sheet's album row and answers the crop page that opens.
    const auto changeAvatar = [&](bool completeCrop) {
        // Counted before the tap, so the wait further down ends on a request of this round and not
        // on one of an earlier round.
        const int modifies = requestsTo(modifyPath);
        QTest::mouseClick(hub->findChild<QPushButton *>(QStringLiteral("adminAvatar")), Qt::LeftButton);
        QPushButton *album = nullptr;
        // The sheet opens some time after the click, so the top widget is looked up anew on each
        // try until it has the album row.
        ASSERT_TRUE(test_wait::until([&] {
            QWidget *top = nav->topWidget();
            album = top ? top->findChild<QPushButton *>(QStringLiteral("adminAvatarAlbum")) : nullptr;
            return album != nullptr;
        }));
        QTest::mouseClick(album, Qt::LeftButton);
        ASSERT_TRUE(test_wait::until([&] { return topAs<CropHeadImage>() != nullptr; }));
        if (completeCrop)
            QTest::mouseClick(topAs<CropHeadImage>()->completeButton(), Qt::LeftButton);
        else
            nav->removeRoute(topAs<CropHeadImage>());
        // Completing and closing the crop page both lead back to the hub, so this wait serves both
        // ways.
        ASSERT_TRUE(test_wait::until([&] { return topAs<CircleLeaderAdminView>() == hub; }));
        // The cropped picture is written off the main thread before anything is sent.
        if (completeCrop)
            EXPECT_TRUE(test_wait::until([&] { return requestsTo(modifyPath) > modifies; }));
        // Lets the answer and the event that follows it arrive; the wait above covers only the
        // sending of the request.
        settle();
    };

    // The cancelled round goes first, while both request counts are still 0.
    changeAvatar(false);
    EXPECT_EQ(requestsTo(uploadPath), 0) << "a cancelled crop sends nothing";
    EXPECT_EQ(requestsTo(modifyPath), 0);

    changeAvatar(true);
    ASSERT_EQ(requestsTo(uploadPath), 1);
    const auto modify = dev().lastRequest(modifyPath);
    ASSERT_TRUE(modify);
    const Json sent = modify->params();
    EXPECT_EQ(sent.value("circleId", Json()), Json(5));
    const QString url = QString::fromStdString(sent.value("avatar", std::string()));
    // The change carries the web address of the uploaded picture, not a path on this machine.
    EXPECT_TRUE(url.startsWith(QLatin1String("http"))) << url.toStdString();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].circleId, 5);
    // One address runs through the whole chain: the request, the event, and the topic of the open
    // home of circle 5. The home of circle 6 gets the same event and must ignore it because of the
    // id.
    EXPECT_EQ(events[0].avatar, url);
    EXPECT_EQ(home->topic().imgText(), url);
    EXPECT_EQ(otherHome->topic().img, otherImg);
    const auto upload = dev().lastRequest(uploadPath);
    ASSERT_TRUE(upload);
    // Looks for the uploaded name in the temporary folder, where the cropped picture was written
    // for the upload. Parts without a file name are plain form fields and are skipped.
    for (const DevService::FormPart &part : upload->parts)
        if (part.fileName)
            EXPECT_FALSE(QFile::exists(QDir(QDir::tempPath()).filePath(*part.fileName)))
                << "the cropped picture's file is removed";

    // A refused change fires nothing.
    dev().queueReply(modifyPath, DevService::plainReply(10001, nullptr, QStringLiteral("只有圈主可以操作")));
    changeAvatar(true);
    // The second change did reach the service, 1 + 1 = 2 requests, so the unchanged event count is
    // due to the refusal and not to a round that stopped early.
    EXPECT_EQ(requestsTo(modifyPath), 2);
    EXPECT_EQ(events.size(), 1);
}

} // namespace circle_leader_admin_view_test
