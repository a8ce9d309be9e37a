/*
 * Drives a post editor's view-model through init and saveDraft and reads the result back. init
 * gets either picked local files with their sizes or an existing post to edit, and the getters
 * then show which type, media, place and categories came out. The draft tests go on to save and
 * read the rows straight from the database that DBManager opens. Both calls are asynchronous, so
 * each is run to its end before its result is checked; the length and size of a picked video
 * arrive later still and are waited for separately.
 */
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <map>

#include "app/dynamics/entity/topic_entity.h"
#include "app/dynamics/utils/db_manager.h"
#include "app/utils/app_clock.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/shop/entity/select_goods_entity.h"
#include "l10n/s.h"
#include "tests/dynamics/public_vm_fixture.h"

namespace public_vm_test {

namespace {

// Order matters, since the tests compare the whole list. In the edited-note test it lines up with
// the ids 1, 2, 3, so id 2 is "旅行".
const QStringList kDefaultCategories = {QStringLiteral("美食"), QStringLiteral("旅行"),
                                        QStringLiteral("穿搭")};

// Goes through the shared DBManager, so a test reads, and can alter, the same database the
// view-model saves to.
QSqlDatabase draftsDatabase()
{
    return foundations_test::run(DBManager::instance().database(), 5000);
}

// Every stored draft, oldest first, each as column name → value.
std::vector<std::map<QString, QVariant>> drafts()
{
    std::vector<std::map<QString, QVariant>> rows;
    QSqlQuery query(draftsDatabase());
    // EXPECT, not ASSERT: an ASSERT returns without a value and would not compile in a function
    // that returns rows. If the query fails, next() is false at once and the result is empty.
    EXPECT_TRUE(query.exec(QStringLiteral("SELECT * FROM draft_notes ORDER BY id")));
    while (query.next()) {
        std::map<QString, QVariant> row;
        // Taken inside the loop because a record holds the values of the row the query stands on.
        const QSqlRecord record = query.record();
        for (int i = 0; i < record.count(); ++i)
            row[record.fieldName(i)] = record.value(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class PublicVmInit : public PublicVmFixture {};

TEST_F(PublicVmInit, OnePickedVideoBecomesAVideoPostWithItsFirstFrameAndItsLength)
{
    video_clips::Spec spec;
    spec.width = 160;
    spec.height = 120;
    spec.seconds = 3.2;
    const QString clip = video_test::clip(QStringLiteral("three.mp4"), spec);
    PublicVm vm;
    // 1 x 1 is not the clip's size, so the 160 x 120 checked at the end can only come from reading
    // the file. The kNote here is the editor's kind, while type() below is the kind of post that
    // init works out from the picked file.
    run(vm.init({clip}, {ImgSize{1, 1}}, PublicVm::kNote, std::nullopt), 20000);
    EXPECT_EQ(vm.type(), PublicVm::kVideo);
    EXPECT_EQ(vm.video(), clip);
    // The image list holds the path of the video itself, not that of its cover.
    EXPECT_EQ(vm.imageList(), QStringList{clip});
    // The cover is the path of an image file that QImage can load, and it has the full size of the
    // frame.
    EXPECT_TRUE(QImage(vm.cover()).size() == QSize(160, 120)) << vm.cover().toStdString();
    EXPECT_EQ(vm.categoryNames(), kDefaultCategories);
    // The probe was started, not awaited: it replaces the caller's size once it has read the file.
    ASSERT_TRUE(test_wait::until([&] { return !vm.durationLabel().isEmpty(); }, 10000));
    // The clip lasts 3.2 seconds; the label shows whole seconds, hence 00:03.
    EXPECT_EQ(vm.durationLabel(), QStringLiteral("00:03"));
    EXPECT_EQ(vm.mediaSizes(), QList<ImgSize>{(ImgSize{160, 120})});
}

TEST_F(PublicVmInit, PickedPicturesAndAnUnreadableVideo)
{
    const QString a = picture(QStringLiteral("a.jpg"));
    // ".mp4" stands in the middle of this name. The last suffix decides, so the file still counts
    // as a picture.
    const QString b = picture(QStringLiteral("b.mp4.jpg"));
    PublicVm pictures;
    run(pictures.init({a, b}, {ImgSize{64, 48}, ImgSize{64, 48}}, PublicVm::kCirclePost, std::nullopt));
    EXPECT_EQ(pictures.type(), PublicVm::kImages);
    EXPECT_EQ(pictures.imageList(), (QStringList{a, b}));
    EXPECT_EQ(pictures.mediaSizes().size(), 2);
    // A circle post has no categories to load.
    EXPECT_TRUE(pictures.categoryNames().isEmpty());

    // No first frame: the post stays text only, says why, and a note still gets its categories.
    const QString fake = video_test::textFile(QStringLiteral("fake.mp4"), 2048);
    PublicVm video;
    run(video.init({fake}, {ImgSize{1, 1}}, PublicVm::kNote, std::nullopt), 20000);
    EXPECT_EQ(toastText(), S::current()->video_unreadable());
    EXPECT_EQ(video.type(), PublicVm::kTextOnly);
    EXPECT_TRUE(video.imageList().isEmpty());
    // The size the caller gave goes together with the rejected file, so the two lists stay equally
    // long.
    EXPECT_TRUE(video.mediaSizes().isEmpty());
    EXPECT_EQ(video.categoryNames(), kDefaultCategories);
}

// The fields come from two places: the list record passed to init and the post the service holds
// under the same id. The record sets no names for the chosen people, so "阿,波" can come only from
// the service.
TEST_F(PublicVmInit, AnEditedNoteTakesTheFullPostMeasuresEachPictureAndLoadsItsCategories)
{
    const QString stored = storedPicture(QStringLiteral("circle_image/1_a.png"), QSize(30, 20));
    // The URL is built but nothing is stored under it, so fetching this picture fails.
    const QString gone = OssClient::objectUrl(QStringLiteral("circle_image/2_gone.png"));
    notes().setPosts(kAuthor, {Json{{"id", 8}, {"type", 1}, {"showType", 3}, {"showNames", "阿,波"}}});
    DynamicsDetailEntity post;
    post.id = 8;
    post.type = 1;
    post.title = QStringLiteral("旧题");
    post.content = QStringLiteral("旧文");
    post.showType = 3;
    post.showUserIds = "u1,u2";
    post.categoryId = 2;
    post.categoryStr = "旧名";
    // Latitude comes first, then longitude. Each part is read by itself: 39.9 is kept, and "abc"
    // is not a number and becomes 0.
    post.location = QStringLiteral("39.9,abc");
    post.locationStr = QStringLiteral("某地");
    // The missing picture comes first, so measuring has to go on after a failure for the second
    // size to appear.
    post.fileUrls = QStringList{gone, stored};
    post.groupId = QStringLiteral("g1");
    post.productName = QStringLiteral("茶叶");
    PublicVm vm;
    run(vm.init({}, {}, PublicVm::kNote, post));
    EXPECT_EQ(vm.title(), QStringLiteral("旧题"));
    EXPECT_EQ(vm.showType(), 3);
    EXPECT_EQ(vm.chosenIds(), QStringLiteral("u1,u2"));
    EXPECT_EQ(vm.chosenNames(), QStringLiteral("阿,波"));
    EXPECT_EQ(vm.latitude(), 39.9);
    EXPECT_EQ(vm.longitude(), 0);
    EXPECT_EQ(vm.locationName(), QStringLiteral("某地"));
    EXPECT_EQ(vm.groupId(), QStringLiteral("g1"));
    EXPECT_EQ(vm.productName(), QStringLiteral("茶叶"));
    EXPECT_EQ(vm.imageList(), (QStringList{gone, stored}));
    // The missing picture measures {0, 0} and the next one is still measured.
    EXPECT_EQ(vm.mediaSizes(), (QList<ImgSize>{ImgSize{0, 0}, ImgSize{30, 20}}));
    EXPECT_EQ(vm.categoryNames(), kDefaultCategories);
    EXPECT_EQ(vm.categoryIds(), (QList<std::int64_t>{1, 2, 3}));
    // The service's name of the post's category replaces the list record's.
    EXPECT_EQ(vm.categoryId(), QStringLiteral("2"));
    EXPECT_EQ(vm.categoryName(), QStringLiteral("旅行"));
}

TEST_F(PublicVmInit, ARefusedDetailKeepsTheListRecordsFieldsOfACirclePost)
{
    DynamicsDetailEntity post;
    post.id = 9;
    post.type = 2;
    post.showType = 2;
    // With show type 2 the chosen people are those in excludeUserIds; with type 3, as in the test
    // above, they are those in showUserIds.
    post.excludeUserIds = "u3";
    // For a circle post the record's category fields carry the circle: 12 and "茶友" come out as
    // circleId and circleName, and categoryId stays empty.
    post.categoryId = 12;
    post.categoryStr = "茶友";
    post.fileUrls =
        QStringList{QStringLiteral("https://cdn.example/c.jpg"), QStringLiteral("https://cdn.example/v.mp4")};
    // Queued before init so that its detail request meets this refusal. What only the detail would
    // bring, the names of the chosen people, stays empty.
    dev().queueReply(QStringLiteral("io-note/api/post/detail"),
                     DevService::plainReply(10001, nullptr, QStringLiteral("不行")));
    PublicVm vm;
    run(vm.init({}, {}, PublicVm::kCirclePost, post));
    EXPECT_EQ(vm.circleId(), QStringLiteral("12"));
    EXPECT_EQ(vm.circleName(), QStringLiteral("茶友"));
    EXPECT_TRUE(vm.categoryId().isEmpty());
    EXPECT_EQ(vm.chosenIds(), QStringLiteral("u3"));
    EXPECT_TRUE(vm.chosenNames().isEmpty());
    EXPECT_EQ(vm.latitude(), 0);
    EXPECT_EQ(vm.longitude(), 0);
    EXPECT_EQ(vm.publicationLocation(), QString());
    // The video is the second URL and the cover the first; a URL is not probed.
    EXPECT_EQ(vm.cover(), QStringLiteral("https://cdn.example/c.jpg"));
    EXPECT_EQ(vm.video(), QStringLiteral("https://cdn.example/v.mp4"));
    EXPECT_TRUE(vm.durationLabel().isEmpty());
    EXPECT_TRUE(vm.mediaSizes().isEmpty());
    EXPECT_TRUE(vm.categoryNames().isEmpty());
}

// Three view-models save one draft each. The rows are read by ascending id, so rows 0, 1 and 2 are
// the note, the circle video and the text post, and the order of the saves must match the checks.
TEST_F(PublicVmInit, DraftsKeepEveryFieldAndCloseTheEditor)
{
    // A fixed clock makes createTime an exact value that can be compared.
    app_clock::fix(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000));
    const QString a = picture(QStringLiteral("a.jpg"));
    const QString b = picture(QStringLiteral("b.jpg"));

    PublicVm note;
    run(note.init({a, b}, {}, PublicVm::kNote, std::nullopt));
    note.setTitle(QStringLiteral("题"));
    note.setContent(QStringLiteral("文"));
    note.setCategory(QStringLiteral("2"), QStringLiteral("旅行"));
    // The setter takes longitude before latitude, the reverse of the order in a post's location
    // text.
    note.setSelectedLocationName(QStringLiteral("某地"), 116.4, 39.9);
    note.setShowType(2, QStringLiteral("阿"), QStringLiteral("u1"));
    GroupInfoEntity group;
    group.g_id = QStringLiteral("g1");
    group.g_name = QStringLiteral("群");
    note.setSelectedGroupChat(group);
    note.setSelectedGoods(SelectGoodsEntity::fromJson(
        Json{{"productId", 55}, {"name", "茶叶"}, {"image", "https://cdn.example/p.jpg"}}));
    // Saving closes the editor it is given. The two later drafts pass null, as there is no window
    // to close.
    run(note.saveDraft(editor));
    EXPECT_EQ(toastText(), QStringLiteral("保存成功"));
    EXPECT_FALSE(editorOpen());

    PublicVm circle;
    run(circle.init({}, {}, PublicVm::kCirclePost, std::nullopt));
    circle.setContent(QStringLiteral("圈"));
    circle.setType(PublicVm::kVideo);
    circle.setVideo(QStringLiteral("/v/clip.mp4"), QStringLiteral("/v/cover.jpg"));
    TopicEntity sort;
    sort.id = 12;
    sort.name = QStringLiteral("茶友");
    circle.setSelectedCircleSort(sort);
    run(circle.saveDraft(nullptr));

    PublicVm text;
    run(text.init({}, {}, PublicVm::kCirclePost, std::nullopt));
    text.setContent(QStringLiteral("字"));
    // A cover without a video: the post is still text only, and the cover must not reach the
    // stored row.
    text.setVideo(QString(), QStringLiteral("/v/left-over.jpg"));
    run(text.saveDraft(nullptr));

    const auto rows = drafts();
    ASSERT_EQ(rows.size(), 3u);
    // The id of 1 holds because the table starts empty. The picture paths are joined with a comma
    // into one column.
    const std::map<QString, QVariant> noteExpected = {
        {"id", 1},
        {"title", "题"},
        {"content", "文"},
        {"type", 1},
        {"filesPath", a + "," + b},
        {"coverPath", ""},
        {"authority", 2},
        {"address", "某地"},
        {"createTime", qint64(1'700'000'000'000)},
        {"articleType", 1},
        {"categoryName", "旅行"},
        {"categoryId", "2"},
        {"longitude", 116.4},
        {"latitude", 39.9},
        {"selectName", "阿"},
        {"selectUserId", "u1"},
        {"selectGroupId", "g1"},
        {"selectGroupName", "群"},
        {"selectGoodsId", "55"},
        {"selectGoodsName", "茶叶"},
        {"selectGoodsImg", "https://cdn.example/p.jpg"},
    };
    // Both sides are compared as text, so a column may hold the number 2 or the text "2" and still
    // match.
    for (const auto &[column, value] : noteExpected)
        EXPECT_EQ(rows[0].at(column).toString(), value.toString()) << column.toStdString();
    // Catches a column that the map above does not list; whoever adds one to the table has to add
    // it here too.
    EXPECT_EQ(rows[0].size(), noteExpected.size());

    EXPECT_EQ(rows[1].at("type").toInt(), PublicVm::kVideo);
    EXPECT_EQ(rows[1].at("articleType").toInt(), PublicVm::kCirclePost);
    EXPECT_EQ(rows[1].at("filesPath").toString(), QStringLiteral("/v/clip.mp4"));
    EXPECT_EQ(rows[1].at("coverPath").toString(), QStringLiteral("/v/cover.jpg"));
    EXPECT_EQ(rows[1].at("categoryName").toString(), QStringLiteral("茶友"));
    EXPECT_EQ(rows[1].at("categoryId").toString(), QStringLiteral("12"));

    EXPECT_EQ(rows[2].at("type").toInt(), PublicVm::kTextOnly);
    EXPECT_EQ(rows[2].at("filesPath").toString(), QString());
    // A NULL would also read as an empty string, so this extra check is what tells a stored empty
    // text from NULL.
    EXPECT_FALSE(rows[2].at("filesPath").isNull());
    EXPECT_EQ(rows[2].at("coverPath").toString(), QString());
}

TEST_F(PublicVmInit, ADraftTheDatabaseRefusesLeavesTheEditorOpenWithItsState)
{
    QSqlQuery refuse(draftsDatabase());
    // The trigger aborts inserts and leaves reads alone, so the save fails while drafts() can
    // still show that no row was written. It has to be in place before saveDraft runs.
    ASSERT_TRUE(refuse.exec(
        QStringLiteral("CREATE TRIGGER refuse_drafts BEFORE INSERT ON draft_notes "
                       "BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly database'); END")));
    PublicVm vm;
    run(vm.init({}, {}, PublicVm::kNote, std::nullopt));
    vm.setTitle(QStringLiteral("题"));
    vm.setContent(QStringLiteral("文"));
    run(vm.saveDraft(editor));
    EXPECT_EQ(toastText(), QStringLiteral("保存失败"));
    EXPECT_TRUE(editorOpen());
    EXPECT_EQ(vm.title(), QStringLiteral("题"));
    EXPECT_EQ(vm.content(), QStringLiteral("文"));
    EXPECT_TRUE(drafts().empty());
}

} // namespace public_vm_test
