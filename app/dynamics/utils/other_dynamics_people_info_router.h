#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

// The way to other people's places: a person's dynamics page, their meetings. Whoever shows a person in the
// posts area opens the page through here.
class OtherDynamicsPeopleInfoRouter {
public:
    // Loads the person's counters quietly (no overlay, no toast) and opens the page with them; nothing
    // opens when the service refuses or the counters do not read. Completes once the attempt is over, not
    // when the page closes. Makes no login test.
    static QCoro::Task<void> goToInfo(QWidget *context, QString userId);
    // The person page's search: the dynamics search of kind `kind` (10 their posts, 12 their collects)
    // scoped to `userId`, pushed on `context`'s navigator. What the app installs as the page's search opener.
    static void openSearch(QWidget *context, int kind, const QString &userId);
    // Joins the meeting `roomCode` as a guest: the youth-mode gate, then a refusal while a room is open
    // already ("已在房间中"), else goToLiveRoom2 (not awaited). Stops when `context` is gone.
    static QCoro::Task<void> goToLiveRoom(QWidget *context, QString roomCode, QString password);
    // Asks the service to admit the signed-in user with `password` as given (the empty text included). On
    // success the room opens on `context`'s navigator; when the room is locked the room-password dialog asks
    // once and joins again with its text. Every refusal is toasted by the request pipeline. Nothing opens on
    // a context gone by the time the reply arrives.
    static QCoro::Task<void> goToLiveRoom2(QWidget *context, QString roomCode, QString password);

    static constexpr int kPasswordNeeded = 41012;
};
