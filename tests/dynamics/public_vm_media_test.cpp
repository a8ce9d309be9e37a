/*
 * Publishes posts with pictures or a video and compares the last request body with the objects the
 * bucket then holds. Local files are uploaded and replaced by URLs in the body, while URLs the
 * post already has go out unchanged and in their place. When a file cannot be prepared or
 * uploaded, the tests expect a toast, no post and an editor that stays open with its content. They
 * also follow the overlay's status line through compression and upload, and check that a second
 * press during a publish has no effect.
 */
#include <QFile>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/components/loading_overlay.h"
#include "app/http/td_dio_instance.h"
#include "app/utils/app_clock.h"
#include "app/utils/video_compress_helper.h"
#include "tests/dynamics/public_vm_fixture.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace public_vm_test {

namespace {

// An unreadable file gives an empty array, so a comparison with a non-empty object fails instead
// of passing by accident.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The URLs of the last publish body.
QStringList sentUrls(const Json &body)
{
    // The body carries the URLs as one comma-joined text. Skipping empty parts makes an empty
    // field an empty list, not a list with one empty entry, so size() counts real URLs.
    return json_util::text(body, "fileUrls").split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The object key an uploaded object's URL names (the bucket decodes the path).
QString keyOf(const QString &url)
{
    // The path starts with a slash that the key does not have: "/circle_image/1_a.png" becomes
    // "circle_image/1_a.png". Full decoding turns %20 and %23 back into a space and "#".
    return QUrl(url).path(QUrl::FullyDecoded).mid(1);
}

// A circle post of pictures, ready to go.
void picturePost(PublicVm &vm, const QStringList &images)
{
    // The images may be local paths or URLs; no sizes are given with them.
    foundations_test::run(vm.init(images, {}, PublicVm::kCirclePost, std::nullopt), 5000);
    vm.setContent(QStringLiteral("图"));
}

} // namespace

class PublicVmMedia : public PublicVmFixture {};

TEST_F(PublicVmMedia, AnEditedNoteKeepsItsUrlsFirstThenTheNewPicture)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const QString first = storedPicture(QStringLiteral("circle_image/1_a.png"), QSize(30, 20));
    const QString second = storedPicture(QStringLiteral("circle_image/2_b.png"), QSize(40, 50));
    notes().setPosts(kAuthor, {Json{{"id", 7}, {"type", 1}, {"title", "旧"}, {"content", "旧文"}}});
    DynamicsDetailEntity post;
    post.id = 7;
    post.type = 1;
    post.title = QStringLiteral("旧");
    post.content = QStringLiteral("旧文");
    post.categoryId = 1;
    post.fileUrls = QStringList{first, second};
    PublicVm vm;
    run(vm.init({}, {}, PublicVm::kNote, post));
    ASSERT_EQ(vm.mediaSizes(), (QList<ImgSize>{ImgSize{30, 20}, ImgSize{40, 50}}));
    EXPECT_EQ(vm.categoryName(), QStringLiteral("美食"));

    const QString added = picture(QStringLiteral("new/added.jpg"));
    // setImages takes both lists whole, so each is copied and extended. The entries belong
    // together by position: the new size goes last because the new picture does.
    vm.setImages(QStringList(vm.imageList()) << added, QList<ImgSize>(vm.mediaSizes()) << ImgSize{64, 48});
    run(vm.publish(editor));

    const QStringList urls = sentUrls(lastBody(kEditPath));
    ASSERT_EQ(urls.size(), 3);
    EXPECT_EQ(urls[0], first);
    EXPECT_EQ(urls[1], second);
    // The key is the folder, a time prefix and the bare file name; the local directory "new/" is
    // not part of it.
    EXPECT_TRUE(keyOf(urls[2]).startsWith(QStringLiteral("circle_image/")));
    EXPECT_TRUE(keyOf(urls[2]).endsWith(QStringLiteral("_added.jpg")));
    const auto object = bucket().object(keyOf(urls[2]));
    ASSERT_TRUE(object.has_value());
    EXPECT_EQ(object->acl, "public-read");
    EXPECT_EQ(object->contentType, "image/jpeg");
    // One size is sent for the whole post, that of the tallest picture. The heights are 20, 50 and
    // 48, so 40 x 50 wins although the added picture is wider.
    EXPECT_EQ(json_util::text(lastBody(kEditPath), "size"), QStringLiteral(R"({"width":40,"height":50})"));
    EXPECT_FALSE(editorOpen());
}

TEST_F(PublicVmMedia, AVideoPostSendsItsCoverThenItsCompressedVideoAndShowsEveryStep)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    video_clips::Spec spec;
    spec.width = 640;
    spec.height = 360;
    spec.fps = 30;
    spec.grain = true;
    const QString source = video_test::clip(QStringLiteral("grain.mp4"), spec);
    // A clip below this limit need not be compressed, and the percentages and the smaller upload
    // checked further down would then be missing.
    ASSERT_GE(QFileInfo(source).size(), VideoCompressHelper::kSkipBelowBytes);
    PublicVm vm;
    run(vm.init({source}, {ImgSize{640, 360}}, PublicVm::kCirclePost, std::nullopt), 30000);
    ASSERT_EQ(vm.type(), PublicVm::kVideo);
    ASSERT_FALSE(vm.cover().isEmpty());
    // Lets the probe that init started finish, so that it is not still reading the clip while the
    // publish runs.
    ASSERT_TRUE(test_wait::until([&] { return !vm.durationLabel().isEmpty(); }, 10000));
    vm.setContent(QStringLiteral("视频"));

    QStringList lines;
    // Connected before publish, or the first status line would be missed.
    QObject::connect(&vm, &PublicVm::indicatorChanged, [&](const QString &line) {
        lines << line;
        // What the overlay shows is what the editor is told.
        EXPECT_EQ(LoadingOverlay::statusLine(), line);
        // The overlay is up exactly as long as there is a line to show; the empty line comes when
        // it has gone.
        EXPECT_EQ(LoadingOverlay::count() > 0, !line.isEmpty());
    });
    // Encoding and upload both happen inside this call, hence a far longer limit than in the other
    // tests.
    run(vm.publish(editor), 120000);

    const QStringList urls = sentUrls(lastBody());
    ASSERT_EQ(urls.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(keyOf(urls[0]).endsWith(QStringLiteral(".jpg")));
    EXPECT_TRUE(keyOf(urls[1]).endsWith(QStringLiteral(".mp4")));
    const auto video = bucket().object(keyOf(urls[1]));
    ASSERT_TRUE(video.has_value());
    EXPECT_EQ(video->contentType, "video/mp4");
    // The compressed file went up, not the picked one.
    EXPECT_LT(video->content.size(), QFileInfo(source).size());
    // The compressed file is a new one with its own name, so the key does not end in the name of
    // the picked clip.
    EXPECT_FALSE(keyOf(urls[1]).endsWith(QStringLiteral("_grain.mp4")));

    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), S::current()->dynamics_processing_video());
    EXPECT_EQ(lines.last(), QString());
    // Each step's percentage only rises.
    for (const QString &step : {QStringLiteral("正在压缩视频... "), QStringLiteral("上传中... ")}) {
        std::vector<int> percents;
        for (const QString &line : std::as_const(lines)) {
            // Keeps the lines of this step that carry a percentage: "上传中... 40%" loses the step's
            // text and the last character and gives 40. A bare step text has no number and is
            // skipped.
            if (line.startsWith(step) && line.endsWith(QLatin1Char('%')))
                percents.push_back(line.mid(step.size()).chopped(1).toInt());
        }
        SCOPED_TRACE(step.toStdString());
        ASSERT_GE(percents.size(), 2u) << lines.join(QLatin1Char('|')).toStdString();
        // Sorted still allows the same percentage twice in a row, so the next check also asks that
        // the last one is above the first.
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        EXPECT_LT(percents.front(), percents.back());
    }
    EXPECT_EQ(LoadingOverlay::count(), 0);
    EXPECT_EQ(json_util::text(lastBody(), "size"), QStringLiteral(R"({"width":640,"height":360})"));
}

TEST_F(PublicVmMedia, ObjectNamesKeepTheFileNameAndNeverMeetWithinOnePublish)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // The time is part of the object names, so a fixed clock makes the keys below predictable to
    // the millisecond.
    app_clock::fix(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000));
    // Large enough that any other picture would be re-encoded.
    const QString gif = QDir(QDir::tempPath()).filePath(QStringLiteral("anim.gif"));
    // Six bytes of GIF signature and 1,572,864 bytes of filler. No picture can be decoded from
    // that, so equal bytes in the bucket mean the file went up as it was.
    ASSERT_TRUE(media_test::writeFile(gif, QByteArray("GIF89a") + QByteArray(1536 * 1024, '\x5a')));
    const QString one = picture(QStringLiteral("a/IMG_0001.jpg"), QSize(1600, 1200));
    // The same file name as above in another folder. The pictures differ in size and so in
    // content, which shows whether one has replaced the other.
    const QString two = picture(QStringLiteral("b/IMG_0001.jpg"), QSize(800, 600));
    // The space and the "#" have to be percent-encoded in the URL. A bare "#" would start a
    // fragment and cut the key off after "a b".
    const QString odd = picture(QStringLiteral("a b#1.jpg"));
    PublicVm vm;
    picturePost(vm, {gif, one, two, odd});
    run(vm.publish(editor));

    const QStringList urls = sentUrls(lastBody());
    ASSERT_EQ(urls.size(), 4);
    QStringList keys;
    for (const QString &url : urls)
        keys << keyOf(url);
    // The clock stands still: only the repeated name moves on to the next millisecond.
    EXPECT_EQ(keys.join(QLatin1Char('|')).toStdString(),
              "circle_image/1700000000000_anim.gif|circle_image/1700000000000_IMG_0001.jpg|"
              "circle_image/1700000000001_IMG_0001.jpg|circle_image/1700000000000_a b#1.jpg");
    // A GIF is not re-encoded.
    ASSERT_TRUE(bucket().object(keys[0]).has_value());
    EXPECT_EQ(bucket().object(keys[0])->content, bytesOf(gif));
    EXPECT_EQ(bucket().object(keys[0])->contentType, "image/gif");
    EXPECT_NE(bucket().object(keys[1])->content, bucket().object(keys[2])->content);

    // The odd name's URL serves its object.
    QNetworkReply *reply = TDDioInstance::instance().get(QNetworkRequest(QUrl(urls[3], QUrl::StrictMode)));
    // The status and the body can be read completely only after the reply has finished.
    ASSERT_TRUE(test_wait::until([reply] { return reply->isFinished(); }));
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->readAll(), bucket().object(keys[3])->content);
    reply->deleteLater();
}

// Each row breaks another stage: the upload itself, the token needed for it, or reading the local
// file. The outcome has to be the same for all three.
TEST_F(PublicVmMedia, AFailedPreparationOrUploadSendsNothingAndKeepsTheEditor)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    struct Row {
        const char *name;
        std::function<void(OssBucket &)> arrange;
        bool missingFile;
    };
    const std::vector<Row> rows = {
        {"a refused put", [](OssBucket &b) { b.setRefusePuts(true); }, false},
        {"a refused token", [](OssBucket &b) { b.setTokenRefused(true); }, false},
        {"a missing file", [](OssBucket &) {}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the token fetched for the first row could still be in use, and the refused
        // token of the second would not be noticed.
        OssClient::dropCredentials();
        // The bucket is shared by the rows, so both switches are put back before the row sets its
        // own.
        bucket().setRefusePuts(false);
        bucket().setTokenRefused(false);
        row.arrange(bucket());
        // The count of publish requests below then covers this row alone.
        dev().clearRequests();
        // Already a URL, so it needs no upload; the local file next to it is the one that fails.
        const QString kept = QStringLiteral("https://cdn.example/kept.jpg");
        const QString local = row.missingFile ? QDir(QDir::tempPath()).filePath(QStringLiteral("gone.jpg"))
                                              : picture(QStringLiteral("here.jpg"));
        PublicVm vm;
        picturePost(vm, {kept, local});
        run(vm.publish(editor));
        EXPECT_EQ(toastText(), kPublishFailed);
        EXPECT_EQ(publishRequests(), 0);
        EXPECT_EQ(bucket().objectCount(), 0);
        EXPECT_TRUE(editorOpen());
        // The local path is still in the list, not swapped for a URL, so another press can try the
        // same files again.
        EXPECT_EQ(vm.imageList(), (QStringList{kept, local}));
        EXPECT_EQ(vm.content(), QStringLiteral("图"));
        EXPECT_EQ(LoadingOverlay::count(), 0);
    }
}

// One press, one post: a press of "发布" while a publish prepares and uploads does nothing (no second
// preparation, no second upload, no second post); a publish that failed lets the next press go again.
TEST_F(PublicVmMedia, APressWhilePublishingDoesNothing)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const QString one = picture(QStringLiteral("p/one.jpg"), QSize(900, 600));
    const QString two = picture(QStringLiteral("p/two.jpg"), QSize(600, 900));
    PublicVm vm;
    picturePost(vm, {one, two});

    // The first round fails on purpose of the setup, to show that the publishing flag is cleared
    // and the same view-model can go again.
    bucket().setRefusePuts(true);
    run(vm.publish(editor));
    EXPECT_FALSE(vm.isPublishing()) << "a failed publish ends";
    EXPECT_EQ(publishRequests(), 0);
    ASSERT_TRUE(editorOpen());

    bucket().setRefusePuts(false);
    OssClient::dropCredentials();
    // Refused puts count as well, so a doubled upload would show even if the bucket turned it
    // down. The puts refused in the first round are taken off this way.
    const int putsBefore = bucket().putsAccepted() + bucket().putsRefused();
    // The task is kept, not run to its end. publish has already set the flag when it returns,
    // which is what lets the second call see that one is under way.
    auto first = vm.publish(editor);
    ASSERT_TRUE(vm.isPublishing()) << "the pictures are still being prepared";
    auto second = vm.publish(editor);
    // The second task is finished first. It must end without waiting for the first, so the flag is
    // still set afterwards.
    run(std::move(second));
    EXPECT_TRUE(vm.isPublishing()) << "the second press ended at once; the first goes on";
    run(std::move(first));
    EXPECT_EQ(publishRequests(), 1);
    EXPECT_EQ(bucket().putsAccepted() + bucket().putsRefused() - putsBefore, 2) << "each picture went up once";
    EXPECT_EQ(bucket().objectCount(), 2);
    EXPECT_EQ(sentUrls(lastBody()).size(), 2);
    EXPECT_FALSE(editorOpen());
    EXPECT_FALSE(vm.isPublishing());
}

TEST_F(PublicVmMedia, ATextFileNamedAsAVideoIsToldAndNothingGoesUp)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const QString fake = video_test::textFile(QStringLiteral("clip.mp4"), 4096);
    PublicVm vm;
    run(vm.init({}, {}, PublicVm::kCirclePost, std::nullopt));
    vm.setContent(QStringLiteral("视频"));
    vm.setType(PublicVm::kVideo);
    // Set directly, past init, so the unreadable video has to be found by publish itself.
    vm.setVideo(fake, picture(QStringLiteral("cover.jpg")));
    run(vm.publish(editor));
    EXPECT_EQ(toastText(), S::current()->video_unreadable());
    // The cover is a good picture, yet it does not go up either: the video is checked before the
    // first upload.
    EXPECT_EQ(bucket().putsAccepted() + bucket().putsRefused(), 0);
    EXPECT_EQ(publishRequests(), 0);
    EXPECT_TRUE(editorOpen());
    EXPECT_EQ(LoadingOverlay::count(), 0);
}

} // namespace public_vm_test
