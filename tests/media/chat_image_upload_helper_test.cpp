/*
 * Checks the path of a chat picture from pick to removal: prepareLocalImage copies it into the
 * upload folder, uploadLocal sends a file to the bucket while reporting percents, and
 * deleteLocalCopy removes a copy. The naming, percent and claim rules are plain static functions
 * and are tested without the service. File and object names come from app_clock, so the tests that
 * predict a name fix the clock first. The documents folder and the upload claims are static state
 * of the helper, shared by everything in the process.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <optional>
#include <vector>

#include "app/utils/app_clock.h"
#include "app/utils/oss_client.h"
#include "app/views/chat/chat_image_upload_helper.h"
#include "devservice/oss_bucket.h"
#include "tests/chat/qstring_printer.h"
#include "tests/media/media_test_support.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/http_test_support.h"

namespace chat_image_upload_helper_test {

class UploadHelperTest : public HttpTestBase {
protected:
    // The base is set up first, and the folders are checked before one is handed to the helper.
    // The override is static, so each test must point it at its own folder again.
    void SetUp() override
    {
        HttpTestBase::SetUp();
        ASSERT_TRUE(m_docs.isValid());
        ASSERT_TRUE(m_picked.isValid());
        ChatImageUploadHelper::setDocumentsFolderForTest(m_docs.path());
    }

    // Uses EXPECT because gtest's ASSERT macros work only in functions that return void.
    QString picked(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_picked.filePath(name);
        EXPECT_TRUE(media_test::writeFile(path, bytes));
        return path;
    }
    // A PNG of noise: large, and much smaller as a JPEG.
    QString noisyPng(const QString &name, int side)
    {
        // The fixed seed gives the same picture on each run. Noise hardly shrinks under PNG's
        // lossless compression, which is what makes the JPEG the smaller file.
        QImage image(side, side, QImage::Format_RGB32);
        QRandomGenerator gen(7);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                image.setPixel(x, y, gen.generate());
        const QString path = m_picked.filePath(name);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // Two separate folders, so a copy made by the helper cannot be mistaken for the picked file.
    // Both are deleted with the fixture.
    QTemporaryDir m_docs;
    QTemporaryDir m_picked;
};

TEST_F(UploadHelperTest, LocalCopyKeepsTheReencodedExtensionInTheUploadFolder)
{
    app_clock::fix(QDateTime(QDate(2026, 5, 1), QTime(8, 0, 0), QTimeZone::utc()));
    // The clock is read in milliseconds, so the name in microseconds ends in three zeros.
    const qint64 micros = app_clock::now().toMSecsSinceEpoch() * 1000;
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    // The upper-case extension is deliberate: the copy is expected to end in "png".
    const QString smallPng = m_picked.filePath(QStringLiteral("small.PNG"));
    ASSERT_TRUE(small.save(smallPng, "PNG"));
    struct Case {
        QString source;
        QString extension;
    };
    const std::vector<Case> cases = {
        {noisyPng(QStringLiteral("big photo.png"), 900), QStringLiteral("jpg")}, // re-encoded smaller
        {smallPng, QStringLiteral("png")},                                       // left as it is
        {picked(QStringLiteral("anim.GIF"), QByteArray("GIF89a") + QByteArray(5000, '\1')),
         QStringLiteral("gif")},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        // All three picks share one moment and so one number; their names differ only by
        // extension, which is why none has to move on.
        const std::optional<QString> copy = run(ChatImageUploadHelper::prepareLocalImage(c.source));
        ASSERT_TRUE(copy);
        // Named after the moment of the pick.
        EXPECT_EQ(*copy, ChatImageUploadHelper::uploadFolder() + QLatin1Char('/') + QString::number(micros) +
                             QLatin1Char('.') + c.extension);
        EXPECT_TRUE(QFileInfo(*copy).isFile());
        EXPECT_TRUE(QFileInfo::exists(c.source)); // the picked file stays
        ++n;
    }
    // A second pick of the same kind in the same microsecond moves on by one.
    EXPECT_EQ(run(ChatImageUploadHelper::prepareLocalImage(smallPng)),
              ChatImageUploadHelper::uploadFolder() + QLatin1Char('/') + QString::number(micros + 1) +
                  QStringLiteral(".png"));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(ChatImageUploadHelper::uploadFolder(),
              QDir::cleanPath(m_docs.path()) + QStringLiteral("/chat_image_upload"));
    // No path, an empty path and a missing file each give no copy.
    EXPECT_FALSE(run(ChatImageUploadHelper::prepareLocalImage(std::nullopt)));
    EXPECT_FALSE(run(ChatImageUploadHelper::prepareLocalImage(QString())));
    EXPECT_FALSE(
        run(ChatImageUploadHelper::prepareLocalImage(m_picked.filePath(QStringLiteral("none.jpg")))));
}

TEST(ChatImageObjectName, OnlyPlainCharactersSurvive)
{
    // Letters, digits, dots, hyphens and underscores stay, and any other character in these rows
    // becomes one underscore. For "图片 二.PNG" that makes four, and with the one after 42 there are
    // five in a row. The folder part is dropped, and the extension keeps its case.
    struct Case {
        const char *path;
        const char *object;
    };
    for (const Case c :
         {Case{"/docs/chat_image_upload/1714550400000000.jpg", "chat_image/42_1714550400000000.jpg"},
          Case{"/tmp/my photo (1).jpg", "chat_image/42_my_photo__1_.jpg"},
          Case{"/tmp/图片 二.PNG", "chat_image/42_____.PNG"},
          Case{"/tmp/ok-name_1.v2.gif", "chat_image/42_ok-name_1.v2.gif"},
          Case{"no-slash.jpg", "chat_image/42_no-slash.jpg"}}) {
        EXPECT_EQ(ChatImageUploadHelper::objectNameFor(QString::fromUtf8(c.path), 42),
                  QString::fromUtf8(c.object))
            << c.path;
    }
}

TEST(ChatImageProgress, WholePercentsClampedAndNothingWithoutTotal)
{
    // Fractions are cut off, not rounded: 199 of 200 is 99.5 and gives 99, so 100 appears only
    // when everything is sent. 300 of 200 would be 150 and is held at 100. A total of 0 or -1
    // gives no percent at all.
    struct Case {
        qint64 sent;
        qint64 total;
        std::optional<int> percent;
    };
    for (const Case c :
         {Case{0, 0, std::nullopt}, Case{10, -1, std::nullopt}, Case{0, 200, 0}, Case{50, 200, 25},
          Case{1, 3, 33}, Case{199, 200, 99}, Case{200, 200, 100}, Case{300, 200, 100}}) {
        EXPECT_EQ(ChatImageUploadHelper::percentOf(c.sent, c.total), c.percent) << c.sent << "/" << c.total;
    }
}

TEST(ChatImageClaims, OneAttemptPerFingerprint)
{
    // A missing or empty fingerprint can never be claimed, so such a picture does not start an
    // upload.
    EXPECT_FALSE(ChatImageUploadHelper::startUploading(std::nullopt));
    EXPECT_FALSE(ChatImageUploadHelper::startUploading(QString()));
    EXPECT_TRUE(ChatImageUploadHelper::startUploading(QStringLiteral("fp1")));
    EXPECT_FALSE(ChatImageUploadHelper::startUploading(QStringLiteral("fp1")));
    EXPECT_TRUE(ChatImageUploadHelper::startUploading(QStringLiteral("fp2")));
    // Only a release makes fp1 available again. Releasing nothing or an unknown fingerprint is
    // ignored, and fp2 stays claimed. Both are still claimed when the test ends, so other tests in
    // the same process need other fingerprints.
    ChatImageUploadHelper::stopUploading(QStringLiteral("fp1"));
    ChatImageUploadHelper::stopUploading(std::nullopt);
    ChatImageUploadHelper::stopUploading(QStringLiteral("never"));
    EXPECT_TRUE(ChatImageUploadHelper::startUploading(QStringLiteral("fp1")));
    EXPECT_FALSE(ChatImageUploadHelper::startUploading(QStringLiteral("fp2")));
}

TEST_F(UploadHelperTest, UploadReportsRisingPercentsThenHundredAndTheUrl)
{
    // Supplies the storage settings; the next test leaves them out and gets no address.
    media_test::BucketSettings settings(dev());
    app_clock::fix(QDateTime::fromMSecsSinceEpoch(1714550400123, QTimeZone::utc()));
    // Three MiB, large enough for the progress to be expected in more than one step.
    const QByteArray bytes(3 * 1024 * 1024, 'g');
    const QString path = picked(QStringLiteral("a pic.gif"), bytes);
    std::vector<int> seen;
    const std::optional<QString> url =
        run(ChatImageUploadHelper::uploadLocal(path, [&](int p) { seen.push_back(p); }), 30000);
    ASSERT_TRUE(url);
    // An object is named by the clock in milliseconds, unlike local copies, which use
    // microseconds. The space in "a pic.gif" becomes an underscore.
    EXPECT_EQ(*url, dev().baseUrl() + QStringLiteral("/chat_image/1714550400123_a_pic.gif"));
    ASSERT_GE(seen.size(), 2u);
    // Equal neighbours are allowed; the percent just may not fall.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), 100);
    const auto stored = OssBucket::of(dev()).object(QStringLiteral("chat_image/1714550400123_a_pic.gif"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->content, bytes);
    EXPECT_EQ(stored->contentType, "image/gif");
}

TEST_F(UploadHelperTest, WithoutStorageClientUploadAnswersNoneAfterTheDiagnosticLine)
{
    // The file exists, so the failure comes from the missing client and not from reading the
    // picture.
    const QString path = picked(QStringLiteral("p.jpg"), "jpeg");
    media_test::CapturedOutput output;
    bool progressed = false;
    EXPECT_FALSE(run(ChatImageUploadHelper::uploadLocal(path, [&](int) { progressed = true; })));
    EXPECT_FALSE(progressed);
    EXPECT_TRUE(output.all().contains(QStringLiteral("聊天图片 OSS 上传失败: ")))
        << output.all().toStdString();
    // A missing file also gives no address, here with an empty progress callback.
    EXPECT_FALSE(run(ChatImageUploadHelper::uploadLocal(m_picked.filePath(QStringLiteral("gone.jpg")), {})));
}

TEST_F(UploadHelperTest, OnlyFilesInsideTheUploadFolderAreDeleted)
{
    // Made first because it also creates the upload folder, which the link below needs.
    const QString inside =
        *run(ChatImageUploadHelper::prepareLocalImage(picked(QStringLiteral("x.gif"), "GIF89a")));
    const QString outside = picked(QStringLiteral("keep.jpg"), "keep");
    const QString folder = ChatImageUploadHelper::uploadFolder();
    // The text of this path begins with the upload folder, but it leads to the folder above. A
    // real file is put there, so the refusal cannot be explained by a missing file.
    const QString escaping = folder + QStringLiteral("/../") + QFileInfo(outside).fileName();
    ASSERT_TRUE(QFile::copy(outside, QFileInfo(escaping).absoluteFilePath()));
    // The link lies inside the folder and points outside it, so its location alone must not be
    // enough.
    const QString link = folder + QStringLiteral("/link.jpg");
    ASSERT_TRUE(QFile::link(outside, link));

    EXPECT_FALSE(ChatImageUploadHelper::deleteLocalCopy(outside));
    EXPECT_FALSE(ChatImageUploadHelper::deleteLocalCopy(escaping));
    EXPECT_FALSE(ChatImageUploadHelper::deleteLocalCopy(link));
    EXPECT_FALSE(ChatImageUploadHelper::deleteLocalCopy(folder));
    EXPECT_FALSE(ChatImageUploadHelper::deleteLocalCopy(QString()));
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(escaping));
    // The one accepted deletion shows that the refusals above were not given to every path.
    EXPECT_TRUE(ChatImageUploadHelper::deleteLocalCopy(inside));
    EXPECT_FALSE(QFileInfo::exists(inside));
}

} // namespace chat_image_upload_helper_test
