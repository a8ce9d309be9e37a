#pragma once

// A live room on the devservice with its streamer and a few people, the fake media server, and a navigator
// the room page opens on; the signed-in viewer is `me`. The live suites share it, each with its own cast.
#include <gtest/gtest.h>

#include <QPointer>
#include <QSize>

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

// Who plays the room and how it is set up; each suite names its own so its cases read with its own people.
struct LiveRoomCast {
    struct Person {
        const char *uid;
        const char *phone;
        const char *nickname;
    };
    QString code = QStringLiteral("RC5");
    QString no = QStringLiteral("505");
    Person streamer{"s5", "13800000051", "陈主播"};
    Person me{"5", "13800000055", "Five"};
    Person admin{"m5", "13800000054", "Mod"};
    Person viewer{"v5", "13800000056", "Viewer"};
    const char *description = "欢迎";
    // `admin` and `me` are the room's admins.
    bool moderated = false;
    QSize window{375, 700};
};

class LiveRoomFixture : public HttpTestBase {
protected:
    explicit LiveRoomFixture(LiveRoomCast cast = {}) : kCode(cast.code), kNo(cast.no), m_cast(std::move(cast))
    {
    }

    const QString kCode;
    const QString kNo;

    void SetUp() override
    {
        HttpTestBase::SetUp();
        ui_clock::setManual(true);
        const auto add = [this](const LiveRoomCast::Person &p) {
            return account_users::add(dev(), p.uid, p.phone, p.nickname);
        };
        streamer = add(m_cast.streamer);
        me = add(m_cast.me);
        admin = add(m_cast.admin);
        viewer = add(m_cast.viewer);
        Json record{{"liveRoomCode", kCode},
                    {"liveRoomNo", kNo},
                    {"streamer", streamer.uid},
                    {"description", m_cast.description}};
        if (m_cast.moderated)
            record["admins"] = Json::array({admin.uid, me.uid});
        QString error;
        ASSERT_TRUE(LiveEndpoints::of(dev()).addRoom(record, &error)) << error.toStdString();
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
        m_overlay->resize(m_cast.window);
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

    // The room's token for `me`, as the entry fetches it: `me` joins the room first (only its viewers get its
    // media room's token).
    QString token()
    {
        joins(me);
        const BaseResponse reply = run(ApiLive::getToken(kCode, me.uid, me.nickname));
        EXPECT_TRUE(reply.isSuccess());
        return LiveTokenEntity::fromJson(reply.data).token;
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
        auto *page = new LiveRoomPage(token(), kNo, kCode, false);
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
    account_users::User streamer, me, admin, viewer;
    std::unique_ptr<OverlayHost> m_overlay;
    Navigator *m_host = nullptr;

private:
    LiveRoomCast m_cast;
    PluginRegistrar m_registrar;
    PluginRegistrar *m_previousRegistrar = nullptr;
    BinaryMessenger *m_messenger = nullptr;
};
