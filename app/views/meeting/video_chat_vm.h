#pragma once

#include <QObject>
#include <QString>

#include <optional>

#include "app/views/meeting/call_entity.h"

// The call view-model (process-wide). The calls subsystem brings the call page, the media room, its timers
// and the waiting record; what exists now is the state the rest of the client reads before it acts on a
// call signal: whether a one-to-one call is active, with whom and in which room, whether a meeting room or
// live room is open, and the end of the current call. Nothing here shows a screen yet.
class VideoChatVM : public QObject {
    Q_OBJECT
public:
    static VideoChatVM &instance();

    // True while a one-to-one call is active.
    bool callInProgress() const { return m_callInProgress; }
    // True while a meeting room or a video live room is open.
    bool roomInProgress() const { return m_roomInProgress; }
    // Setting it marks a call as active without its record: nobody is known as its peer then, so no frame
    // can end it (only this side can). Clearing it forgets the record too.
    void setCallInProgress(bool active);
    void setRoomInProgress(bool active);

    // Makes `call` the active call. The peer is the callee (`toUserId`) for the caller and the caller
    // (`fromUserId`) for the callee; the room is the call's `chanId`. False, changing nothing, while a call
    // is already active.
    bool beginCall(const CallEntity &call, bool isCaller);
    // The record of the active call; none without a call or when it was begun without one.
    const std::optional<CallEntity> &call() const { return m_call; }
    bool isCaller() const { return m_isCaller; }
    // The other party's user id; empty when there is no call or no known peer.
    QString peerId() const;
    // The call's room (its channel id); empty when there is none.
    QString roomId() const;

    // Ends the current call. Idempotent: without an active call nothing changes and nothing is emitted.
    // Today that is the flag and the record; the call page, its timers and the waiting record join when
    // they exist.
    void disposeVideo();

signals:
    void changed();
    // The active call ended through disposeVideo.
    void callDisposed();

private:
    VideoChatVM() = default;

    bool m_callInProgress = false;
    bool m_roomInProgress = false;
    std::optional<CallEntity> m_call;
    bool m_isCaller = false;
};
