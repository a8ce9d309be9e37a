// The post page and its comment sheet under 繁體中文, light and dark: the bar's collect and comment counts
// and the sheet's mention, emoji and picture tools are drawn pictures (no symbol characters, which a desktop
// without a colour emoji font shows as boxes). With TELVI_SHOT_DIR set the pictures are kept there.
#include <QApplication>
#include <QDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/dynamics/views/note_details_image.h"
#include "app/dynamics/widgets/comment_composer.h"
#include "app/dynamics/widgets/note_comment_section.h"
#include "app/generated/toolkit_locale.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "l10n/s.h"
#include "tests/dynamics/note_details_fixture.h"

namespace post_page_shots_test {

using namespace note_details_support;

namespace {

// The loop in expectDrawn compares single UTF-16 units, and 👤, 💬 and 🖼 take two units each. Their
// shared first half, 0xD83D, therefore also catches other emoji from the same block, not only the
// ones listed.
const QString kSymbols = QStringLiteral("▣👤ⓘ@☺⌨💬★☆🖼");

void expectDrawn(const QToolButton *button, int glyph)
{
    // A null button ends only this helper, so the lines below never dereference it, while the
    // calling test carries on with its next check.
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("glyph").toInt(), glyph) << button->objectName().toStdString();
    EXPECT_FALSE(button->icon().isNull());
    for (const QChar c : button->text())
        EXPECT_FALSE(kSymbols.contains(c)) << button->text().toStdString();
}

class PostPageShots : public NoteDetails {
protected:
    // The window is rendered on every run, even when no folder is set and the picture is dropped.
    // With dark true, "post-page" is kept as post-page-zh_TW-dark.png.
    void shoot(QWidget *window, const QString &name, bool dark)
    {
        test_wait::drain(4);
        const QImage shot = window->grab().toImage();
        if (const QString dir = qEnvironmentVariable("TELVI_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(dir).filePath(
                name + (dark ? QStringLiteral("-zh_TW-dark.png") : QStringLiteral("-zh_TW-light.png"))));
    }
};

} // namespace

TEST_F(PostPageShots, ThePostPageAndItsCommentSheetLightAndDark)
{
    // The palette belongs to the whole application and outlives the test, so the one in force is
    // kept here and put back after both themes.
    const QPalette palette = QApplication::palette();
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        QApplication::setPalette(themes.currentTheme().palette());
        m_nav->setPalette(themes.currentTheme().palette());
        m_nav->setStyleSheet(themes.currentTheme().styleSheet());
        auto *page = new NoteDetailsImage(m_postId, std::nullopt);
        m_nav->pushPage(page, Navigator::Transition::none);
        // The picture waits until the view-model's comment page number has reached 2, because the
        // page fills in asynchronously after the push.
        ASSERT_TRUE(test_wait::until([&] { return page->vm()->commentPage() == 2; }, 5000));
        expectDrawn(page->collectButton(), FStyle::glyphStar);
        expectDrawn(page->commentCountButton(), FStyle::glyphComment);
        shoot(m_nav.get(), QStringLiteral("post-page"), dark);

        page->section()->openComposerForPost();
        // Both conditions matter: the composer must exist before its buttons are read, and be the
        // top page before the picture is taken.
        ASSERT_TRUE(
            test_wait::until([&] { return page->composer() && m_nav->topWidget() == page->composer(); }));
        CommentComposer *composer = page->composer();
        expectDrawn(composer->mentionButton(), FStyle::glyphAt);
        expectDrawn(composer->emojiButton(), FStyle::glyphSmile);
        expectDrawn(composer->pictureButton(), FStyle::glyphPicture);
        shoot(m_nav.get(), QStringLiteral("comment-sheet"), dark);
        // The sheet lies above the page, so it goes first; the next theme then builds both anew.
        m_nav->removeRoute(composer);
        m_nav->removeRoute(page);
        test_wait::drain();
    }
    QApplication::setPalette(palette);
}

} // namespace post_page_shots_test
