#pragma once

#include <QObject>

// The call view-model (process-wide). The calls subsystem brings the call page, the media room, its timers
// and the waiting record; what exists now is the state the rest of the client reads before it acts on a
// call signal: whether a one-to-one call is active, whether a meeting room or live room is open, and the
// end of the current call. Nothing here shows a screen yet.
class VideoChatVM : public QObject {
    Q_OBJECT
public:
    static VideoChatVM &instance();

    // True while a one-to-one call is active.
    bool callInProgress() const { return m_callInProgress; }
    // True while a meeting room or a video live room is open.
    bool roomInProgress() const { return m_roomInProgress; }
    void setCallInProgress(bool active);
    void setRoomInProgress(bool active);

    // Ends the current call. Idempotent: without an active call nothing changes and nothing is emitted.
    // Today that is the flag alone; the call page, its timers and the waiting record join when they exist.
    void disposeVideo();

signals:
    void changed();
    // The active call ended through disposeVideo.
    void callDisposed();

private:
    VideoChatVM() = default;

    bool m_callInProgress = false;
    bool m_roomInProgress = false;
};
