/*
 * Prepares everything a publishing view-model needs to run against the devservice, and gives tests
 * the means to inspect what it sent. SetUp signs an author in, binds the bucket and the video
 * host, then builds a window holding a navigator with two pages. Tests hand the upper page to the
 * view-model, then read the recorded requests and check whether that page is still open. The
 * sign-in and the transition duration are process-wide state, so TearDown resets them after
 * destroying the window.
 */
#pragma once

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "app/dynamics/vm/public_vm.h"
#include "app/router/navigator.h"
#include "devservice/account_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/oss_bucket.h"
#include "plugins/video_processing_plugin.h"
#include "tests/media/media_test_support.h"
#include "tests/support/http_test_support.h"
#include "tests/video/video_test_support.h"

namespace public_vm_test {

inline const QString kAuthor = QStringLiteral("p1");
inline const QString kPublishPath = QStringLiteral("io-note/api/post/publish");
inline const QString kEditPath = QStringLiteral("io-note/api/post/edit");
inline const QString kPublishFailed = QStringLiteral("发布失败，请检查网络后重试");

// A signed-in author with a real token, the bucket of the test's devservice bound, the video plugin as the
// platform's video service, and an editor page on a navigator (above a base page) for the view-model to
// close.
class PublicVmFixture : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        Navigator::setTransitionDurationMs(0);
        // The token the devservice issues goes into the record, so the client signs in with one
        // that the service itself gave out.
        const QString token = AccountEndpoints::of(dev()).addUser(
            kAuthor, QStringLiteral("13800000031"), QStringLiteral("pw-123456"), QStringLiteral("Ann"));
        Json record = Json{{"user_uid", kAuthor}, {"nickname", "Ann"}, {"phone", "13800000031"}};
        record["token"] = token;
        auto info = AuthedInfo::fromJson(record);
        // On failure the test body is skipped but TearDown still runs; its resets accept members
        // that were never created.
        ASSERT_TRUE(info.has_value());
        UserInfoVm::instance().updateUserInfo(*info);
        AppInitConfig::instance().updateBaseMap(info->user_uid, info->token);
        m_bucket = std::make_unique<media_test::BucketSettings>(dev());
        m_video = std::make_unique<video_test::VideoHost<VideoProcessingPlugin>>(
            std::make_shared<VideoProcessingPlugin>());

        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 600);
        navigator = new Navigator(m_window.get());
        navigator->setGeometry(0, 0, 400, 600);
        // This page stays underneath, so closing the editor does not empty the navigator.
        navigator->pushPage(new QWidget);
        editor = new QWidget;
        navigator->pushPage(editor);
    }

    void TearDown() override
    {
        // Destroying the window also deletes its child navigator, and does so while the video host
        // and bucket settings still exist. The base class goes last because the bucket settings
        // were built on its devservice.
        m_window.reset();
        m_video.reset();
        m_bucket.reset();
        AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
        Navigator::setTransitionDurationMs(300);
        HttpTestBase::TearDown();
    }

    NotesEndpoints &notes() { return NotesEndpoints::of(dev()); }
    OssBucket &bucket() { return OssBucket::of(dev()); }

    // A deleted editor reads as null through its QPointer and so counts as closed. The navigator
    // itself must still be alive.
    bool editorOpen() const { return navigator->widgets().contains(editor.data()); }

    int publishRequests()
    {
        // Both paths are summed, so one publish and two edits give 3.
        return int(dev().requestsFor(kPublishPath).size() + dev().requestsFor(kEditPath).size());
    }

    // The body of the last publish or edit request.
    Json lastBody(const QString &path = kPublishPath)
    {
        // By default only publish requests are looked at; pass kEditPath for an edit. Without a
        // request or a JSON body the result is a null Json.
        const auto sent = dev().lastRequest(path);
        return sent && sent->json ? *sent->json : Json();
    }

    // A picture of `size` at `name` below the test's temporary folder (sub-folders made).
    static QString picture(const QString &name, QSize size = QSize(64, 48), const char *format = "JPG")
    {
        const QString path = QDir(QDir::tempPath()).filePath(name);
        // QImage::save does not create missing folders, so a name such as "a/b.jpg" needs them
        // made first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(0x33, 0x99, 0xCC));
        EXPECT_TRUE(image.save(path, format)) << path.toStdString();
        return path;
    }

    // A picture stored in the bucket as an earlier upload left it; answers its URL.
    QString storedPicture(const QString &key, QSize size)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The format is named because a buffer has no file suffix to derive it from.
        image.save(&buffer, "PNG");
        bucket().putObject(key, OssBucket::Object{"image/png", bytes, "public-read", "Standard"});
        return OssClient::objectUrl(key);
    }

    QPointer<Navigator> navigator;
    QPointer<QWidget> editor;

private:
    // Declared in order of creation, so that implicit destruction, which runs in reverse, matches
    // the order in TearDown.
    std::unique_ptr<media_test::BucketSettings> m_bucket;
    std::unique_ptr<video_test::VideoHost<VideoProcessingPlugin>> m_video;
    std::unique_ptr<QWidget> m_window;
};

} // namespace public_vm_test
