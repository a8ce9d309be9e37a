#pragma once

// A live room on the devservice with its streamer and a few people, the fake media server, and a navigator
// the room page opens on; the signed-in viewer is `me`. The audience, gift and share tests share it.
#include <gtest/gtest.h>

#include <QPointer>

#include "app/components/overlay_host.h"
#include "app/router/navigator.h"
#include "app/utils/app_state.h"
#include "app/utils/ui_clock.h"
#include "app/views/live/api_live.h"
#include "app/views/live/controller/live_controller.h"
#include "app/views/live/entity/live_msg_body_root.h"
#include "app/views/live/entity/live_token_entity.h"
#include "app/views/live/live_room_page.h"
#include "devservice/live_endpoints.h"
#include "engine/plugin_registrar.h"
#include "tests/support/account_users.h"
#include "tests/support/fake_media_room_hub.h"
#include "tests/support/http_test_support.h"
#include "tests/support/recording_screen_wake_lock.h"
#include "tests/support/wait_until.h"

class LiveRoomFixture : public HttpTestBase {
protected:
    static inline const QString kCode = QStringLiteral("RC5");
    static inline const QString kNo = QStringLiteral("505");

    void SetUp() override
    {
        HttpTestBase::SetUp();
        ui_clock::setManual(true);
        streamer = account_users::add(dev(), "s5", "13800000051", "陈主播");
        me = account_users::add(dev(), "5", "13800000055", "Five");
        viewer = account_users::add(dev(), "v5", "13800000056", "Viewer");
        QString error;
        ASSERT_TRUE(LiveEndpoints::of(dev()).addRoom(Json{{"liveRoomCode", kCode},
                                                          {"liveRoomNo", kNo},
                                                          {"streamer", streamer.uid},
                                                          {"description", "欢迎"}},
                                                     &error))
            << error.toStdString();
        m_previousRegistrar = app_state::pluginRegistrar();
        m_messenger = app_state::binaryMessenger();
        m_registrar.registerService<MediaRoomService>(hub);
        m_registrar.registerService<ScreenWakeLockService>(wakeLock);
        app_state::setHost(m_messenger, &m_registrar);
        Navigator::setTransitionDurationMs(0);
        m_overlay = std::make_unique<OverlayHost>();
        m_host = new Navigator;
        m_overlay->setContent(m_host);
        m_host->setRoot(true);
        m_overlay->resize(375, 700);
        m_host->pushPage(new QWidget, Navigator::Transition::none);
        m_overlay->show();
        account_users::signInAs(me);
    }
    void TearDown() override
    {
        m_overlay.reset();
        test_wait::drain();
        app_state::setHost(m_messenger, m_previousRegistrar);
        ui_clock::setManual(false);
        HttpTestBase::TearDown();
    }

    FakeMediaRoom *room() const { return hub->room(kCode); }
    int requests(const QString &path) { return int(dev().requestsFor(path).size()); }
    bool settled()
    {
        return test_wait::until([] { return http_request::_requestingList().isEmpty(); });
    }
    // The room page opens on the navigator and joins.
    LiveRoomPage *openPage()
    {
        const BaseResponse reply = run(ApiLive::getToken(kCode, me.uid, me.nickname));
        EXPECT_TRUE(reply.isSuccess());
        auto *page = new LiveRoomPage(LiveTokenEntity::fromJson(reply.data).token, kNo, kCode, false);
        m_host->pushPage(page, Navigator::Transition::none);
        EXPECT_TRUE(
            test_wait::until([&] { return room() && room()->state() == MediaRoom::State::connected; }));
        test_wait::drain();
        EXPECT_TRUE(settled());
        test_wait::drain();
        return page;
    }
    // `who` joins the room with the service, as the entry does.
    void joins(const account_users::User &who)
    {
        account_users::signInAs(who);
        EXPECT_TRUE(run(ApiLive::enterLiveRoom(kCode, kNo)).isSuccess());
        account_users::signInAs(me);
    }
    static QByteArray envelope(std::int64_t type, const QString &content)
    {
        live::LiveMsgBodyRoot body;
        body.msgType = type;
        body.content = content;
        return json_util::dumpUtf8(body.toJson());
    }
    QWidget *top() const { return m_host->topWidget(); }
    Navigator *host() const { return m_host; }

    std::shared_ptr<FakeMediaRoomHub> hub = std::make_shared<FakeMediaRoomHub>();
    std::shared_ptr<RecordingScreenWakeLock> wakeLock = std::make_shared<RecordingScreenWakeLock>();
    account_users::User streamer, me, viewer;
    std::unique_ptr<OverlayHost> m_overlay;
    Navigator *m_host = nullptr;

private:
    PluginRegistrar m_registrar;
    PluginRegistrar *m_previousRegistrar = nullptr;
    BinaryMessenger *m_messenger = nullptr;
};
