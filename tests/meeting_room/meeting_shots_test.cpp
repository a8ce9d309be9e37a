// The meeting screen with thirty people in the audience under 繁體中文, light and dark: the count stays whole
// at the strip's right end and the texts are traditional. With TELVI_SHOT_DIR set the pictures are kept
// there.
#include "tests/meeting_room/meeting_room_screen_fixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>

#include "app/generated/toolkit_locale.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/voice_live/view/live_audio_room.h"
#include "l10n/s.h"

namespace meeting_room_test {
namespace {

using voice_live::LiveAudioRoom;

TEST_F(LiveAudioRoomTest, ShotsOfThirtyAttendeesInTraditionalChinese)
{
    // The application palette is shared by the whole test process, so it is kept here and put back
    // on the last line. The ASSERT below, which can end the test early, comes before the loop
    // replaces it.
    const QPalette palette = QApplication::palette();
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("TW")});
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    annOpens();
    const QPointer<LiveAudioRoom> screen = open(ann, true);
    ASSERT_TRUE(screen);
    // These people join at the fake media room alone, with no account and no join at the service.
    // For i = 4 the two texts are "p4" and "P4_1".
    for (int i = 0; i < 30; ++i)
        room()->join(QStringLiteral("p%1").arg(i), QStringLiteral("P%1_1").arg(i));
    test_wait::drain();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        QApplication::setPalette(themes.currentTheme().palette());
        QWidget *window = screen->window();
        window->setPalette(themes.currentTheme().palette());
        test_wait::drain(4);
        const QImage shot = window->grab().toImage();
        if (const QString dir = qEnvironmentVariable("TELVI_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(dir).filePath(dark ? QStringLiteral("meeting-30-zh_TW-dark.png")
                                              : QStringLiteral("meeting-30-zh_TW-light.png")));
        voice_live::LiveAudienceStrip *strip = screen->audienceStrip();
        // Thirty is the joined people without Ann, who is in the room as well.
        EXPECT_EQ(strip->avatarCount(), 30);
        EXPECT_EQ(strip->countText(), QStringLiteral("30人"));
        const QLabel *count = strip->countLabel();
        // The label's own rectangle is moved into window coordinates, since its position is
        // otherwise relative to its parent.
        const QRect countBox(count->mapTo(window, QPoint(0, 0)), count->size());
        EXPECT_TRUE(window->rect().contains(countBox)) << "the count is on screen";
        // A label inside the window can still cut its text, so its width is also held against what
        // the whole text needs.
        EXPECT_GE(count->width(), count->sizeHint().width());
        EXPECT_EQ(screen->seatCell(0)->label(), QStringLiteral("1麥"));
    }
    QApplication::setPalette(palette);
}

} // namespace
} // namespace meeting_room_test
