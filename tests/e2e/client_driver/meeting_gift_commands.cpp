// The driver's view of the gifts in a meeting room: what the running room did with the gifts it received.
//
//   {"cmd":"meetingGiftWatch"}     from now on counts the running room's effects as they start and the most
//                                  flights on screen at once
//   "state" answers "meetingGifts": null while no meeting runs, else {lines (the chat's gift lines), queue
//   (effects waiting or playing), playing, flights (on screen now), mostFlights, effectsStarted}

#include <QPointer>

#include "app/views/voice_live/controller/live_controller.h"
#include "tests/e2e/client_driver/driver_commands.h"

namespace driver_meeting_gift_commands {

using voice_live::LiveController;

namespace {

struct GiftWatch {
    QPointer<LiveController> controller;
    bool wasPlaying = false;
    int effectsStarted = 0;
    int mostFlights = 0;
};

GiftWatch &watch()
{
    static GiftWatch w;
    return w;
}

} // namespace

DRIVER_COMMAND("meetingGiftWatch", [](Json, DriverContext &) -> QCoro::Task<Json> {
    LiveController *c = LiveController::instance();
    if (!c)
        throw std::runtime_error("no meeting runs");
    GiftWatch &w = watch();
    if (w.controller)
        QObject::disconnect(w.controller, nullptr, c, nullptr);
    w = GiftWatch{c, c->isGiftPlaying(), 0, 0};
    QObject::connect(c, &LiveController::changed, c, [c] {
        GiftWatch &now = watch();
        if (c->isGiftPlaying() && !now.wasPlaying)
            ++now.effectsStarted;
        now.wasPlaying = c->isGiftPlaying();
    });
    QObject::connect(c, &LiveController::giftFlightsChanged, c, [c] {
        watch().mostFlights = std::max(watch().mostFlights, int(c->giftAnimations().size()));
    });
    co_return Json::object();
});

DRIVER_COMMAND([](Json &state, const QString &, DriverContext &) {
    LiveController *c = LiveController::instance();
    if (!c) {
        state["meetingGifts"] = Json();
        return;
    }
    int lines = 0;
    for (const voice_live::LiveChatEntity &line : c->chatList())
        lines += line.msgType == 4 ? 1 : 0;
    const GiftWatch &w = watch();
    const bool watched = w.controller == c;
    state["meetingGifts"] = Json{{"lines", lines},
                                 {"queue", c->giftQueue().size()},
                                 {"playing", c->isGiftPlaying()},
                                 {"flights", c->giftAnimations().size()},
                                 {"mostFlights", watched ? w.mostFlights : 0},
                                 {"effectsStarted", watched ? w.effectsStarted : 0}};
});

} // namespace driver_meeting_gift_commands
