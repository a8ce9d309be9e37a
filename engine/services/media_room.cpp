/*
 * Provides what a media room needs without a media backend: errors that carry a type name, delayed
 * delivery of signals, a holder for the newest video picture, and a room that refuses to connect.
 * Emissions enter one queue through post(), and a queued call to deliverPosted() drains it from
 * the event loop. The flag m_deliveryScheduled links the two, so at most one such call is pending.
 * The base createRoom() returns the refusing room.
 */
#include "engine/services/media_room.h"

#include <QMetaEnum>
#include <QMetaObject>
#include <QPointer>

#include <utility>

#include "engine/services/media_room_service.h"
#include "engine/services/media_video_frames.h"

// The base class is initialised before the members, so the what() text, such as "timeout: no
// answer", is built from both strings before they are moved from.
MediaRoomError::MediaRoomError(QString typeName, QString message)
    : std::runtime_error(QStringLiteral("%1: %2").arg(typeName, message).toStdString()),
      m_typeName(std::move(typeName)), m_message(std::move(message))
{
}

MediaRoom::MediaRoom(QObject *parent) : QObject(parent) {}

MediaRoom::~MediaRoom() = default;

QString MediaRoom::stateName(State state)
{
    // valueToKey() returns null for a value outside the enum, which becomes an empty string here.
    return QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(static_cast<int>(state)));
}

QString MediaRoom::reasonName(DisconnectReason reason)
{
    return QString::fromLatin1(QMetaEnum::fromType<DisconnectReason>().valueToKey(static_cast<int>(reason)));
}

void MediaRoom::post(std::function<void()> emission)
{
    m_posted.push_back(std::move(emission));
    // The pending run takes this emission too: three posts in a row cost one queued call.
    if (m_deliveryScheduled)
        return;
    m_deliveryScheduled = true;
    QMetaObject::invokeMethod(this, &MediaRoom::deliverPosted, Qt::QueuedConnection);
}

void MediaRoom::postMuteChange(const QString &identity, const Publication &publication)
{
    // Captures copies, because the caller's references may be gone when this runs.
    post([this, identity, publication] {
        if (publication.muted)
            emit trackMuted(identity, publication);
        else
            emit trackUnmuted(identity, publication);
    });
}

void MediaRoom::dropPostedEvents()
{
    // The flag stays as it is: a run already pending finds the queue empty and resets it.
    m_posted.clear();
}

// Delivers what was queued when this run started; what its slots queue waits for the next run, so a slot
// that calls back into the room never sees the result inside its own call.
// A slot may end the room (a call torn down on its disconnect): nothing of it is read after that.
void MediaRoom::deliverPosted()
{
    // Cleared before any slot runs, so that a post() from a slot schedules the next run.
    m_deliveryScheduled = false;
    const QPointer<MediaRoom> self(this);
    auto count = m_posted.size();
    // With two queued, a third posted by the first one's slot stays behind. The empty check covers
    // a slot that drops the queue while count is still above zero.
    while (count-- > 0 && !m_posted.empty()) {
        // Taken off the queue before the call, so a slot that clears the queue or deletes the room
        // does not destroy the function being run.
        auto emission = std::move(m_posted.front());
        m_posted.pop_front();
        emission();
        if (!self)
            return;
    }
    if (!m_posted.empty() && !m_deliveryScheduled) {
        m_deliveryScheduled = true;
        QMetaObject::invokeMethod(this, &MediaRoom::deliverPosted, Qt::QueuedConnection);
    }
}

MediaVideoFrames::MediaVideoFrames(bool mirrored, QObject *parent) : QObject(parent), m_mirrored(mirrored) {}

MediaVideoFrames::~MediaVideoFrames() = default;

CameraInput::~CameraInput() = default;

void MediaVideoFrames::setMirrored(bool mirrored)
{
    if (m_mirrored == mirrored)
        return;
    m_mirrored = mirrored;
    emit frameChanged();
}

void MediaVideoFrames::setFrame(QImage frame)
{
    m_frame = std::move(frame);
    emit frameChanged();
}

void MediaVideoFrames::clear()
{
    // Clearing an empty holder emits nothing, whereas setFrame() signals on every call.
    if (m_frame.isNull())
        return;
    m_frame = QImage();
    emit frameChanged();
}

namespace {

namespace errors = media_room_errors;

// The room of a service that cannot run media: nothing connects, nothing is held.
class UnavailableMediaRoom final : public MediaRoom {
public:
    explicit UnavailableMediaRoom(QString reason) : m_reason(std::move(reason)) {}

    State state() const override { return State::disconnected; }
    QCoro::Task<void> connect(QString, QString) override
    {
        // The unreachable co_return makes this a coroutine, so the error is kept in the task and
        // rises where it is awaited, not at the call.
        throw MediaRoomError(QString::fromLatin1(errors::kUnavailable), m_reason);
        co_return;
    }
    QCoro::Task<void> disconnect() override { co_return; }
    std::optional<Participant> localParticipant() const override { return std::nullopt; }
    QCoro::Task<void> setMicrophoneEnabled(bool) override { return notConnected(); }
    QCoro::Task<void> setCameraEnabled(bool) override { return notConnected(); }
    LocalTrack localTrack(TrackSource) const override { return {}; }
    QCoro::Task<void> releaseLocalTrack(TrackSource) override { co_return; }
    std::shared_ptr<MediaVideoFrames> localVideo() const override { return nullptr; }
    QCoro::Task<QList<VideoInput>> videoInputs() override { co_return QList<VideoInput>(); }
    QCoro::Task<void> switchCamera(QString) override { return notConnected(); }
    QString currentCameraDeviceId() const override { return {}; }
    QCoro::Task<void> publishData(QByteArray, DataOptions) override { return notConnected(); }
    QList<Participant> remoteParticipants() const override { return {}; }
    QList<Publication> publications(const QString &) const override { return {}; }
    void setSubscribed(const QString &, const QString &, bool) override {}
    void setAudioPlayback(const QString &, bool) override {}
    std::shared_ptr<MediaVideoFrames> remoteVideo(const QString &) const override { return nullptr; }

private:
    static QCoro::Task<void> notConnected()
    {
        throw MediaRoomError(QString::fromLatin1(errors::kNotConnected), QStringLiteral("not connected"));
        co_return;
    }

    QString m_reason;
};

} // namespace

std::unique_ptr<MediaRoom> MediaRoomService::createRoom(const MediaRoom::RoomOptions &)
{
    return std::make_unique<UnavailableMediaRoom>(unavailableReason());
}
