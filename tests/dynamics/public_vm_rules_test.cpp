/*
 * Checks which posts may go out, what their request body holds and which route they take. Most
 * tests are tables: a row arranges a new view-model, and the loop compares the validation message
 * or the body with what the row expects. The expected bodies start from one default text note, so
 * a row names just the fields that differ. The rest covers an edit that is refused and then
 * accepted, how coordinates and visibility are written, and the overlay line built from a step and
 * a percentage.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/components/loading_overlay.h"
#include "app/components/loading_overlay_view.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/topic_entity.h"
#include "app/event/dynamics_edit_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/shop/entity/select_goods_entity.h"
#include "tests/dynamics/public_vm_fixture.h"
#include "tests/support/api_row_check.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace public_vm_test {

namespace {

using Arrange = std::function<void(PublicVm &)>;

// A note that passes the validation without media; the rows then spoil or change one part of it.
// init is not called, so the view-model keeps its default editor kind, which sends postType "1".
void textNote(PublicVm &vm)
{
    vm.setTitle(QStringLiteral("标题"));
    vm.setContent(QStringLiteral("正文"));
    vm.setCategory(QStringLiteral("1"), QStringLiteral("美食"));
    vm.setType(PublicVm::kTextOnly);
}

// A circle post of the circle editor (init sets the editor type; nothing else of it matters here).
void circlePost(PublicVm &vm)
{
    foundations_test::run(vm.init({}, {}, PublicVm::kCirclePost, std::nullopt), 5000);
    vm.setContent(QStringLiteral("正文"));
}

// These are URLs already, so the rows using them publish without an upload.
const QStringList kTwoUrls = {QStringLiteral("https://cdn.example/a.jpg"),
                              QStringLiteral("https://cdn.example/b.jpg")};

// The body a fresh view-model sends for a text-only note, with `changes` applied, in the wire's order.
QString body(const Json &changes)
{
    // Apart from the type, the values are texts, even ids and the show type. Fields that are not
    // set go out as empty texts and are not left out.
    Json b = Json{{"type", 0},         {"title", "标题"},
                  {"content", "正文"}, {"categoryId", "1"},
                  {"fileUrls", ""},    {"location", ""},
                  {"locationStr", ""}, {"showType", "1"},
                  {"showUserIds", ""}, {"excludeUserIds", ""},
                  {"topicId", ""},     {"size", ""},
                  {"productId", ""},   {"productName", ""},
                  {"productImg", ""},  {"groupId", ""},
                  {"groupName", ""},   {"groupAvatarUpdateTime", ""},
                  {"circleId", ""},    {"circleTopicId", ""},
                  {"postType", "1"}};
    // Replaces defaults and adds keys the defaults lack, such as the id of an edit.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        b[it.key()] = it.value();
    return json_util::dump(b);
}

} // namespace

class PublicVmRules : public PublicVmFixture {};

// Each row is checked twice: validationError must name the problem, and publish must show the same
// text as a toast and send nothing. Where the expected text is empty, publish must send exactly
// one post.
TEST_F(PublicVmRules, ValidationStopsAtTheFirstFailingCheckWithoutARequest)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Row {
        const char *name;
        Arrange setup;
        QString toast; // empty: the post goes out
    };
    const std::vector<Row> rows = {
        {"a title of spaces is a title",
         [](PublicVm &vm) {
             textNote(vm);
             // The title is not trimmed before the check, so three spaces are enough. The content
             // is treated differently, as the row with " \\n " shows.
             vm.setTitle(QStringLiteral("   "));
         },
         QString()},
        {"an empty title is told before the content and the category",
         [](PublicVm &vm) {
             // The content is filled in and the category is not, so the message can only be about
             // the title, and it wins over the missing category.
             vm.setType(PublicVm::kTextOnly);
             vm.setContent(QStringLiteral("正文"));
         },
         QStringLiteral("请输入内容")},
        {"a note with pictures and no text",
         [](PublicVm &vm) {
             textNote(vm);
             vm.setContent(QStringLiteral(" \n "));
             vm.setType(PublicVm::kImages);
             vm.setImages(kTwoUrls, {});
         },
         QStringLiteral("请输入内容")},
        {"a circle post with two pictures and no text goes out",
         [](PublicVm &vm) {
             circlePost(vm);
             // A circle post needs text or media, not both; a note with the same two pictures is
             // refused in the row above.
             vm.setContent(QString());
             vm.setType(PublicVm::kImages);
             vm.setImages(kTwoUrls, {});
         },
         QString()},
        {"a circle post with neither text nor media",
         [](PublicVm &vm) {
             circlePost(vm);
             vm.setContent(QStringLiteral("  "));
         },
         QStringLiteral("请输入内容")},
        {"category \"null\"",
         [](PublicVm &vm) {
             textNote(vm);
             // The id is set, but a name that is the text "null" counts as no category.
             vm.setCategory(QStringLiteral("1"), QStringLiteral("null"));
         },
         QStringLiteral("请选择分类")},
        {"no category",
         [](PublicVm &vm) {
             textNote(vm);
             vm.setCategory(QString(), QString());
         },
         QStringLiteral("请选择分类")},
        {"a picture post without pictures",
         [](PublicVm &vm) {
             textNote(vm);
             // The type alone promises pictures; the empty image list is what fails.
             vm.setType(PublicVm::kImages);
         },
         QStringLiteral("请上传图片")},
        {"a video post without a video",
         [](PublicVm &vm) {
             textNote(vm);
             vm.setType(PublicVm::kVideo);
             // A cover does not make up for the missing video, and the message names the video.
             vm.setVideo(QString(), QStringLiteral("https://cdn.example/c.jpg"));
         },
         QStringLiteral("请上传视频")},
        {"a video post without a cover",
         [](PublicVm &vm) {
             textNote(vm);
             vm.setType(PublicVm::kVideo);
             // The reverse case: the video is there, so the check moves on to the cover.
             vm.setVideo(QStringLiteral("https://cdn.example/v.mp4"), QString());
         },
         QStringLiteral("请上传封面")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PublicVm vm;
        row.setup(vm);
        EXPECT_EQ(vm.validationError(), row.toast);
        // Done right before publish, so the count below belongs to this row.
        dev().clearRequests();
        run(vm.publish(nullptr));
        if (row.toast.isEmpty()) {
            EXPECT_EQ(publishRequests(), 1);
            EXPECT_EQ(toastText(), QStringLiteral("发布成功"));
        } else {
            EXPECT_EQ(toastText(), row.toast);
            EXPECT_EQ(publishRequests(), 0);
        }
        // Holds for the rows that go out too, as their media are URLs or there are none.
        EXPECT_EQ(bucket().putsAccepted() + bucket().putsRefused(), 0);
    }
}

TEST_F(PublicVmRules, TheBodyCarriesThePostAsTheWireWantsIt)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // A topic is written into the content as "#" followed by a JSON object. The content is sent
    // with the marker in it, and the id, 7 here, is sent a second time in a field of its own:
    // topicId for a note, circleTopicId for a circle post.
    const QString topic = QStringLiteral(R"(看 #{"name":"茶","id":7,"type":1} 吧)");
    struct Row {
        const char *name;
        Arrange setup;
        QString path;
        QString sent;
    };
    const std::vector<Row> rows = {
        {"the tallest size, the later of equal heights",
         [](PublicVm &vm) {
             // No pictures are given and the type stays text only, so the size field follows the
             // list of sizes alone. Both heights are 1920, and the later entry wins the tie.
             vm.setImages({}, {ImgSize{1080, 1920}, ImgSize{1920, 1920}});
         },
         kPublishPath, body(Json{{"size", R"({"width":1920,"height":1920})"}})},
        {"a named place at 0, 0", [](PublicVm &vm) { vm.setSelectedLocationName(QStringLiteral("X"), 0, 0); },
         kPublishPath, body(Json{{"location", "0.0,0.0"}, {"locationStr", "X"}})},
        {"a cleared place",
         [](PublicVm &vm) {
             vm.setSelectedLocationName(QStringLiteral("X"), 116.4, 39.9);
             // An empty name clears the place: location and locationStr are both empty again, not
             // "0.0,0.0" as for the named place above.
             vm.setSelectedLocationName(QString(), 0, 0);
         },
         kPublishPath, body(Json::object())},
        {"only the chosen people",
         [](PublicVm &vm) { vm.setShowType(3, QStringLiteral("A,B"), QStringLiteral("a,b")); }, kPublishPath,
         body(Json{{"showType", "3"}, {"showUserIds", "a,b"}})},
        {"everyone but the chosen people",
         [](PublicVm &vm) { vm.setShowType(2, QStringLiteral("A,B"), QStringLiteral("a,b")); }, kPublishPath,
         body(Json{{"showType", "2"}, {"excludeUserIds", "a,b"}})},
        {"chosen people, then public again",
         [](PublicVm &vm) {
             vm.setShowType(3, QStringLiteral("A,B"), QStringLiteral("a,b"));
             // Going back to public without any people drops the earlier choice, so neither
             // showUserIds nor excludeUserIds keeps "a,b".
             vm.setShowType(1);
         },
         kPublishPath, body(Json::object())},
        {"a note's topics", [topic](PublicVm &vm) { vm.setContent(topic); }, kPublishPath,
         body(Json{{"content", topic}, {"topicId", "7"}})},
        {"a circle post's topics, its circle, group and goods",
         [topic](PublicVm &vm) {
             // textNote has already set a title and a category on this view-model, yet a circle
             // post is expected to send both empty.
             circlePost(vm);
             vm.setContent(topic);
             vm.setType(PublicVm::kTextOnly);
             TopicEntity circle;
             circle.id = 12;
             circle.name = QStringLiteral("茶友");
             vm.setSelectedCircleSort(circle);
             GroupInfoEntity group;
             group.g_id = QStringLiteral("g9");
             group.g_name = QStringLiteral("茶群");
             vm.setSelectedGroupChat(group);
             vm.setSelectedGoods(SelectGoodsEntity::fromJson(
                 Json{{"productId", 55}, {"image", "https://cdn.example/p.jpg"}, {"name", "茶叶"}}));
         },
         kPublishPath,
         body(Json{{"title", ""},
                   {"content", topic},
                   {"categoryId", ""},
                   {"productId", "55"},
                   {"productName", "茶叶"},
                   {"productImg", "https://cdn.example/p.jpg"},
                   {"groupId", "g9"},
                   {"groupName", "茶群"},
                   {"circleId", "12"},
                   {"circleTopicId", "7"},
                   {"postType", "2"}})},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        PublicVm vm;
        // Runs before the row's setup, so whatever the row sets replaces the default.
        textNote(vm);
        row.setup(vm);
        // The call is handed over as a lambda, so check decides when the request is made and can
        // prepare the service first.
        api_row_check::check(
            dev(), [&] { return vm.publication(nullptr, {}); },
            {row.path, "POST", api_row_check::Form::plain, row.sent, true, true}, QStringLiteral("不行"));
    }
}

TEST_F(PublicVmRules, AnEditGoesToTheEditRouteAndTellsTheListsOnce)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    notes().setPosts(kAuthor, {Json{{"id", 41}, {"type", 0}, {"content", "旧"}}});
    DynamicsDetailEntity post;
    post.id = 41;
    post.type = 0;
    post.content = QStringLiteral("旧");
    PublicVm vm;
    // Passing an existing post is what makes this an edit: the request goes to kEditPath, and the
    // body gains the id as a number.
    run(vm.init({}, {}, PublicVm::kCirclePost, post));
    vm.setContent(QStringLiteral("新"));
    // A refused edit leaves the editor open; the pipeline has said why.
    api_row_check::check(
        dev(), [&] { return vm.publication(editor, {}); },
        {kEditPath, "POST", api_row_check::Form::plain,
         body(Json{{"title", ""}, {"content", "新"}, {"categoryId", ""}, {"postType", "2"}, {"id", 41}}),
         true, true},
        QStringLiteral("不行"));

    EXPECT_TRUE(editorOpen());
    EXPECT_EQ(vm.content(), QStringLiteral("新"));

    std::vector<std::int64_t> edited;
    QObject listener;
    // Listening starts after the refused attempt, so the list holds what the accepted edit sends
    // out.
    app_main::eventBus().on<DynamicsEditEvent>(&listener,
                                               [&](const DynamicsEditEvent &e) { edited.push_back(e.id); });
    run(vm.publish(editor));
    // The event need not have arrived when publish ends, so it is waited for.
    EXPECT_TRUE(test_wait::until([&] { return !edited.empty(); }));
    EXPECT_EQ(toastText(), QStringLiteral("发布成功"));
    EXPECT_FALSE(editorOpen());
    EXPECT_EQ(json_util::text(notes().posts(kAuthor).first(), "content"), QStringLiteral("新"));
    // One more turn of the event loop gives a second event the chance to arrive before the list is
    // compared with a single 41.
    QCoreApplication::processEvents();
    EXPECT_EQ(edited, std::vector<std::int64_t>{41});
}

// Latitude is sent first although the setter takes longitude first. Whole numbers keep ".0", so
// 151 becomes "151.0". 0.1 + 0.2 needs all 17 digits to read back as the same double, and 1e-7 is
// written out without an exponent.
TEST(PublicVmLocation, CoordinatesInTheirShortestDecimalsAWholeNumberKeepingItsPoint)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const struct {
        double latitude;
        double longitude;
        const char *sent;
    } rows[] = {
        {0, 0, "0.0,0.0"},
        {39.9, 116.4, "39.9,116.4"},
        {-33.5, 151, "-33.5,151.0"},
        {0.1 + 0.2, 1e-7, "0.30000000000000004,0.0000001"},
    };
    for (const auto &row : rows) {
        PublicVm vm;
        vm.setSelectedLocationName(QStringLiteral("某地"), row.longitude, row.latitude);
        EXPECT_EQ(vm.publicationLocation(), QString::fromLatin1(row.sent));
        // The coordinates are still passed here; the missing name alone makes the location empty.
        vm.setSelectedLocationName(QString(), row.longitude, row.latitude);
        EXPECT_EQ(vm.publicationLocation(), QString());
    }
}

TEST(PublicVmTexts, VisibilityTextsAndVideoNames)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    EXPECT_EQ(QStringList({PublicVm::showTypeText(1), PublicVm::showTypeText(2), PublicVm::showTypeText(3),
                           PublicVm::showTypeText(4), PublicVm::showTypeText(5)}),
              QStringList({QStringLiteral("公开可见"), QStringLiteral("不给谁看"), QStringLiteral("只给谁看"),
                           QStringLiteral("仅自己可见"), QStringLiteral("仅好友可见")}));
    // Types outside 1 to 5 have no text and give an empty string.
    EXPECT_EQ(PublicVm::showTypeText(6), QString());
    // The suffix is compared without regard to case, and it is the last one that counts, so
    // "clip.mp4.jpg" below is not a video.
    EXPECT_TRUE(PublicVm::isVideoFile(QStringLiteral("/a/CLIP.MOV")));
    EXPECT_TRUE(PublicVm::isVideoFile(QStringLiteral("https://cdn.example/v.3gp")));
    EXPECT_FALSE(PublicVm::isVideoFile(QStringLiteral("/a/clip.mp4.jpg")));
    EXPECT_FALSE(PublicVm::isVideoFile(QString()));
}

} // namespace public_vm_test

namespace public_vm_test {

// The publish's steps share the one overlay: its line is the step and the percentage, and both go with it.
TEST(LoadingOverlayStatus, TheLineUnderTheSpinnerIsTheStepAndItsPercentage)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    QWidget host;
    host.resize(300, 300);
    // The host is a local widget, so the overlay has to be detached from it before the test ends,
    // which the last line does.
    LoadingOverlay::setHost(&host);
    host.show();
    LoadingOverlay::show();
    // Fetched after show(). The pointer is used again after the overlay has been hidden and shown,
    // so the same view has to live on.
    auto *view = qobject_cast<LoadingOverlayView *>(LoadingOverlay::overlayWidget());
    ASSERT_NE(view, nullptr);
    // Status and percentage are joined by a space when both are there: "上传中..." and 40 give
    // "上传中... 40%". With an empty status the space goes too, leaving "70%".
    const struct {
        const char *status;
        std::optional<int> percent;
        const char *line;
    } rows[] = {
        {"正在处理视频...", std::nullopt, "正在处理视频..."},
        {"正在压缩视频...", 0, "正在压缩视频... 0%"},
        {"上传中...", 40, "上传中... 40%"},
        {"", 70, "70%"},
    };
    for (const auto &row : rows) {
        LoadingOverlay::setStatus(QString::fromUtf8(row.status));
        LoadingOverlay::setProgress(row.percent);
        EXPECT_EQ(LoadingOverlay::statusLine(), QString::fromUtf8(row.line));
        // The text in the view must match the one the overlay reports, so both are compared with
        // the same expected line.
        EXPECT_EQ(view->progressText(), QString::fromUtf8(row.line));
    }
    // The 70 from the last row is still set, so hide() has both a status and a percentage to
    // clear.
    LoadingOverlay::setStatus(S::current()->dynamics_uploading());
    LoadingOverlay::hide();
    EXPECT_EQ(LoadingOverlay::status(), QString());
    EXPECT_FALSE(LoadingOverlay::progress().has_value());
    LoadingOverlay::show();
    // A new show() starts with an empty line; nothing is left over from the step before.
    EXPECT_EQ(view->progressText(), QString());
    LoadingOverlay::hide();
    LoadingOverlay::setHost(nullptr);
}

} // namespace public_vm_test
