#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QPointer>
#include <QStringList>

#include <memory>

#include "app/utils/app_clock.h"
#include "app/utils/app_state.h"
#include "app/utils/ui_clock.h"
#include "app/views/voice_live/api_voice_live.h"
#include "app/views/voice_live/controller/live_controller.h"
#include "app/views/voice_live/entity/open_live_entity.h"
#include "devservice/meeting_endpoints.h"
#include "engine/plugin_registrar.h"
#include "tests/support/account_users.h"
#include "tests/support/fake_media_room_hub.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

// A meeting room of the devservice opened by Ann (the owner), with Bob and Cat as people with accounts, the
// client signed in as one of them, its media rooms from the fake room hub, and both clocks manual.
namespace meeting_room_test {

using namespace std::chrono_literals;
using voice_live::LiveController;

inline const QString kCode = QStringLiteral("12345678");
inline const QString kInfoPath = QStringLiteral("io-live/api/voice/chat/room/info");
inline const QString kLeavePath = QStringLiteral("io-live/api/voice/chat/room/leave/room");
inline const QString kClosePath = QStringLiteral("io-live/api/voice/chat/room/close");

class MeetingRoomTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        ui_clock::setManual(true);
        app_clock::fix(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
        meetings().setClock([] { return app_clock::nowMs(); });
        ann = account_users::add(dev(), "a1", "13800000001", "Ann");
        bob = account_users::add(dev(), "b1", "13800000002", "Bob");
        cat = account_users::add(dev(), "c1", "13800000003", "Cat");
        m_previousRegistrar = app_state::pluginRegistrar();
        m_messenger = app_state::binaryMessenger();
        m_registrar.registerService<MediaRoomService>(hub);
        app_state::setHost(m_messenger, &m_registrar);
    }
    void TearDown() override
    {
        if (LiveController *left = LiveController::instance())
            run(left->disconnect());
        app_state::setHost(m_messenger, m_previousRegistrar);
        HttpTestBase::TearDown();
    }

public:
    using User = account_users::User;
    MeetingEndpoints &meetings() { return MeetingEndpoints::of(dev()); }
    static voice_live::ApiVoiceLive &api() { return voice_live::ApiVoiceLive::instance(); }
    static void as(const User &u) { account_users::signInAs(u, QStringLiteral("1")); }

    // Ann opens the quick meeting kCode without password; answers its meeting number.
    QString annOpens()
    {
        as(ann);
        const QString now = MeetingEndpoints::timeText(app_clock::nowMs());
        const BaseResponse opened = run(api().openLive(2, kCode, 2, now, 60));
        EXPECT_TRUE(opened.isSuccess()) << opened.getMsg().toStdString();
        const auto entity = opened.read<voice_live::OpenLiveEntity>(ReadMode::strict, Decrypt::no);
        roomNo = entity ? entity->roomNo.value_or(QString()) : QString();
        return roomNo;
    }
    // `u` joins the room at the service and takes seat `seat` ("" for none).
    void joins(const User &u, const QString &seat = QString())
    {
        as(u);
        ASSERT_TRUE(run(api().joinRoom(kCode, u.uid)).isSuccess());
        if (!seat.isEmpty())
            ASSERT_TRUE(run(api().setLiveUserSeat(roomNo, kCode, u.uid, 1, seat, 1)).isSuccess());
    }
    // Ann mutes a seat.
    void annMutes(const QString &seat)
    {
        as(ann);
        ASSERT_TRUE(run(api().setLiveUserSeatMute(roomNo, kCode, 1, seat)).isSuccess());
    }

    // The signed-in user's room screen opens (without a screen widget unless one is given) and the room
    // connects; the time is then on a tick boundary.
    // `signIn` false: the client is signed in as `u` already (with a record of the test's own).
    QPointer<LiveController> enter(const User &u, bool isOwner, QWidget *screen = nullptr,
                                   const QString &code = kCode, bool signIn = true)
    {
        if (signIn)
            as(u);
        LiveController &c = LiveController::obtain();
        QObject::connect(&c, &LiveController::toastShown, &c,
                         [this](const QString &text) { toasts << text; });
        QObject::connect(&c, &LiveController::changed, &c, [this] { ++changes; });
        c.attachScreen(screen, isOwner, QString(), code);
        const QPointer<LiveController> controller(&c);
        EXPECT_TRUE(test_wait::until([&] {
            return !controller ||
                   (room() && room()->state() == MediaRoom::State::connected && controller->room() == room());
        }));
        test_wait::drain();
        return controller;
    }
    // One second passes: the room is ready and the first tick has run.
    static void oneSecond()
    {
        ui_clock::advance(1000ms);
        test_wait::drain();
    }
    static void advance(std::chrono::milliseconds step)
    {
        ui_clock::advance(step);
        test_wait::drain();
    }
    FakeMediaRoom *room() const { return hub->room(kCode); }
    int requests(const QString &path) { return int(dev().requestsFor(path).size()); }
    // The requests to `path` once nothing the client sent is still unanswered.
    int answered(const QString &path)
    {
        EXPECT_TRUE(test_wait::until([] { return http_request::_requestingList().isEmpty(); }));
        test_wait::drain();
        return requests(path);
    }
    // Waits for the running controller's teardown.
    static bool tornDown()
    {
        return test_wait::until(
            [] { return LiveController::instance() == nullptr && !LiveController::anyRetiring(); });
    }
    int toastCount(const char *text) const { return int(toasts.count(QString::fromUtf8(text))); }

    std::shared_ptr<FakeMediaRoomHub> hub = std::make_shared<FakeMediaRoomHub>();
    User ann, bob, cat;
    QString roomNo;
    QStringList toasts;
    int changes = 0;

private:
    PluginRegistrar m_registrar;
    PluginRegistrar *m_previousRegistrar = nullptr;
    BinaryMessenger *m_messenger = nullptr;
};

} // namespace meeting_room_test
