#pragma once

#include <memory>

#include "app/components/confirm_dialog.h"
#include "app/components/overlay_host.h"
#include "app/router/navigator.h"
#include "app/views/voice_live/view/live_audio_room.h"
#include "tests/meeting_room/meeting_room_test_fixture.h"
#include "tests/support/recording_screen_wake_lock.h"

namespace meeting_room_test {

// The meeting fixture with a root navigator the screens are pushed on.
class LiveAudioRoomTest : public MeetingRoomTest {
protected:
    void SetUp() override
    {
        MeetingRoomTest::SetUp();
        app_state::pluginRegistrar()->registerService<ScreenWakeLockService>(wakeLock);
        Navigator::setTransitionDurationMs(0);
        // As in the app: the root navigator inside the layer that floats things over every page.
        m_overlay = std::make_unique<OverlayHost>();
        m_host = new Navigator;
        m_overlay->setContent(m_host);
        m_host->setRoot(true);
        m_overlay->resize(400, 800);
        m_host->pushPage(new QWidget, Navigator::Transition::none);
        m_overlay->show();
    }
    void TearDown() override
    {
        m_overlay.reset();
        test_wait::drain();
        MeetingRoomTest::TearDown();
    }

    Navigator &host() { return *m_host; }
    voice_live::LiveAudioRoom *top() const
    {
        return qobject_cast<voice_live::LiveAudioRoom *>(m_host->topWidget());
    }

    // `u` opens the room screen on the navigator; the room connects and its first second passes.
    QPointer<voice_live::LiveAudioRoom> open(const User &u, bool isOwner)
    {
        as(u);
        auto *screen = new voice_live::LiveAudioRoom(isOwner, roomNo, kCode);
        host().pushPage(screen, Navigator::Transition::none);
        EXPECT_TRUE(test_wait::until([&] {
            LiveController *c = LiveController::instance();
            return c && room() && room()->state() == MediaRoom::State::connected && c->room() == room();
        }));
        test_wait::drain();
        oneSecond();
        return screen;
    }
    static LiveController &controller() { return *LiveController::instance(); }
    ConfirmDialog *leaveDialog() const { return qobject_cast<ConfirmDialog *>(m_host->topWidget()); }

    std::shared_ptr<RecordingScreenWakeLock> wakeLock = std::make_shared<RecordingScreenWakeLock>();

private:
    std::unique_ptr<OverlayHost> m_overlay;
    Navigator *m_host = nullptr;
};

} // namespace meeting_room_test
