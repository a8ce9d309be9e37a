// The circle post page with comments, replies and their footers, and its comment input with the emoji
// panel and a picture, light and dark, taken from the window. Set CIRCLE_HOME_SHOT_DIR to keep the pictures.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/dynamics/widgets/comment_composer.h"
#include "app/dynamics/widgets/comment_thread_model.h"
#include "app/dynamics/widgets/note_comment_section.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/chat/widget/render_emoji_widget.h"
#include "app/views/uzone/circle_details_image.h"
#include "app/views/uzone/vm/circle_details_image_vm.h"
#include "tests/dynamics/note_details_fixture.h"

namespace circle_post_shot_test {

using namespace note_details_support;

using CirclePostShot = NoteDetails;

TEST_F(CirclePostShot, ThePageWithItsThreadAndTheInputLightAndDark)
{
    // Lives through both rounds; only its mode changes between them.
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    QList<Json> comments = topLevel(3);
    // Two of the three comments get replies, so the thread has branches of different length next
    // to a comment without any.
    comments << repliesTo(100, 4, 500) << repliesTo(101, 1, 600);
    notes().setComments(m_postId, comments);
    // The process id in the name keeps test processes running side by side from overwriting each
    // other's picture.
    const QString picture =
        QDir(qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp")))
            .filePath(QStringLiteral("circle_post_shot_%1.png").arg(QCoreApplication::applicationPid()));
    QImage sample(80, 60, QImage::Format_RGB32);
    sample.fill(QColor(0x3A, 0x7B, 0xD5));
    ASSERT_TRUE(sample.save(picture));
    for (const bool dark : {false, true}) {
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        const QString mode = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // The second round drops the light page, so the dark one is built from scratch after the
        // mode has changed.
        if (m_page)
            m_nav->removeRoute(m_page);
        auto *page = new CircleDetailsImage(m_postId, listRecord(m_postId));
        m_page = page;
        m_nav->pushPage(page, Navigator::Transition::none);
        ASSERT_TRUE(test_wait::until([&] { return page->vm()->commentPage() == 2; }, 5000));
        // The picture is taken only after the requests have ended and the queued work has run;
        // otherwise it could catch a half-filled thread.
        test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
        test_wait::drain();
        const QImage shot = m_nav->grab().toImage();
        // An unset or empty variable only skips the saving. The page is grabbed and checked either
        // way.
        if (const QByteArray dir = qgetenv("CIRCLE_HOME_SHOT_DIR"); !dir.isEmpty())
            shot.save(
                QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("circle_post_") + mode + ".png"));
        // The thread shows the comments, the replies and the footers under the card.
        EXPECT_GE(page->section()->threadModel()->rowCount(), 7);
        EXPECT_TRUE(page->card()->isVisible());

        page->openComposerForPost();
        ASSERT_NE(page->composer(), nullptr);
        page->composer()->setPickedPicture(picture);
        QTest::mouseClick(page->composer()->emojiButton(), Qt::LeftButton);
        // Gives the panel opened by the click time to be laid out before it is checked and
        // grabbed.
        test_wait::drain();
        EXPECT_TRUE(page->composer()->emojiPanel() && page->composer()->emojiPanel()->isVisible());
        EXPECT_TRUE(page->composer()->preview()->isVisible());
        const QImage input = m_nav->grab().toImage();
        if (const QByteArray dir = qgetenv("CIRCLE_HOME_SHOT_DIR"); !dir.isEmpty())
            input.save(QDir(QString::fromLocal8Bit(dir))
                           .filePath(QStringLiteral("circle_post_input_") + mode + ".png"));
        // The composer is a route of its own. It is removed here so that it does not lie over the
        // page of the next round.
        if (Navigator *nav = Navigator::maybeOf(page->composer()))
            nav->removeRoute(page->composer());
    }
    // Deleted only after the loop, since both rounds pick the same file.
    QFile::remove(picture);
}

} // namespace circle_post_shot_test
