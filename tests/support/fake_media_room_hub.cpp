/*
 * Plays a media room service in memory: the hub makes rooms and lists them through non-owning
 * pointers, and a room keeps its own tracks, remote participants and scripted failures. App calls
 * such as connect and setCameraEnabled change that state, while test calls such as join,
 * publishVideo and dropConnection act as the remote side. State changes at once, and the matching
 * signal goes through post with copies of what it reports. Failures are armed beforehand and used
 * up by the next matching call. Held steps suspend a publish or a disconnect until the test
 * releases it or the room goes.
 */
#include "tests/support/fake_media_room_hub.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "app/utils/shared_outcome.h"

#include <algorithm>
#include <utility>

#include "engine/services/media_video_frames.h"

namespace fake_media_room_hub {

namespace errors = media_room_errors;

// The claims of a JSON web token; empty when `token` is none.
QJsonObject tokenClaims(const QString &token)
{
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return {};
    // Only the middle one of the three parts, the payload, is decoded. If it is not a JSON object
    // the result is empty too, so callers' lookups fall back to their defaults.
    const QByteArray payload = QByteArray::fromBase64(
        parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    return QJsonDocument::fromJson(payload).object();
}

} // namespace fake_media_room_hub

// Two cameras exist from the start, so switchCamera has somewhere to go; a room that has no device
// yet takes the first one listed when it publishes its camera.
FakeMediaRoomHub::FakeMediaRoomHub()
    : m_videoInputs{{QStringLiteral("camera-front"), QStringLiteral("Front camera")},
                    {QStringLiteral("camera-back"), QStringLiteral("Back camera")}}
{
}

// Rooms belong to whoever called createRoom and may outlive the hub. Clearing their back pointer
// makes them skip the hub from then on.
FakeMediaRoomHub::~FakeMediaRoomHub()
{
    for (FakeMediaRoom *room : std::as_const(m_rooms))
        room->m_hub = nullptr;
}

std::unique_ptr<MediaRoom> FakeMediaRoomHub::createRoom(const MediaRoom::RoomOptions &options)
{
    auto room = std::make_unique<FakeMediaRoom>(this, options);
    // The list holds a raw pointer while the caller owns the room; the room's destructor takes it
    // out again through forget.
    m_rooms.append(room.get());
    return room;
}

// Searches from the newest room back, so after two rooms connected to "r1" the second is found.
// Rooms on which connect was not called are passed over.
FakeMediaRoom *FakeMediaRoomHub::room(const QString &name) const
{
    for (auto it = m_rooms.crbegin(); it != m_rooms.crend(); ++it) {
        if ((*it)->connectCount() > 0 && (*it)->name() == name)
            return *it;
    }
    return nullptr;
}

QList<FakeMediaRoom *> FakeMediaRoomHub::rooms() const
{
    return m_rooms;
}

// One failure is held for the whole hub and goes to whichever room connects next. Arming again
// before that replaces it.
void FakeMediaRoomHub::failNextConnect(QString typeName, QString message)
{
    m_connectFailure.emplace(std::move(typeName), std::move(message));
}

std::optional<MediaRoomError> FakeMediaRoomHub::takeConnectFailure()
{
    return std::exchange(m_connectFailure, std::nullopt);
}

void FakeMediaRoomHub::forget(FakeMediaRoom *room)
{
    m_rooms.removeAll(room);
}

// One suspended publish or disconnect. The waiting coroutine keeps its own shared pointer, so the
// step outlives the room's member. `released` stops a second release from completing the outcome
// again, and `failed` tells the resumed coroutine that the room was left meanwhile.
struct FakeMediaRoom::HeldStep {
    SharedOutcome<void> outcome;
    bool released = false;
    bool failed = false;
};

FakeMediaRoom::FakeMediaRoom(FakeMediaRoomHub *hub, RoomOptions options)
    : m_hub(hub), m_options(std::move(options))
{
}

FakeMediaRoom::~FakeMediaRoom()
{
    // A room that goes leaves: what it held is freed, and what waits on it ends.
    m_local.reset();
    if (const std::shared_ptr<HeldStep> held = std::exchange(m_heldDisconnect, nullptr)) {
        // Set before completing, so that the resumed disconnect returns at once and does not touch
        // the members of a room being destroyed.
        held->failed = true;
        held->outcome.complete();
    }
    freeLocalTracks();
    if (m_hub)
        m_hub->forget(this);
}

// ---- What the app sees ----

QCoro::Task<void> FakeMediaRoom::connect(QString url, QString token)
{
    // Counted before anything can fail, so a connect that throws counts too and the hub's room()
    // can still find this room.
    ++m_connectCount;
    m_url = url;
    m_token = token;
    const QJsonObject claims = fake_media_room_hub::tokenClaims(token);
    const QString room =
        claims.value(QStringLiteral("video")).toObject().value(QStringLiteral("room")).toString();
    // A token whose claims hold video.room "r1" names the room "r1"; a token without that claim,
    // such as the plain text "room-a", is itself the name.
    m_name = room.isEmpty() ? token : room;
    setState(State::connecting);
    // The failure belongs to the hub, so a room that outlived it cannot fail here. The state has
    // gone to connecting and back to disconnected by the time the caller sees the error.
    if (auto failure = m_hub ? m_hub->takeConnectFailure() : std::nullopt) {
        setState(State::disconnected);
        throw *failure;
    }
    // The identity set by the test wins, then the "sub" claim, then "me"; the name falls back to
    // its claim and may stay empty. The sid is new for every successful connect.
    Participant local = m_localIdentity.value_or(Participant{});
    if (local.identity.isEmpty())
        local.identity = claims.value(QStringLiteral("sub")).toString(QStringLiteral("me"));
    if (local.name.isEmpty())
        local.name = claims.value(QStringLiteral("name")).toString();
    local.sid = nextSid("PA");
    m_local = local;
    setState(State::connected);
    co_return;
}

QCoro::Task<void> FakeMediaRoom::disconnect()
{
    ++m_disconnectCount;
    // The exchange disarms the hold, so a later disconnect goes straight through. While this one
    // waits nothing is torn down, and the room still looks connected.
    if (std::exchange(m_holdDisconnect, false)) {
        const auto held = std::make_shared<HeldStep>();
        m_heldDisconnect = held;
        co_await held->outcome;
        if (held->failed)
            co_return;
        m_heldDisconnect.reset();
    }
    // Written directly instead of through setState, so a leave the app asks for posts no
    // stateChanged, unlike dropConnection.
    m_state = State::disconnected;
    m_local.reset();
    m_remotes.clear();
    // Must come before the two Local values are reset: it reads their published flags to lower the
    // hub's count of open tracks, which would otherwise stay too high.
    freeLocalTracks();
    m_microphone = Local{};
    m_camera = Local{};
    m_cameraFrames.reset();
    dropPostedEvents();
}

std::optional<MediaRoom::Participant> FakeMediaRoom::localParticipant() const
{
    return m_local;
}

QCoro::Task<void> FakeMediaRoom::setMicrophoneEnabled(bool enabled)
{
    return setEnabled(TrackSource::microphone, enabled);
}

QCoro::Task<void> FakeMediaRoom::setCameraEnabled(bool enabled)
{
    return setEnabled(TrackSource::camera, enabled);
}

// The first enable publishes a track; after that, disabling and enabling only mute and unmute it.
// On, off, on therefore logs three toggles but keeps one sid and one open track. Disabling a
// source that has no track does nothing.
QCoro::Task<void> FakeMediaRoom::setEnabled(TrackSource source, bool enabled)
{
    const bool camera = source == TrackSource::camera;
    // Logged before the checks, so attempts that are refused or fail appear among the toggles as
    // well.
    m_toggles.append(
        QStringLiteral("%1 %2").arg(camera ? QStringLiteral("camera") : QStringLiteral("microphone"),
                                    enabled ? QStringLiteral("on") : QStringLiteral("off")));
    requireConnected();
    Local &track = local(source);
    // Only the failure for the asked direction is used up: one armed for enabling survives a
    // disable. It is thrown even when the call would have changed nothing.
    if (auto failure =
            std::exchange(enabled ? track.nextEnableFailure : track.nextDisableFailure, std::nullopt))
        throw *failure;
    if (!track.published) {
        if (!enabled)
            co_return;
        // Raised before the possible hold, so a publish still waiting already counts as an open
        // track.
        countOpenTracks(+1);
        if (std::exchange(track.holdPublish, false)) {
            const auto held = std::make_shared<HeldStep>();
            m_heldPublish = held;
            co_await held->outcome;
            // freeLocalTracks set this and has already lowered the count again, so all that
            // remains is to throw, without using members of a room that may be going away.
            if (held->failed)
                throw MediaRoomError(QString::fromLatin1(fake_media_room_hub::errors::kPublish),
                                     QStringLiteral("left the room"));
            m_heldPublish.reset();
        }
    }
    // Holds the values before the change. The publish branch below replaces sid and muted, since a
    // new track has its own; the mute branch replaces muted alone.
    const Publication before{track.sid, camera ? TrackKind::video : TrackKind::audio, source, true,
                             track.muted};
    if (!track.published) {
        track.published = true;
        track.muted = false;
        track.sid = nextSid("TR");
        m_publishedTracks.append(source);
        if (camera) {
            m_cameraFrames = std::make_shared<MediaVideoFrames>(m_options.cameraCapture.frontCamera);
            // A device chosen earlier is kept when the camera is published again; only an unset
            // one takes the first of the hub's list.
            if (m_cameraDeviceId.isEmpty() && m_hub && !m_hub->videoInputs().isEmpty())
                m_cameraDeviceId = m_hub->videoInputs().first().deviceId;
        }
        Publication published = before;
        published.sid = track.sid;
        published.muted = false;
        // The event carries its own copy of the identity, so it does not depend on m_local, which
        // a disconnect or a dropped connection resets.
        const QString identity = m_local->identity;
        post([this, identity, published] { emit trackPublished(identity, published); });
        co_return;
    }
    // Asking for the state the track already has posts no event: enabling an unmuted track
    // compares false with false and ends here.
    if (track.muted == !enabled)
        co_return;
    track.muted = !enabled;
    Publication changed = before;
    changed.muted = track.muted;
    const QString identity = m_local->identity;
    postMuteChange(identity, changed);
}

MediaRoom::LocalTrack FakeMediaRoom::localTrack(TrackSource source) const
{
    // local() maps everything but the camera to the microphone, so other sources must be turned
    // away first or they would report the microphone's state.
    if (source != TrackSource::camera && source != TrackSource::microphone)
        return {};
    const Local &track = local(source);
    return {track.published, track.muted, source == TrackSource::camera && track.published};
}

// Unlike disabling, this ends the track, so the next enable publishes a new one under a new sid.
// It needs no connection; without a local participant it just posts no event.
QCoro::Task<void> FakeMediaRoom::releaseLocalTrack(TrackSource source)
{
    const bool camera = source == TrackSource::camera;
    if (!camera && source != TrackSource::microphone)
        co_return;
    m_toggles.append(camera ? QStringLiteral("camera released") : QStringLiteral("microphone released"));
    Local &track = local(source);
    if (!track.published)
        co_return;
    const Publication gone{track.sid, camera ? TrackKind::video : TrackKind::audio, source, true,
                           track.muted};
    // The publication is copied above because this clears sid and muted. Failures still armed for
    // the source are dropped as well.
    track = Local{};
    countOpenTracks(-1);
    if (camera)
        m_cameraFrames.reset();
    if (m_local) {
        const QString identity = m_local->identity;
        post([this, identity, gone] { emit trackUnpublished(identity, gone); });
    }
}

std::shared_ptr<MediaVideoFrames> FakeMediaRoom::localVideo() const
{
    return m_cameraFrames;
}

// Needs no connection, so cameras can be listed before joining. A room that outlived its hub lists
// none.
QCoro::Task<QList<MediaRoom::VideoInput>> FakeMediaRoom::videoInputs()
{
    if (auto failure = std::exchange(m_videoInputsFailure, std::nullopt))
        throw *failure;
    co_return m_hub ? m_hub->videoInputs() : QList<VideoInput>();
}

// Checks run in a fixed order: connection, armed failure, known device, published camera. The
// device id is changed last, so a switch that throws leaves the old camera selected.
QCoro::Task<void> FakeMediaRoom::switchCamera(QString deviceId)
{
    requireConnected();
    if (auto failure = std::exchange(m_switchFailure, std::nullopt))
        throw *failure;
    const QList<VideoInput> inputs = m_hub ? m_hub->videoInputs() : QList<VideoInput>();
    const bool known = std::any_of(inputs.cbegin(), inputs.cend(),
                                   [&](const VideoInput &input) { return input.deviceId == deviceId; });
    if (!known)
        throw MediaRoomError(QString::fromLatin1(fake_media_room_hub::errors::kDevice),
                             QStringLiteral("no camera %1").arg(deviceId));
    if (!m_camera.published)
        throw MediaRoomError(QString::fromLatin1(fake_media_room_hub::errors::kPublish),
                             QStringLiteral("no published camera"));
    m_cameraDeviceId = deviceId;
    co_return;
}

QCoro::Task<void> FakeMediaRoom::publishData(QByteArray payload, DataOptions options)
{
    requireConnected();
    if (auto failure = std::exchange(m_publishDataFailure, std::nullopt))
        throw *failure;
    // Data is recorded for the test to read and is delivered to no one. A send that threw is not
    // recorded.
    m_sentData.append({std::move(payload), std::move(options)});
    co_return;
}

QList<MediaRoom::Participant> FakeMediaRoom::remoteParticipants() const
{
    QList<Participant> participants;
    for (const Remote &remote : m_remotes)
        participants.append(remote.participant);
    return participants;
}

QList<MediaRoom::Publication> FakeMediaRoom::publications(const QString &identity) const
{
    QList<Publication> result;
    if (const Remote *found = remote(identity)) {
        for (const RemoteTrack &track : found->tracks)
            result.append(track.publication);
    }
    return result;
}

void FakeMediaRoom::setSubscribed(const QString &identity, const QString &trackSid, bool subscribed)
{
    // Recorded even when no such track exists, so a test sees what the app asked for and not just
    // what took effect.
    m_subscriptionChanges.append({identity, trackSid, subscribed});
    if (RemoteTrack *found = track(identity, trackSid))
        setTrackSubscribed(identity, *found, subscribed);
}

void FakeMediaRoom::setAudioPlayback(const QString &identity, bool on)
{
    // The map keeps the latest setting for an identity, while the list keeps every call in order,
    // repeated ones included.
    m_audioPlayback.insert(identity, on);
    m_playbackChanges.append(identity + (on ? QStringLiteral(" on") : QStringLiteral(" off")));
}

// Gives frames only for a subscribed track, as the app would get them; remoteVideoOf ignores the
// subscription, so a test can reach the source at any time.
std::shared_ptr<MediaVideoFrames> FakeMediaRoom::remoteVideo(const QString &identity) const
{
    if (const Remote *found = remote(identity)) {
        for (const RemoteTrack &track : found->tracks) {
            if (track.frames && track.publication.subscribed)
                return track.frames;
        }
    }
    return nullptr;
}

// ---- Everyone else ----

void FakeMediaRoom::setLocalIdentity(QString identity, QString name)
{
    m_localIdentity = Participant{std::move(identity), std::move(name), QString()};
}

void FakeMediaRoom::join(const QString &identity, const QString &name)
{
    // A second join under the same identity is ignored: no new sid, no event, and the tracks stay.
    if (remote(identity))
        return;
    const Participant participant{identity, name, nextSid("PA")};
    m_remotes.append({participant, {}});
    post([this, participant] { emit participantConnected(participant); });
}

void FakeMediaRoom::leave(const QString &identity)
{
    for (auto it = m_remotes.begin(); it != m_remotes.end(); ++it) {
        if (it->participant.identity != identity)
            continue;
        // Tracks go first, so their unsubscribed and unpublished events are posted before
        // participantDisconnected. Each pass removes the first track, which ends the loop.
        while (!it->tracks.isEmpty())
            unpublish(identity, it->tracks.first().publication.sid);
        // Copied before the erase, which destroys the entry and invalidates the iterator; that is
        // also why the loop is left right after.
        const Participant participant = it->participant;
        m_remotes.erase(it);
        post([this, participant] { emit participantDisconnected(participant); });
        return;
    }
}

QString FakeMediaRoom::publishAudio(const QString &identity, bool muted)
{
    return publishTrack(identity, TrackKind::audio, TrackSource::microphone, muted);
}

QString FakeMediaRoom::publishVideo(const QString &identity, bool muted)
{
    return publishTrack(identity, TrackKind::video, TrackSource::camera, muted);
}

// Answers the new track's sid, or an empty string when the identity has not joined. The track
// starts unsubscribed.
QString FakeMediaRoom::publishTrack(const QString &identity, TrackKind kind, TrackSource source, bool muted)
{
    Remote *owner = remote(identity);
    if (!owner)
        return {};
    RemoteTrack added;
    added.publication = {nextSid("TR"), kind, source, false, muted};
    if (kind == TrackKind::video)
        added.frames = std::make_shared<MediaVideoFrames>();
    owner->tracks.append(added);
    const Publication publication = added.publication;
    post([this, identity, publication] { emit trackPublished(identity, publication); });
    // The list holds a copy of `added`, so the stored element must be the one changed.
    // trackPublished was posted before this and carries subscribed as false.
    if (m_options.autoSubscribe)
        setTrackSubscribed(identity, owner->tracks.last(), true);
    return publication.sid;
}

void FakeMediaRoom::unpublish(const QString &identity, const QString &trackSid)
{
    Remote *owner = remote(identity);
    if (!owner)
        return;
    for (qsizetype i = 0; i < owner->tracks.size(); ++i) {
        if (owner->tracks[i].publication.sid != trackSid)
            continue;
        // Posts trackUnsubscribed first if the track was subscribed, so the publication reported
        // as unpublished is already marked unsubscribed.
        setTrackSubscribed(identity, owner->tracks[i], false);
        const Publication publication = owner->tracks.takeAt(i).publication;
        post([this, identity, publication] { emit trackUnpublished(identity, publication); });
        return;
    }
}

void FakeMediaRoom::setTrackMuted(const QString &identity, const QString &trackSid, bool muted)
{
    RemoteTrack *found = track(identity, trackSid);
    if (!found || found->publication.muted == muted)
        return;
    found->publication.muted = muted;
    const Publication publication = found->publication;
    postMuteChange(identity, publication);
}

std::shared_ptr<MediaVideoFrames> FakeMediaRoom::remoteVideoOf(const QString &identity) const
{
    if (const Remote *found = remote(identity)) {
        for (const RemoteTrack &track : found->tracks) {
            if (track.frames)
                return track.frames;
        }
    }
    return nullptr;
}

void FakeMediaRoom::sendData(std::optional<QString> sender, QByteArray payload, QString topic, bool reliable)
{
    // The sender is not looked up among the remotes, so a packet may name someone who has not
    // joined, or no one.
    const DataPacket packet{std::move(payload), std::move(sender), std::move(topic), reliable};
    post([this, packet] { emit dataReceived(packet); });
}

void FakeMediaRoom::setSpeakers(QList<Speaker> speakers)
{
    post([this, speakers = std::move(speakers)] { emit activeSpeakersChanged(speakers); });
}

void FakeMediaRoom::reportSenderStats(const AudioSenderStats &stats)
{
    post([this, stats] { emit audioSenderStats(stats); });
}

// Participants and local tracks are kept, so calls that need a connection still work during the
// outage. stateChanged is posted before reconnecting.
void FakeMediaRoom::startReconnecting()
{
    setState(State::reconnecting);
    post([this] { emit reconnecting(); });
}

void FakeMediaRoom::reportReconnectAttempt(int attempt, int maxAttempts)
{
    post([this, attempt, maxAttempts] { emit reconnectAttempt(attempt, maxAttempts); });
}

void FakeMediaRoom::finishReconnecting()
{
    setState(State::connected);
    post([this] { emit reconnected(); });
}

// The remotes vanish without leave events of their own. Local tracks stay counted as open until
// they are released, the app disconnects or the room is destroyed.
void FakeMediaRoom::dropConnection(DisconnectReason reason)
{
    setState(State::disconnected);
    m_local.reset();
    m_remotes.clear();
    post([this, reason] { emit disconnected(reason); });
}

void FakeMediaRoom::failNextEnable(TrackSource source, QString typeName, QString message)
{
    // Stored with the source's track state, so it is lost when disconnect or releaseLocalTrack
    // resets that state.
    local(source).nextEnableFailure.emplace(std::move(typeName), std::move(message));
}

void FakeMediaRoom::failNextDisable(TrackSource source, QString typeName, QString message)
{
    local(source).nextDisableFailure.emplace(std::move(typeName), std::move(message));
}

void FakeMediaRoom::failNextPublishData(QString typeName, QString message)
{
    m_publishDataFailure.emplace(std::move(typeName), std::move(message));
}

void FakeMediaRoom::failNextSwitch(QString typeName, QString message)
{
    m_switchFailure.emplace(std::move(typeName), std::move(message));
}

void FakeMediaRoom::failNextVideoInputs(QString typeName, QString message)
{
    m_videoInputsFailure.emplace(std::move(typeName), std::move(message));
}

// Takes effect when a new track is published; unmuting an existing one passes it by and leaves the
// hold armed.
void FakeMediaRoom::holdNextPublish(TrackSource source)
{
    local(source).holdPublish = true;
}

// True from the moment a publish is suspended until its release; a hold that is merely armed does
// not count.
bool FakeMediaRoom::publishHeld() const
{
    return m_heldPublish && !m_heldPublish->released;
}

void FakeMediaRoom::releaseHeldPublish()
{
    if (!publishHeld())
        return;
    m_heldPublish->released = true;
    m_heldPublish->outcome.complete();
}

bool FakeMediaRoom::disconnectHeld() const
{
    return m_heldDisconnect && !m_heldDisconnect->released;
}

void FakeMediaRoom::releaseHeldDisconnect()
{
    if (!disconnectHeld())
        return;
    m_heldDisconnect->released = true;
    m_heldDisconnect->outcome.complete();
}

// ---- Inner workings ----

void FakeMediaRoom::setState(State state)
{
    // Setting the same state again posts nothing, so stateChanged reports real changes only.
    if (m_state == state)
        return;
    m_state = state;
    post([this, state] { emit stateChanged(state); });
}

void FakeMediaRoom::freeLocalTracks()
{
    // A publish still waiting fails: the room is left, and the track it made goes with it.
    if (const std::shared_ptr<HeldStep> held = std::exchange(m_heldPublish, nullptr)) {
        held->failed = true;
        // setEnabled counted this track before it was held, but its published flag is not set yet,
        // so the loop below would miss it.
        countOpenTracks(-1);
        // A released step has completed its outcome already and must not do so twice; if its
        // coroutine has yet to go on, `failed` still makes it throw.
        if (!held->released)
            held->outcome.complete();
    }
    for (Local *track : {&m_microphone, &m_camera}) {
        // Clearing the flag while reading it makes a repeated call harmless: the destructor after
        // a disconnect lowers nothing a second time.
        if (std::exchange(track->published, false))
            countOpenTracks(-1);
    }
}

void FakeMediaRoom::countOpenTracks(int change)
{
    if (m_hub)
        m_hub->m_openLocalTracks += change;
}

FakeMediaRoom::Local &FakeMediaRoom::local(TrackSource source)
{
    return source == TrackSource::camera ? m_camera : m_microphone;
}

const FakeMediaRoom::Local &FakeMediaRoom::local(TrackSource source) const
{
    return source == TrackSource::camera ? m_camera : m_microphone;
}

void FakeMediaRoom::requireConnected() const
{
    // Tests the local participant and not the state, so a room that is reconnecting passes while
    // one whose connection was dropped does not.
    if (!m_local)
        throw MediaRoomError(QString::fromLatin1(fake_media_room_hub::errors::kNotConnected),
                             QStringLiteral("not connected"));
}

// The pointer leads into m_remotes and is good only until that list changes; null when no one has
// this identity.
FakeMediaRoom::Remote *FakeMediaRoom::remote(const QString &identity)
{
    for (Remote &candidate : m_remotes) {
        if (candidate.participant.identity == identity)
            return &candidate;
    }
    return nullptr;
}

const FakeMediaRoom::Remote *FakeMediaRoom::remote(const QString &identity) const
{
    return const_cast<FakeMediaRoom *>(this)->remote(identity);
}

FakeMediaRoom::RemoteTrack *FakeMediaRoom::track(const QString &identity, const QString &trackSid)
{
    if (Remote *owner = remote(identity)) {
        for (RemoteTrack &candidate : owner->tracks) {
            if (candidate.publication.sid == trackSid)
                return &candidate;
        }
    }
    return nullptr;
}

void FakeMediaRoom::setTrackSubscribed(const QString &identity, RemoteTrack &track, bool subscribed)
{
    // Without a change no event is posted, so subscribing twice reports once.
    if (track.publication.subscribed == subscribed)
        return;
    track.publication.subscribed = subscribed;
    const Publication publication = track.publication;
    post([this, identity, publication, subscribed] {
        if (subscribed)
            emit trackSubscribed(identity, publication);
        else
            emit trackUnsubscribed(identity, publication);
    });
}

QString FakeMediaRoom::nextSid(const char *prefix)
{
    // One counter serves all prefixes, so PA_4 may be followed by TR_5, and a number is not used
    // twice within a room.
    return QStringLiteral("%1_%2").arg(QString::fromLatin1(prefix)).arg(++m_sidCounter);
}
