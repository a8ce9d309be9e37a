/*
 * Runs one call room through the media client, which is driven by protobuf requests and answers
 * with events. A coroutine sends a request with an async id and suspends on an FfiAnswerWait in
 * its own frame; onEvent() finds that wait by the id and settles it. Room events update the lists
 * of remote participants and streams, then post signals. Microphone and camera frames go out as
 * capture requests, while remote voices go through the mixer to the loudspeaker. Native objects
 * are held as handles, and release() gives them back when the room ends.
 */
#include "plugins/media_ffi/ffi_media_room.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include "audio_frame.pb.h"
#include "engine/services/media_video_frames.h"
#include "track.pb.h"
#include "video_frame.pb.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "ffi.pb.h"
#include "plugins/media_ffi/ffi_answer_wait.h"
#include "plugins/media_ffi/ffi_audio_processing.h"
#include "plugins/media_ffi/ffi_client.h"
#include "room.pb.h"

namespace ffi_media_room {

namespace errors = media_room_errors;
namespace lk = livekit::proto;

// How much of a remote voice each frame event carries. Every frame costs the binary a task and an event and
// this thread a wake-up; 20 ms (one packet of the voice) halves them against 10 ms for 10 ms more delay.
constexpr quint32 kRemoteAudioFrameMs = 20;

// A microphone's frame of `samples` (interleaved, in `format`) for `source`; the address of the samples is
// the caller's to set, where they go in this process.
lk::FfiRequest captureRequest(quint64 source, quint64 asyncId, const MediaAudioFormat &format, std::size_t samples)
{
    lk::FfiRequest request;
    auto *capture = request.mutable_capture_audio_frame();
    capture->set_source_handle(source);
    capture->set_request_async_id(asyncId);
    capture->mutable_buffer()->set_num_channels(quint32(format.channels));
    capture->mutable_buffer()->set_sample_rate(quint32(format.sampleRate));
    // The count is per channel while the input is interleaved: 960 samples in 2 channels give 480.
    // The format must have at least one channel, as this is an integer division.
    capture->mutable_buffer()->set_samples_per_channel(quint32(samples / std::size_t(format.channels)));
    return request;
}

MediaRoomError error(const char *type, const QString &message)
{
    return MediaRoomError(QString::fromLatin1(type), message);
}

MediaRoom::TrackKind kindOf(lk::TrackKind kind)
{
    // Whatever is not video counts as audio, so a kind this code does not know is reported as an
    // audio track.
    return kind == lk::KIND_VIDEO ? MediaRoom::TrackKind::video : MediaRoom::TrackKind::audio;
}

MediaRoom::TrackSource sourceOf(lk::TrackSource source)
{
    switch (source) {
    case lk::SOURCE_CAMERA:
        return MediaRoom::TrackSource::camera;
    case lk::SOURCE_MICROPHONE:
        return MediaRoom::TrackSource::microphone;
    case lk::SOURCE_SCREENSHARE:
        return MediaRoom::TrackSource::screenShare;
    case lk::SOURCE_SCREENSHARE_AUDIO:
        return MediaRoom::TrackSource::screenShareAudio;
    default:
        return MediaRoom::TrackSource::unknown;
    }
}

MediaRoom::DisconnectReason reasonOf(lk::DisconnectReason reason)
{
    using R = MediaRoom::DisconnectReason;
    // Reasons without a case here end up as unknown, so a value the protocol adds later still maps
    // to something.
    switch (reason) {
    case lk::CLIENT_INITIATED:
        return R::clientInitiated;
    case lk::DUPLICATE_IDENTITY:
        return R::duplicateIdentity;
    case lk::SERVER_SHUTDOWN:
        return R::serverShutdown;
    case lk::PARTICIPANT_REMOVED:
        return R::participantRemoved;
    case lk::ROOM_DELETED:
        return R::roomDeleted;
    case lk::STATE_MISMATCH:
        return R::stateMismatch;
    case lk::JOIN_FAILURE:
        return R::joinFailure;
    case lk::MIGRATION:
        return R::migration;
    case lk::SIGNAL_CLOSE:
        return R::signalClosed;
    case lk::ROOM_CLOSED:
        return R::roomClosed;
    case lk::USER_UNAVAILABLE:
        return R::userUnavailable;
    case lk::USER_REJECTED:
        return R::userRejected;
    case lk::CONNECTION_TIMEOUT:
        return R::connectionTimeout;
    case lk::MEDIA_FAILURE:
        return R::mediaFailure;
    default:
        return R::unknown;
    }
}

QString text(const std::string &value)
{
    return QString::fromStdString(value);
}

} // namespace ffi_media_room

using namespace ffi_media_room;

FfiMediaRoom::FfiMediaRoom(FfiClient *client, RoomOptions options, Devices devices)
    : m_client(client), m_options(std::move(options)), m_devices(std::move(devices))
{
    // A room without a client can be made, but it listens to nothing and connect() refuses with
    // kUnavailable.
    if (!m_client)
        return;
    m_listener = m_client->addListener([this](const lk::FfiEvent &event) { onEvent(event); });
    // Paired with the release() in the destructor, which tests m_client in the same way.
    m_client->retain();
    // The binary is gone for the run: the room ends as a media failure, its handles with the binary.
    QObject::connect(m_client, &FfiClient::panic, this, [this] {
        // A join under way has no room handle yet, so its part ends here: connect() resumes, sees
        // the panic, sets the state and throws. The steps after the handle test are for a room
        // that was already joined.
        if (m_connectAsyncId) {
            m_connectAsyncId = 0;
            answerConnect(QStringLiteral("the media client stopped"));
        }
        if (!m_roomHandle)
            return;
        release();
        setState(State::disconnected);
        post([this] { emit disconnected(DisconnectReason::mediaFailure); });
    });
    // The process is ending: the room leaves while the binary can still take it, and tells nobody.
    QObject::connect(m_client, &FfiClient::closing, this, [this] { leaveNow(); });
}

FfiMediaRoom::~FfiMediaRoom()
{
    // The client is still needed to send the leave, drop the handles and remove the listener, so
    // its release comes last.
    leaveNow();
    stopListening();
    if (m_client)
        m_client->release();
}

void FfiMediaRoom::leaveNow()
{
    // This leave carries no async id and nothing waits for its answer, unlike disconnect(),
    // because it runs from the destructor and while the process closes, where no coroutine can be
    // awaited.
    if (m_client && m_roomHandle) {
        lk::FfiRequest request;
        request.mutable_disconnect()->set_room_handle(m_roomHandle);
        lk::FfiResponse response;
        m_client->request(request, &response);
    }
    // Every wait still under way ends now, as a failure: its coroutine resumes later from the event loop,
    // sees that the room is gone and touches nothing of it (a wait left suspended would keep its coroutine
    // frame, and those of its callers, for ever).
    for (FfiAnswerWait *wait : {m_connectWait, m_disconnectWait})
        if (wait)
            wait->settle(QStringLiteral("left the room"));
    // The waits live in the frames of their coroutines and go when those finish, so the pointers
    // must not be kept.
    m_connectWait = nullptr;
    m_disconnectWait = nullptr;
    m_connectAsyncId = 0;
    release();
    // Written directly and not through setState(), which would post a stateChanged.
    m_state = State::disconnected;
}

QString FfiMediaRoom::errorTypeOf(const QString &message)
{
    // The tests are substring matches and the first that fits wins, so their order decides mixed
    // messages: "transport error: request timed out" is a timeout, as that is tested before the
    // transport words. A text that fits none of them is a signal error.
    if (message.contains(QLatin1String("401")) || message.contains(QLatin1String("403")) ||
        message.contains(QLatin1String("Unauthorized"), Qt::CaseInsensitive))
        return QString::fromLatin1(errors::kUnauthorized);
    if (message.contains(QLatin1String("timed out"), Qt::CaseInsensitive) ||
        message.contains(QLatin1String("timeout"), Qt::CaseInsensitive))
        return QString::fromLatin1(errors::kTimeout);
    if (message.contains(QLatin1String("transport"), Qt::CaseInsensitive) ||
        message.contains(QLatin1String("IO error"), Qt::CaseInsensitive) ||
        message.contains(QLatin1String("dns"), Qt::CaseInsensitive) ||
        message.contains(QLatin1String("tls"), Qt::CaseInsensitive))
        return QString::fromLatin1(errors::kTransport);
    return QString::fromLatin1(errors::kSignal);
}

QCoro::Task<void> FfiMediaRoom::connect(QString url, QString token)
{
    if (!m_client || m_client->panicked())
        throw error(errors::kUnavailable, QStringLiteral("桌面端暂不支持音视频通话"));
    // Refusing here keeps a single join at a time, which matters because m_connectWait and
    // m_connectAsyncId have room for one.
    if (m_state != State::disconnected || m_connectAsyncId)
        throw error(errors::kSignal, QStringLiteral("the room is already connecting or connected"));
    lk::FfiRequest request;
    auto *join = request.mutable_connect();
    join->set_url(url.toStdString());
    join->set_token(token.toStdString());
    auto *options = join->mutable_options();
    options->set_auto_subscribe(m_options.autoSubscribe);
    options->set_adaptive_stream(m_options.adaptiveStream);
    options->set_dynacast(m_options.dynacast);
    options->set_connect_timeout_ms(quint64(qMax(0, m_options.connectTimeoutMs)));
    // The classic two connections (publisher and subscriber): every server version speaks them, so no
    // join first tries the single-connection path and falls back.
    options->set_single_peer_connection(false);
    const quint64 asyncId = m_client->nextAsyncId();
    join->set_request_async_id(asyncId);
    // The request holds the token: it is cleared as soon as the binary has its copy.
    token.fill(QLatin1Char(' '));
    lk::FfiResponse response;
    const bool sent = m_client->request(request, &response);
    // Overwritten in place with as many spaces as the token had characters, on success and on
    // failure alike, which is why the result of the request is tested only afterwards.
    join->mutable_token()->assign(join->token().size(), ' ');
    if (!sent)
        throw error(errors::kSignal, QStringLiteral("the media client did not take the request"));
    // Set only after the client took the request, so a refused one leaves the room as it was and
    // connect() can be called again.
    m_connectAsyncId = asyncId;
    setState(State::connecting);

    // The room may be destroyed while this coroutine is suspended. The pointer lives in the
    // coroutine frame, so it can be tested after the wait; until that test has passed, no member
    // may be touched.
    const QPointer<FfiMediaRoom> alive(this);
    FfiAnswerWait answered;
    m_connectWait = &answered;
    const bool inTime = co_await answered.until(std::chrono::milliseconds(m_options.connectTimeoutMs));
    if (!alive)
        throw error(errors::kSignal, QStringLiteral("left the room while joining it"));
    // The pointer may already belong to someone else: disconnect() followed by a new connect() can
    // put another wait there before this coroutine resumes, and that one must stay.
    if (m_connectWait == &answered)
        m_connectWait = nullptr;
    // Three outcomes in one value: nullopt means no answer in time, an empty text means joined,
    // and any other text is the reason of the failure.
    const std::optional<QString> answer = inTime ? std::optional(answered.failure()) : std::nullopt;
    // Tested before the async id, because the panic handler also sets that to 0. The other way
    // round, a stopped client would be reported as having left the room.
    if (m_client->panicked()) {
        setState(State::disconnected);
        throw error(errors::kUnavailable, QStringLiteral("the media client stopped"));
    }
    // onEvent() leaves m_connectAsyncId set when the join succeeds, so a disconnect() that falls
    // between the answer and this resumption is still noticed here.
    if (m_connectAsyncId != asyncId) // disconnect() came first
        throw error(errors::kSignal, QStringLiteral("left the room while joining it"));
    m_connectAsyncId = 0;
    if (!answer) {
        // A join that answers after all is left at once (onEvent).
        m_abandonedConnects.insert(asyncId);
        setState(State::disconnected);
        throw error(
            errors::kTimeout,
            QStringLiteral("no answer from the media server within %1 ms").arg(m_options.connectTimeoutMs));
    }
    // The text comes from the client and ends up in an exception, so it passes through redacted()
    // first, and the error type is chosen from that redacted text.
    if (!answer->isEmpty()) {
        setState(State::disconnected);
        const QString message = FfiClient::redacted(*answer);
        throw MediaRoomError(errorTypeOf(message), message);
    }
    // By now onEvent() has stored the room handle and the participants who were already there. The
    // room events that follow are matched against that handle and change those lists.
    lk::FfiRequest ready;
    ready.mutable_ready_for_room_event()->set_room_handle(m_roomHandle);
    lk::FfiResponse readyResponse;
    m_client->request(ready, &readyResponse);
    setState(State::connected);
}

QCoro::Task<void> FfiMediaRoom::disconnect()
{
    // A join under way is abandoned: its answer, when it comes, is left at once.
    if (m_connectAsyncId) {
        // The id is remembered so that onEvent() recognises a late success and leaves that room.
        // Setting m_connectAsyncId to 0 is what tells the suspended connect() that it was
        // overtaken.
        m_abandonedConnects.insert(m_connectAsyncId);
        m_connectAsyncId = 0;
        answerConnect(QStringLiteral("left the room while joining it"));
    }
    if (m_client && m_roomHandle && !m_client->panicked()) {
        lk::FfiRequest request;
        auto *leave = request.mutable_disconnect();
        leave->set_room_handle(m_roomHandle);
        const quint64 asyncId = m_client->nextAsyncId();
        leave->set_request_async_id(asyncId);
        leave->set_reason(lk::CLIENT_INITIATED);
        lk::FfiResponse response;
        // If the request is refused there is nothing to wait for, and the handles are released
        // straight away.
        if (m_client->request(request, &response)) {
            m_disconnectAsyncId = asyncId;
            const QPointer<FfiMediaRoom> alive(this);
            FfiAnswerWait answered;
            m_disconnectWait = &answered;
            // The result of the wait is not looked at: answered or timed out, the room is released
            // below. The limit keeps a silent server from holding up the leave.
            co_await answered.until(std::chrono::milliseconds(disconnectWaitMs()));
            if (!alive)
                co_return; // the room went meanwhile, and released everything as it went
            m_disconnectWait = nullptr;
            m_disconnectAsyncId = 0;
        }
    }
    release();
    // The caller asked for this leave, so the state is written without setState() and no
    // stateChanged is posted for it.
    m_state = State::disconnected;
    dropPostedEvents();
}

QCoro::Task<void> FfiMediaRoom::setMicrophoneEnabled(bool enabled)
{
    requireJoined();
    // A publication handle marks a published microphone, which is then muted or unmuted and not
    // published again. Disabling one that was never published does nothing.
    if (m_microphone.publicationHandle)
        muteLocal(m_microphone, enabled,
                  {m_microphone.sid, TrackKind::audio, TrackSource::microphone, true, !enabled});
    else if (enabled)
        co_await publishMicrophone();
}

QCoro::Task<void> FfiMediaRoom::publishMicrophone()
{
    // The factory may be unset or may return null; both mean that there is no microphone, and
    // nothing has been made yet that would need undoing.
    std::unique_ptr<AudioInput> input = m_devices.microphone ? m_devices.microphone() : nullptr;
    if (!input)
        throw error(errors::kDevice, QStringLiteral("no microphone"));
    // 48 kHz mono, so a 10 ms frame holds 480 samples. The loudspeaker and the remote voices use
    // the same format.
    const MediaAudioFormat format{48000, 1};
    LocalAudio audio;
    const AudioCaptureOptions &capture = m_options.audioCapture;
    if (capture.echoCancellation || capture.autoGainControl || capture.highPassFilter ||
        capture.noiseSuppression)
        audio.processing =
            FfiAudioProcessing::make(m_client, {capture.echoCancellation, capture.autoGainControl,
                                                capture.highPassFilter, capture.noiseSuppression});
    // The frames reach the source processed already; without the processing the source's own is asked for.
    const bool sourceProcesses = !audio.processing;
    lk::FfiRequest sourceRequest;
    auto *source = sourceRequest.mutable_new_audio_source();
    source->set_type(lk::AUDIO_SOURCE_NATIVE);
    // All three are off when `processing` exists, as the sound would otherwise be processed twice.
    // When it is null because nothing was asked for, the options themselves are false. The source
    // has no counterpart here for the high-pass filter.
    source->mutable_options()->set_echo_cancellation(sourceProcesses && capture.echoCancellation);
    source->mutable_options()->set_noise_suppression(sourceProcesses && capture.noiseSuppression);
    source->mutable_options()->set_auto_gain_control(sourceProcesses && capture.autoGainControl);
    source->set_sample_rate(quint32(format.sampleRate));
    source->set_num_channels(quint32(format.channels));
    // No queue in the client: each 10 ms frame goes to the track as it is handed over. A queued source runs a
    // thread of its own that keeps reading the queue while the source is dropped, which freed the queue under
    // it at the end of a call (heap corruption, seen with AddressSanitizer); the frames come 10 ms at a time
    // anyway.
    source->set_queue_size_ms(0);
    lk::FfiRequest trackRequest;
    trackRequest.mutable_create_audio_track()->set_name("microphone");
    // On failure this drops what it made and throws, so no clean-up is needed around it.
    makeSourceAndTrack(
        audio, sourceRequest,
        [](const lk::FfiResponse &r) -> quint64 {
            return r.has_new_audio_source() ? r.new_audio_source().source().handle().id() : 0;
        },
        trackRequest,
        [](lk::FfiRequest &r, quint64 source) { r.mutable_create_audio_track()->set_source_handle(source); },
        [](const lk::FfiResponse &r) -> quint64 {
            return r.has_create_audio_track() ? r.create_audio_track().track().handle().id() : 0;
        });
    // The capture stops before the handles go, so that no frame is sent to a source that was just
    // dropped. It refers to `audio` in this frame, which is moved away only after publishing has
    // succeeded.
    const auto giveUp = [this, &audio] {
        stopCapture();
        dropLocal(audio);
    };
    const quint64 sourceHandle = audio.sourceHandle;
    // The source starts empty: what it holds is sent 10 ms at a time, so anything it held at the start would
    // be a delay for the whole call.
    lk::FfiRequest clear;
    clear.mutable_clear_audio_buffer()->set_source_handle(sourceHandle);
    lk::FfiResponse cleared;
    m_client->request(clear, &cleared);
    // Clears what an earlier capture left waiting. The new source has to be in place before the
    // input starts, since captureAudio() discards frames whose source is not m_captureSource.
    stopCapture();
    m_captureSource = sourceHandle;
    m_captureFormat = format;
    // The callback holds its own copy of the processing pointer and of the format, because `audio`
    // is moved into m_microphone further down while the input goes on calling.
    if (!input->start(format, [this, sourceHandle, processing = audio.processing,
                               format](std::span<const qint16> frame) {
            captureAudio(sourceHandle, processing.get(), format, frame);
        })) {
        giveUp();
        throw error(errors::kDevice, QStringLiteral("the microphone could not be opened"));
    }
    const PublishedTrack published = co_await publishTrack(
        audio.trackHandle,
        [this](lk::TrackPublishOptions &options) {
            options.set_source(lk::SOURCE_MICROPHONE);
            options.set_dtx(m_options.audioPublish.dtx);
            options.set_red(m_options.audioPublish.red);
            if (m_options.audioPublish.maxBitrate > 0)
                options.mutable_audio_encoding()->set_max_bitrate(quint64(m_options.audioPublish.maxBitrate));
        },
        [&] {
            // The device stops first, so that it delivers nothing more while the capture and the
            // handles are taken down.
            input->stop();
            giveUp();
        });
    // m_microphone is filled in only now, so a publication handle in it always stands for a
    // finished publish. setMicrophoneEnabled() and localTrack() rely on that.
    audio.publicationHandle = published.handle;
    audio.sid = published.sid;
    audio.input = std::move(input);
    m_microphone = std::move(audio);
    const Publication added{m_microphone.sid, TrackKind::audio, TrackSource::microphone, true, false};
    // m_local is set at this point: publishTrack() throws when m_localHandle is 0, and release()
    // clears the two together. The identity is copied because the posted call must not depend on
    // m_local still being there.
    const QString identity = m_local->identity;
    post([this, identity, added] { emit trackPublished(identity, added); });
}

// The shared part of publishing a microphone or a camera. `giveUp` undoes the caller's local
// objects and runs once on a failure, before the throw; it does not run when the room itself was
// destroyed, as it uses the room.
QCoro::Task<FfiMediaRoom::PublishedTrack>
FfiMediaRoom::publishTrack(quint64 trackHandle, std::function<void(lk::TrackPublishOptions &)> fillOptions,
                           std::function<void()> giveUp)
{
    lk::FfiRequest request;
    auto *publish = request.mutable_publish_track();
    publish->set_local_participant_handle(m_localHandle);
    publish->set_track_handle(trackHandle);
    fillOptions(*publish->mutable_options());
    const quint64 asyncId = m_client->nextAsyncId();
    publish->set_request_async_id(asyncId);
    lk::FfiResponse response;
    if (!m_client->request(request, &response) || !response.has_publish_track()) {
        giveUp();
        throw error(errors::kPublish, QStringLiteral("the media client refused the track"));
    }
    const QPointer<FfiMediaRoom> alive(this);
    const QString failure = co_await awaitPublish(asyncId);
    if (!alive)
        throw error(errors::kPublish, QStringLiteral("left the room"));
    // onEvent() stores the handle and the sid before it settles the wait, so they are here when
    // the coroutine resumes. Without a publication in the answer, take() gives an empty entry.
    const PublishedTrack published = m_publishedTracks.take(asyncId);
    // Besides a reported failure, this catches a room that was left after the answer came but
    // before this coroutine resumed: release() has then set m_localHandle to 0, and the failure
    // text is still empty.
    if (!failure.isEmpty() || !published.handle || !m_localHandle) {
        giveUp();
        // Nothing else refers to a publication that arrived for a room already left, so its handle
        // goes back here.
        m_client->drop(published.handle);
        throw error(errors::kPublish, failure.isEmpty() ? QStringLiteral("left the room") : failure);
    }
    co_return published;
}

QList<MediaRoom::VideoInput> FfiMediaRoom::listedCameras() const
{
    return m_devices.cameras ? m_devices.cameras() : QList<VideoInput>();
}

QCoro::Task<void> FfiMediaRoom::publishCamera()
{
    const QList<VideoInput> listed = listedCameras();
    // The first listed camera is taken. With an empty list the factory is still asked, with an
    // empty id.
    const QString deviceId = listed.isEmpty() ? QString() : listed.first().deviceId;
    std::unique_ptr<CameraInput> camera = m_devices.camera ? m_devices.camera(deviceId) : nullptr;
    if (!camera)
        throw error(errors::kDevice, QStringLiteral("no camera"));
    LocalVideo video;
    lk::FfiRequest sourceRequest;
    auto *source = sourceRequest.mutable_new_video_source();
    source->set_type(lk::VIDEO_SOURCE_NATIVE);
    source->mutable_resolution()->set_width(quint32(m_options.cameraCapture.width));
    source->mutable_resolution()->set_height(quint32(m_options.cameraCapture.height));
    lk::FfiRequest trackRequest;
    trackRequest.mutable_create_video_track()->set_name("camera");
    // The camera object exists but has not started, so if this throws there is no running device
    // to stop.
    makeSourceAndTrack(
        video, sourceRequest,
        [](const lk::FfiResponse &r) -> quint64 {
            return r.has_new_video_source() ? r.new_video_source().source().handle().id() : 0;
        },
        trackRequest,
        [](lk::FfiRequest &r, quint64 source) { r.mutable_create_video_track()->set_source_handle(source); },
        [](const lk::FfiResponse &r) -> quint64 {
            return r.has_create_video_track() ? r.create_video_track().track().handle().id() : 0;
        });
    // Shared by the camera, which puts pictures in, and the room, which sends each on.
    // switchCamera() hands the same object to the next device, so the connection below outlasts a
    // change of camera.
    video.frames = std::make_shared<MediaVideoFrames>(m_options.cameraCapture.frontCamera);
    const quint64 sourceHandle = video.sourceHandle;
    // The lambda holds a plain pointer on purpose: a shared one would make the frames object keep
    // itself alive through its own connection. The connection ends with its sender, so the pointer
    // is valid whenever the lambda runs.
    video.connection = QObject::connect(
        video.frames.get(), &MediaVideoFrames::frameChanged, this,
        [this, sourceHandle, frames = video.frames.get()] { captureVideo(sourceHandle, frames->frame()); });
    // The camera stops and the connection is cut before the handles are dropped, so no picture is
    // sent to a source that is gone.
    const auto giveUp = [this, &video, &camera] {
        camera->stop();
        QObject::disconnect(video.connection);
        dropLocal(video);
    };
    if (!camera->start(video.frames)) {
        giveUp();
        throw error(errors::kDevice, QStringLiteral("the camera could not be opened"));
    }
    const PublishedTrack published = co_await publishTrack(
        video.trackHandle,
        [this](lk::TrackPublishOptions &options) {
            options.set_source(lk::SOURCE_CAMERA);
            options.set_video_codec(lk::VP8);
            options.set_simulcast(m_options.videoPublish.simulcast);
            // Without a bit rate no encoding is set at all, and the frame rate is then not sent
            // either. With one, a publish rate of 0 falls back to the capture rate: 0 with a
            // capture rate of 30 sends 30.
            if (m_options.videoPublish.maxBitrate > 0) {
                options.mutable_video_encoding()->set_max_bitrate(quint64(m_options.videoPublish.maxBitrate));
                options.mutable_video_encoding()->set_max_framerate(
                    m_options.videoPublish.maxFrameRate > 0 ? m_options.videoPublish.maxFrameRate
                                                            : m_options.cameraCapture.maxFrameRate);
            }
        },
        giveUp);
    video.publicationHandle = published.handle;
    video.sid = published.sid;
    video.input = std::move(camera);
    m_camera = std::move(video);
    // switchCamera() compares against this to see whether the asked device is already in use.
    m_cameraDeviceId = deviceId;
    const Publication added{m_camera.sid, TrackKind::video, TrackSource::camera, true, false};
    const QString identity = m_local->identity;
    post([this, identity, added] { emit trackPublished(identity, added); });
}

void FfiMediaRoom::captureVideo(quint64 sourceHandle, const QImage &picture)
{
    if (!m_client || m_client->panicked() || picture.isNull())
        return;
    // The request carries only the address of the pixels, so this picture must live until
    // request() returns. Its real row length goes along as the stride.
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    lk::FfiRequest request;
    auto *capture = request.mutable_capture_video_frame();
    capture->set_source_handle(sourceHandle);
    capture->set_timestamp_us(m_videoClock.isValid() ? m_videoClock.nsecsElapsed() / 1000 : 0);
    capture->set_rotation(lk::VIDEO_ROTATION_0);
    auto *buffer = capture->mutable_buffer();
    buffer->set_type(lk::RGBA);
    buffer->set_width(quint32(rgba.width()));
    buffer->set_height(quint32(rgba.height()));
    buffer->set_data_ptr(quintptr(rgba.constBits()));
    buffer->set_stride(quint32(rgba.bytesPerLine()));
    // The client converts the picture while it takes the request.
    lk::FfiResponse response;
    m_client->request(request, &response);
}

void FfiMediaRoom::captureAudio(quint64 sourceHandle, FfiAudioProcessing *processing,
                                const MediaAudioFormat &format, std::span<const qint16> frame)
{
    // After stopCapture() the current source is 0, so frames that the old input still delivers end
    // here.
    if (!m_client || m_client->panicked() || frame.empty() || sourceHandle != m_captureSource)
        return;
    // A muted microphone still sends its time (as silence), so that the stream's clock runs on and the
    // sound after the unmute is not taken for late; nothing of what the device heard leaves. The processing
    // still hears it, so that it has not to learn the room again after the unmute.
    const bool silence = m_microphone.muted && m_microphone.sourceHandle == sourceHandle;
    // This shortcut is open only when no earlier frame is waiting or in flight, since a frame sent
    // this way would overtake those. It also needs exactly one 10 ms frame, which is 480 samples
    // at 48 kHz mono. Otherwise the frame takes the longer way through m_capturePending.
    if (processing && m_client->processesInHost() && m_capturePending.empty() && !m_captureInFlight &&
        frame.size() == std::size_t(std::max(1, format.samplesPer10Ms()))) {
        // The media client runs in a host: the frame goes there with its processing in one message, which
        // the host keeps in order, so it is taken at once.
        const lk::FfiRequest request = captureRequest(sourceHandle, m_client->nextAsyncId(), format, frame.size());
        // The increment applies to whichever counter the result selects, sent or dropped.
        ++(m_client->captureProcessed(request, processing->handle(), silence, frame) ? m_captureSent
                                                                                     : m_captureDropped);
        return;
    }
    // A copy, because the processing and the muting change the samples in place and `frame` is
    // read-only.
    std::vector<qint16> samples(frame.begin(), frame.end());
    if (processing)
        processing->processCaptured(samples, format);
    if (silence)
        std::fill(samples.begin(), samples.end(), qint16(0));
    m_capturePending.insert(m_capturePending.end(), samples.begin(), samples.end());
    // The backlog limit in samples over all channels: a limit of 200 ms at 48 kHz mono gives 48000
    // * 1 * 200 / 1000 = 9600.
    const std::size_t most = std::size_t(format.sampleRate) * std::size_t(format.channels) *
                             std::size_t(m_captureBacklogMs) / 1000;
    if (m_capturePending.size() > most) {
        // Whole frames go, the oldest first.
        const std::size_t perFrame = std::size_t(std::max(1, format.samplesPer10Ms()));
        // The surplus is rounded up to whole 10 ms frames. With a limit of 9600 and 10000 samples
        // waiting, (400 + 479) / 480 * 480 = 480 go and 9520 stay. Cutting inside a frame would
        // make the dropped count wrong.
        const std::size_t excess = (m_capturePending.size() - most + perFrame - 1) / perFrame * perFrame;
        m_captureDropped += qint64(excess / perFrame);
        // Rounding up can ask for more than is there when the backlog is shorter than a frame,
        // hence the smaller of the two.
        m_capturePending.erase(m_capturePending.begin(),
                               m_capturePending.begin() +
                                   std::ptrdiff_t(std::min(excess, m_capturePending.size())));
    }
    sendCaptured();
}

// Ends the life of a sent frame, whether its answer was picked up quietly or came as an event. The
// samples are looked up first, so an answer seen twice is counted once.
void FfiMediaRoom::settleCapture(quint64 asyncId, bool failed)
{
    const auto kept = m_capturedFrames.find(asyncId);
    if (kept != m_capturedFrames.end()) {
        ++(failed ? m_captureDropped : m_captureSent);
        m_capturedFrames.erase(kept);
    }
    // Answers for frames of a stopped capture also arrive here. They free their samples but do not
    // touch the frame now in flight.
    if (asyncId == m_captureInFlight)
        m_captureInFlight = 0;
}

// Sends at most one frame at a time: nothing goes out while m_captureInFlight is set. It runs
// after each frame added to the backlog and again when the answer of the frame in flight comes as
// an event.
void FfiMediaRoom::sendCaptured()
{
    // The answer of the frame in flight may have come without waking this thread.
    if (m_captureInFlight && m_client) {
        if (const std::optional<bool> failed = m_client->takeQuietAnswer(m_captureInFlight))
            settleCapture(m_captureInFlight, *failed);
    }
    if (m_captureInFlight || m_capturePending.empty() || !m_captureSource || !m_client ||
        m_client->panicked())
        return;
    const MediaAudioFormat &format = m_captureFormat;
    const std::size_t perFrame = std::size_t(std::max(1, format.samplesPer10Ms()));
    // Less than 10 ms stays in the backlog until the device has brought the rest of the frame.
    if (m_capturePending.size() < perFrame)
        return;
    // The binary may read the samples after this call returns; they are kept until it says it has them.
    const quint64 asyncId = m_client->nextAsyncId();
    // Filed under the async id before the request is sent, as the request points into this buffer
    // and the answer finds it again by that id.
    auto &kept = m_capturedFrames[asyncId];
    kept.assign(m_capturePending.begin(), m_capturePending.begin() + std::ptrdiff_t(perFrame));
    m_capturePending.erase(m_capturePending.begin(), m_capturePending.begin() + std::ptrdiff_t(perFrame));
    lk::FfiRequest request = captureRequest(m_captureSource, asyncId, format, kept.size());
    request.mutable_capture_audio_frame()->mutable_buffer()->set_data_ptr(quintptr(kept.data()));
    // The next frame usually comes before the answer does and takes it then; with frames already waiting,
    // the answer itself sends the next one.
    m_client->expectQuietly(asyncId, m_capturePending.size() >= perFrame);
    lk::FfiResponse response;
    // A refused request gets no answer that would free the buffer, so it is undone here.
    // m_captureInFlight stays 0, and the next frame from the microphone tries again.
    if (!m_client->request(request, &response) || !response.has_capture_audio_frame()) {
        m_client->forgetQuietly(asyncId);
        ++m_captureDropped;
        m_capturedFrames.erase(asyncId);
        return;
    }
    m_captureInFlight = asyncId;
}

void FfiMediaRoom::stopCapture()
{
    // The quiet answer is no longer waited for, but m_capturedFrames is left alone: the binary may
    // still be reading those samples, and they go when the answer arrives in onEvent().
    if (m_captureInFlight && m_client)
        m_client->forgetQuietly(m_captureInFlight);
    m_captureSource = 0;
    m_captureInFlight = 0;
    m_capturePending.clear();
}

// Sends a request that makes one native object and takes ownership of the handle that `handleOf`
// finds in the response. 0 stands for failure, so callers test the result before using it.
quint64 FfiMediaRoom::ownedHandle(const lk::FfiRequest &request, HandleReader handleOf)
{
    lk::FfiResponse response;
    if (!m_client->request(request, &response))
        return 0;
    const quint64 handle = handleOf(response);
    m_client->own(handle);
    return handle;
}

void FfiMediaRoom::makeSourceAndTrack(LocalHandles &local, const lk::FfiRequest &sourceRequest,
                                      HandleReader sourceOf, lk::FfiRequest trackRequest,
                                      void (*setSource)(lk::FfiRequest &, quint64), HandleReader trackOf)
{
    // The track is made from the source, so the source comes first. If it fails, the track handle
    // stays 0, and the one test below covers both failures; dropLocal() then also returns a source
    // whose track could not be made.
    local.sourceHandle = ownedHandle(sourceRequest, sourceOf);
    if (local.sourceHandle) {
        setSource(trackRequest, local.sourceHandle);
        local.trackHandle = ownedHandle(trackRequest, trackOf);
    }
    if (!local.trackHandle) {
        dropLocal(local);
        throw error(errors::kDevice, QStringLiteral("the media client made no source or track"));
    }
}

// Each subscribed remote audio track is read as a 48 kHz mono stream into the mixer.
void FfiMediaRoom::readRemoteAudio(const QString &identity, quint64 trackHandle, const QString &trackSid)
{
    lk::FfiRequest request;
    auto *stream = request.mutable_new_audio_stream();
    stream->set_track_handle(trackHandle);
    stream->set_type(lk::AUDIO_STREAM_NATIVE);
    stream->set_sample_rate(48000);
    stream->set_num_channels(1);
    stream->set_frame_size_ms(kRemoteAudioFrameMs);
    const quint64 streamHandle = ownedHandle(request, [](const lk::FfiResponse &r) -> quint64 {
        return r.has_new_audio_stream() ? r.new_audio_stream().stream().handle().id() : 0;
    });
    if (!streamHandle) {
        // The handler of the subscription has already taken ownership of the track. On success
        // m_streams carries it from here on; without a stream nobody would, so it is dropped now.
        m_client->drop(trackHandle);
        return;
    }
    // The null in the last place marks a sound stream. dropStream(), remoteVideo() and the speaker
    // levels tell sound from video by it.
    m_streams.append({streamHandle, trackHandle, identity, trackSid, nullptr});
    // The loudspeaker is opened for the first remote voice and shared by the later ones. After a
    // failed start m_speaker is empty again, so the next subscribed voice makes another attempt.
    if (!m_speaker && m_devices.speaker) {
        m_speaker = m_devices.speaker();
        // Without a loudspeaker the streams are still read (the levels need them); the jitter buffers keep
        // only their most then.
        if (m_speaker && !m_speaker->start(MediaAudioFormat{48000, 1},
                                           [this](std::span<qint16> frame) { playInto(frame); }))
            m_speaker.reset();
    }
}

// Each subscribed remote video track is read as RGBA pictures into the participant's frame handle.
void FfiMediaRoom::readRemoteVideo(const QString &identity, quint64 trackHandle, const QString &trackSid)
{
    lk::FfiRequest request;
    auto *stream = request.mutable_new_video_stream();
    stream->set_track_handle(trackHandle);
    stream->set_type(lk::VIDEO_STREAM_NATIVE);
    stream->set_format(lk::RGBA);
    stream->set_normalize_stride(true);
    const quint64 streamHandle = ownedHandle(request, [](const lk::FfiResponse &r) -> quint64 {
        return r.has_new_video_stream() ? r.new_video_stream().stream().handle().id() : 0;
    });
    if (!streamHandle) {
        // As with sound, the track handle is already owned and has no other holder when the stream
        // could not be made.
        m_client->drop(trackHandle);
        return;
    }
    // The frames object marks this as a video stream and is what remoteVideo() hands out, before
    // the first picture has come.
    m_streams.append({streamHandle, trackHandle, identity, trackSid, std::make_shared<MediaVideoFrames>()});
}

qsizetype FfiMediaRoom::streamIndex(quint64 streamHandle) const
{
    for (qsizetype i = 0; i < m_streams.size(); ++i) {
        if (m_streams[i].streamHandle == streamHandle)
            return i;
    }
    // Frame events can still arrive for a stream that was just dropped, so callers must expect -1.
    return -1;
}

std::shared_ptr<MediaVideoFrames> FfiMediaRoom::remoteVideo(const QString &identity) const
{
    // With several video streams for one participant, the one subscribed first wins, as streams
    // are appended in that order.
    for (const RemoteStream &stream : m_streams) {
        if (stream.identity == identity && stream.frames)
            return stream.frames;
    }
    return nullptr;
}

// The caller must have taken the stream out of m_streams beforehand. Otherwise the search for
// further sound would find the stream itself, and the participant would stay in the mixer.
void FfiMediaRoom::dropStream(const RemoteStream &stream)
{
    m_client->drop(stream.streamHandle);
    m_client->drop(stream.trackHandle);
    if (stream.frames)
        return;
    const bool moreSound = std::any_of(m_streams.cbegin(), m_streams.cend(), [&](const RemoteStream &other) {
        return other.identity == stream.identity && !other.frames;
    });
    if (!moreSound)
        m_mixer.remove(stream.identity);
}

void FfiMediaRoom::playInto(std::span<qint16> frame)
{
    // Fills the loudspeaker's buffer in place. The processing is given the same buffer next, so it
    // must come after the mixing to hear what is really played.
    m_mixer.pullInto(frame);
    // The echo canceller learns what is played before the microphone can hear it.
    if (m_microphone.processing)
        m_microphone.processing->processPlayed(frame, MediaAudioFormat{48000, 1});
}

void FfiMediaRoom::requireJoined() const
{
    if (!m_client || m_client->panicked())
        throw error(errors::kUnavailable, QStringLiteral("the media client stopped"));
    // A room that is reconnecting passes, as it keeps its local handle.
    if (!m_localHandle || m_state == State::disconnected)
        throw error(errors::kNotConnected, QStringLiteral("not connected"));
}

void FfiMediaRoom::dropLocal(const LocalHandles &local)
{
    if (!m_client)
        return;
    // The publication goes before its track and the track before its source, the reverse of how
    // they were made. The fields are not reset here, so callers replace the whole object or let it
    // go out of scope.
    m_client->drop(local.publicationHandle);
    m_client->drop(local.trackHandle);
    m_client->drop(local.sourceHandle);
}

void FfiMediaRoom::muteLocal(LocalHandles &local, bool enabled, const Publication &changed)
{
    lk::FfiRequest request;
    request.mutable_local_track_mute()->set_track_handle(local.trackHandle);
    request.mutable_local_track_mute()->set_mute(!enabled);
    lk::FfiResponse response;
    if (!m_client->request(request, &response) || !response.has_local_track_mute())
        throw error(errors::kPublish, QStringLiteral("the media client refused to mute the track"));
    // The request is sent even when nothing changes, but a signal is posted only for a real
    // change: enabling a microphone that is not muted posts nothing.
    if (local.muted == !enabled)
        return;
    local.muted = !enabled;
    postMuteChange(m_local->identity, changed);
}

MediaRoom::LocalTrack FfiMediaRoom::localTrack(TrackSource source) const
{
    // A track counts as present only once it is published; while a publish is under way the
    // default value is returned.
    if (source == TrackSource::microphone && m_microphone.publicationHandle)
        return {true, m_microphone.muted, false};
    if (source == TrackSource::camera && m_camera.publicationHandle)
        return {true, m_camera.muted, true};
    return {};
}

QCoro::Task<void> FfiMediaRoom::releaseLocalTrack(TrackSource source)
{
    const bool camera = source == TrackSource::camera;
    // Both kinds share the handle fields in their base, so the common steps go through one
    // pointer. Other sources have no local track and end at the test below.
    LocalHandles *local = camera                              ? static_cast<LocalHandles *>(&m_camera)
                          : source == TrackSource::microphone ? static_cast<LocalHandles *>(&m_microphone)
                                                              : nullptr;
    if (!local || !local->publicationHandle)
        co_return;
    // Copied now, because `local` points at a member that is replaced with an empty one before the
    // signal is posted.
    const Publication gone{local->sid, camera ? TrackKind::video : TrackKind::audio, source, true,
                           local->muted};
    if (m_client && m_localHandle && !m_client->panicked()) {
        // Its answer is not waited for: the handles go now either way, and the server drops a track whose
        // sender stopped.
        lk::FfiRequest request;
        auto *unpublish = request.mutable_unpublish_track();
        unpublish->set_local_participant_handle(m_localHandle);
        unpublish->set_track_sid(local->sid.toStdString());
        unpublish->set_stop_on_unpublish(true);
        unpublish->set_request_async_id(m_client->nextAsyncId());
        lk::FfiResponse response;
        m_client->request(request, &response);
    }
    // In both branches the device stops first, then the path that carries its frames is cut, and
    // then the handles go. Replacing the member clears the publication handle, so enabling the
    // source again publishes a new track.
    if (camera) {
        if (m_camera.input)
            m_camera.input->stop();
        QObject::disconnect(m_camera.connection);
        dropLocal(m_camera);
        m_camera = LocalVideo{};
        m_cameraDeviceId.clear();
    } else {
        if (m_microphone.input)
            m_microphone.input->stop();
        stopCapture();
        dropLocal(m_microphone);
        m_microphone = LocalAudio{};
    }
    // There is no identity to report under once the room has been released.
    if (m_local) {
        const QString identity = m_local->identity;
        post([this, identity, gone] { emit trackUnpublished(identity, gone); });
    }
}

QCoro::Task<void> FfiMediaRoom::setCameraEnabled(bool enabled)
{
    requireJoined();
    if (m_camera.publicationHandle) {
        muteLocal(m_camera, enabled, {m_camera.sid, TrackKind::video, TrackSource::camera, true, !enabled});
    } else if (enabled) {
        // Started with the first camera and left running, so the timestamps of a camera published
        // again later go on from the earlier ones and do not start over at 0.
        if (!m_videoClock.isValid())
            m_videoClock.start();
        co_await publishCamera();
    }
}

QCoro::Task<QList<MediaRoom::VideoInput>> FfiMediaRoom::videoInputs()
{
    co_return listedCameras();
}

QCoro::Task<void> FfiMediaRoom::switchCamera(QString deviceId)
{
    requireJoined();
    if (!m_camera.publicationHandle)
        throw error(errors::kPublish, QStringLiteral("no published camera"));
    const QList<VideoInput> listed = listedCameras();
    // The list is checked before the comparison with the current device, so asking for the current
    // camera after it was unplugged is an error too.
    if (std::none_of(listed.cbegin(), listed.cend(),
                     [&](const VideoInput &input) { return input.deviceId == deviceId; }))
        throw error(errors::kDevice, QStringLiteral("no camera %1").arg(deviceId));
    if (deviceId == m_cameraDeviceId)
        co_return;
    // The new device feeds the same pictures, and so the same source and published track; the old one stops
    // only once the new one runs, so a camera that cannot be opened changes nothing.
    std::unique_ptr<CameraInput> camera = m_devices.camera ? m_devices.camera(deviceId) : nullptr;
    // For a moment both devices write into the same frames object, until the old one is stopped
    // below.
    if (!camera || !camera->start(m_camera.frames))
        throw error(errors::kDevice, QStringLiteral("the camera %1 could not be opened").arg(deviceId));
    if (m_camera.input)
        m_camera.input->stop();
    m_camera.input = std::move(camera);
    m_cameraDeviceId = deviceId;
}

QCoro::Task<void> FfiMediaRoom::publishData(QByteArray payload, DataOptions options)
{
    requireJoined();
    lk::FfiRequest request;
    auto *data = request.mutable_publish_data();
    data->set_local_participant_handle(m_localHandle);
    // The binary reads the bytes while it takes the request; `payload` lives in this frame until the answer.
    data->set_data_ptr(quintptr(payload.constData()));
    data->set_data_len(quint64(payload.size()));
    data->set_reliable(options.reliable);
    if (!options.topic.isEmpty())
        data->set_topic(options.topic.toStdString());
    for (const QString &identity : std::as_const(options.destinationIdentities))
        data->add_destination_identities(identity.toStdString());
    const quint64 asyncId = m_client->nextAsyncId();
    data->set_request_async_id(asyncId);
    lk::FfiResponse response;
    // A refusal is known at once and throws before the wait; the outcome of the sending itself
    // comes later as an event.
    if (!m_client->request(request, &response) || !response.has_publish_data())
        throw error(errors::kPublish, QStringLiteral("the media client refused the data"));
    // After this wait only local values are used, so no test is needed for whether the room still
    // exists.
    const QString failure = co_await awaitPublish(asyncId);
    if (!failure.isEmpty())
        throw error(errors::kPublish, failure);
}

// Waits for the answer to a published track or data packet; an empty result means success. The map
// points at a wait in this frame, so its entry must be gone before the frame is: onEvent() and
// release() take it out when they settle it, and the time-out path below removes it.
QCoro::Task<QString> FfiMediaRoom::awaitPublish(quint64 asyncId)
{
    const QPointer<FfiMediaRoom> alive(this);
    FfiAnswerWait answered;
    m_pendingPublishes.insert(asyncId, &answered);
    if (!co_await answered.until(std::chrono::milliseconds(qMax(1, m_options.connectTimeoutMs)))) {
        // The wait can also run out after the room was destroyed, and then the map no longer
        // exists.
        if (alive)
            m_pendingPublishes.remove(asyncId);
        co_return QStringLiteral("no answer from the media client");
    }
    co_return FfiClient::redacted(answered.failure());
}

QList<MediaRoom::Participant> FfiMediaRoom::remoteParticipants() const
{
    QList<Participant> result;
    for (const Remote &remote : m_remotes)
        result.append(remote.participant);
    return result;
}

QList<MediaRoom::Publication> FfiMediaRoom::publications(const QString &identity) const
{
    QList<Publication> result;
    // An unknown identity gives an empty list. The values are copies without the native handles,
    // which stay inside this class.
    for (const Remote &remote : m_remotes) {
        if (remote.participant.identity != identity)
            continue;
        for (const RemotePublication &publication : remote.publications)
            result.append(publication.publication);
    }
    return result;
}

void FfiMediaRoom::setSubscribed(const QString &identity, const QString &trackSid, bool subscribed)
{
    // The `subscribed` flag is not changed here: it follows the subscribed and unsubscribed
    // events, so a request the server does not carry out leaves it as it was.
    const RemotePublication *found = publication(identity, trackSid);
    if (!found || !m_client)
        return;
    lk::FfiRequest request;
    request.mutable_set_subscribed()->set_subscribe(subscribed);
    request.mutable_set_subscribed()->set_publication_handle(found->handle);
    lk::FfiResponse response;
    m_client->request(request, &response);
}

// Answers are matched to their request by async id, frames to a stream by its handle, and room
// events by the room handle. The abandoned joins come first, as their ids no longer equal
// m_connectAsyncId and their rooms still have to be left.
void FfiMediaRoom::onEvent(const lk::FfiEvent &event)
{
    if (event.has_connect()) {
        const auto &answer = event.connect();
        if (m_abandonedConnects.remove(answer.async_id())) {
            if (answer.has_result()) {
                lk::FfiRequest request;
                // The request names the room by its handle, so it must go out before that handle
                // is dropped. Without it the user would stay in a room that nobody holds.
                request.mutable_disconnect()->set_room_handle(answer.result().room().handle().id());
                lk::FfiResponse response;
                m_client->request(request, &response);
                // Owned for a moment only, so that they are dropped like every other handle.
                m_client->own(answer.result().room().handle().id());
                m_client->drop(answer.result().room().handle().id());
                m_client->own(answer.result().local_participant().handle().id());
                m_client->drop(answer.result().local_participant().handle().id());
                for (const auto &other : answer.result().participants()) {
                    m_client->own(other.participant().handle().id());
                    m_client->drop(other.participant().handle().id());
                    for (const auto &owned : other.publications()) {
                        m_client->own(owned.handle().id());
                        m_client->drop(owned.handle().id());
                    }
                }
            }
            return;
        }
        if (answer.async_id() != m_connectAsyncId)
            return;
        if (!answer.has_result()) {
            answerConnect(answer.has_error() ? text(answer.error()) : QStringLiteral("join failed"));
            return;
        }
        const auto &result = answer.result();
        // All handles and lists are filled in before the wait is settled, so connect() resumes to
        // a complete room. No signal is posted for those who were already there; they are found
        // through remoteParticipants().
        m_roomHandle = result.room().handle().id();
        m_client->own(m_roomHandle);
        m_localHandle = result.local_participant().handle().id();
        m_client->own(m_localHandle);
        const auto &info = result.local_participant().info();
        m_local = Participant{text(info.identity()), text(info.name()), text(info.sid())};
        for (const auto &other : result.participants()) {
            addRemote(other.participant());
            for (const auto &owned : other.publications())
                addPublication(m_remotes.last(), owned);
        }
        // An empty text is how connect() recognises success.
        answerConnect(QString());
        return;
    }
    if (event.has_audio_stream_event()) {
        const auto &streamEvent = event.audio_stream_event();
        const qsizetype index = streamIndex(streamEvent.stream_handle());
        if (streamEvent.has_frame_received()) {
            const auto &frame = streamEvent.frame_received().frame();
            // Each frame brings a handle of its own, which is taken and dropped even if its stream
            // is already gone, since the buffer would otherwise stay allocated.
            m_client->own(frame.handle().id());
            // The stream was asked for in mono, and a frame in another layout is skipped. At 48
            // kHz a frame of 20 ms holds 960 samples.
            if (index >= 0 && frame.info().num_channels() == 1) {
                m_remoteSamples += qint64(frame.info().samples_per_channel());
                const auto *samples = reinterpret_cast<const qint16 *>(quintptr(frame.info().data_ptr()));
                // The samples lie in the binary's buffer, so they go to the mixer before the
                // handle below is dropped.
                m_mixer.push(m_streams[index].identity,
                             std::span<const qint16>(samples, frame.info().samples_per_channel()));
            }
            m_client->drop(frame.handle().id());
        } else if (streamEvent.has_eos() && index >= 0) {
            dropStream(m_streams.takeAt(index));
        }
        return;
    }
    if (event.has_video_stream_event()) {
        const auto &streamEvent = event.video_stream_event();
        const qsizetype index = streamIndex(streamEvent.stream_handle());
        if (streamEvent.has_frame_received()) {
            const auto &buffer = streamEvent.frame_received().buffer();
            m_client->own(buffer.handle().id());
            const auto &info = buffer.info();
            // The picture is read as RGBA at the given address, so another format, an empty width
            // or a null address is passed over. The buffer is returned in those cases too.
            if (index >= 0 && m_streams[index].frames && info.type() == lk::RGBA && info.width() > 0 &&
                info.data_ptr() != 0) {
                const auto *bits = reinterpret_cast<const uchar *>(quintptr(info.data_ptr()));
                // Without a stride the rows are taken as packed, 4 bytes a pixel: a width of 640
                // gives 2560 bytes.
                const qsizetype stride =
                    info.has_stride() && info.stride() ? info.stride() : info.width() * 4;
                // Copied before the buffer goes back to the client.
                m_streams[index].frames->setFrame(
                    QImage(bits, int(info.width()), int(info.height()), stride, QImage::Format_RGBA8888)
                        .copy());
            }
            m_client->drop(buffer.handle().id());
        } else if (streamEvent.has_eos() && index >= 0) {
            dropStream(m_streams.takeAt(index));
        }
        return;
    }
    if (event.has_publish_track()) {
        const auto &answer = event.publish_track();
        // Null when the wait has timed out or the id belongs to someone else.
        FfiAnswerWait *answered = m_pendingPublishes.take(answer.async_id());
        if (!answered)
            return;
        // Stored before the wait is settled, because publishTrack() collects the entry as soon as
        // it resumes.
        if (answer.has_publication()) {
            m_client->own(answer.publication().handle().id());
            m_publishedTracks.insert(answer.async_id(), {answer.publication().handle().id(),
                                                         text(answer.publication().info().sid())});
        }
        answered->settle(answer.has_error() ? text(answer.error()) : QString());
        return;
    }
    if (event.has_capture_audio_frame()) {
        const quint64 asyncId = event.capture_audio_frame().async_id();
        m_client->forgetQuietly(asyncId);
        // Read before settleCapture(), which sets m_captureInFlight to 0. Only the answer of the
        // current frame may send the next one; a late answer from a stopped capture must not.
        const bool wasInFlight = asyncId == m_captureInFlight;
        settleCapture(asyncId, event.capture_audio_frame().has_error());
        if (wasInFlight)
            sendCaptured();
        return;
    }
    if (event.has_publish_data()) {
        const auto &answer = event.publish_data();
        // An error field that is not set reads as an empty string in protobuf, which
        // awaitPublish() passes on as success.
        if (FfiAnswerWait *answered = m_pendingPublishes.take(answer.async_id()))
            answered->settle(text(answer.error()));
        return;
    }
    if (event.has_disconnect()) {
        // The test for a non-zero id keeps an answer without an id from matching when no
        // disconnect() is waiting.
        if (m_disconnectAsyncId && event.disconnect().async_id() == m_disconnectAsyncId && m_disconnectWait)
            m_disconnectWait->settle(QString());
        return;
    }
    // Before the join and after release() the handle is 0, so room events are ignored then.
    if (event.has_room_event() && m_roomHandle && event.room_event().room_handle() == m_roomHandle)
        onRoomEvent(event.room_event());
}

// Each case first brings the room's own lists up to date and then posts its signal. The posted
// calls capture copies, so a later change to m_remotes does not show in them.
void FfiMediaRoom::onRoomEvent(const lk::RoomEvent &event)
{
    switch (event.message_case()) {
    case lk::RoomEvent::kParticipantConnected: {
        addRemote(event.participant_connected().info());
        const Participant participant = m_remotes.last().participant;
        post([this, participant] { emit participantConnected(participant); });
        break;
    }
    case lk::RoomEvent::kParticipantDisconnected: {
        const QString identity = text(event.participant_disconnected().participant_identity());
        for (qsizetype i = 0; i < m_remotes.size(); ++i) {
            if (m_remotes[i].participant.identity != identity)
                continue;
            // The publications and the participant go back to the client here. The streams have
            // handles of their own and are dropped at their end, when unsubscribed or in
            // release().
            const Remote gone = m_remotes.takeAt(i);
            for (const RemotePublication &publication : gone.publications)
                m_client->drop(publication.handle);
            m_client->drop(gone.handle);
            Participant participant = gone.participant;
            participant.disconnectReason = reasonOf(event.participant_disconnected().disconnect_reason());
            post([this, participant] { emit participantDisconnected(participant); });
            break;
        }
        break;
    }
    case lk::RoomEvent::kTrackPublished: {
        const QString identity = text(event.track_published().participant_identity());
        if (Remote *owner = remote(identity)) {
            addPublication(*owner, event.track_published().publication());
            const Publication added = owner->publications.last().publication;
            post([this, identity, added] { emit trackPublished(identity, added); });
        } else {
            // With no known owner the publication has no place in the lists, but its handle was
            // still given to this process and must go back.
            m_client->own(event.track_published().publication().handle().id());
            m_client->drop(event.track_published().publication().handle().id());
        }
        break;
    }
    case lk::RoomEvent::kTrackUnpublished: {
        const QString identity = text(event.track_unpublished().participant_identity());
        const QString sid = text(event.track_unpublished().publication_sid());
        if (Remote *owner = remote(identity)) {
            for (qsizetype i = 0; i < owner->publications.size(); ++i) {
                if (owner->publications[i].publication.sid != sid)
                    continue;
                const RemotePublication gone = owner->publications.takeAt(i);
                m_client->drop(gone.handle);
                post([this, identity, p = gone.publication] { emit trackUnpublished(identity, p); });
                break;
            }
        }
        break;
    }
    case lk::RoomEvent::kTrackSubscribed: {
        const QString identity = text(event.track_subscribed().participant_identity());
        const auto &track = event.track_subscribed().track();
        // Owned here; the reader called next either stores the handle with its stream or drops it.
        m_client->own(track.handle().id());
        if (track.info().kind() == lk::KIND_AUDIO)
            readRemoteAudio(identity, track.handle().id(), text(track.info().sid()));
        else
            readRemoteVideo(identity, track.handle().id(), text(track.info().sid()));
        // The stream is set up before the signal is posted, so whoever receives trackSubscribed
        // can already ask remoteVideo() for the pictures. For an unknown publication the stream is
        // still read, but no signal is posted.
        if (RemotePublication *found = publication(identity, text(track.info().sid()))) {
            found->publication.subscribed = true;
            post([this, identity, p = found->publication] { emit trackSubscribed(identity, p); });
        }
        break;
    }
    case lk::RoomEvent::kTrackUnsubscribed: {
        const QString identity = text(event.track_unsubscribed().participant_identity());
        const QString sid = text(event.track_unsubscribed().track_sid());
        // Runs backwards, as taking an entry out moves the later ones down and a forward loop
        // would skip the next.
        for (qsizetype i = m_streams.size() - 1; i >= 0; --i) {
            if (m_streams[i].identity == identity && m_streams[i].trackSid == sid)
                dropStream(m_streams.takeAt(i));
        }
        if (RemotePublication *found = publication(identity, text(event.track_unsubscribed().track_sid()))) {
            found->publication.subscribed = false;
            post([this, identity, p = found->publication] { emit trackUnsubscribed(identity, p); });
        }
        break;
    }
    case lk::RoomEvent::kTrackMuted:
    case lk::RoomEvent::kTrackUnmuted: {
        const bool muted = event.message_case() == lk::RoomEvent::kTrackMuted;
        const auto &identityText =
            muted ? event.track_muted().participant_identity() : event.track_unmuted().participant_identity();
        const auto &sidText = muted ? event.track_muted().track_sid() : event.track_unmuted().track_sid();
        const QString identity = text(identityText);
        if (RemotePublication *found = publication(identity, text(sidText))) {
            found->publication.muted = muted;
            postMuteChange(identity, found->publication);
        }
        break;
    }
    case lk::RoomEvent::kActiveSpeakersChanged: {
        QList<Speaker> speakers;
        // The level is measured by the mixer from the received sound. A speaker without a sound
        // stream here, such as the local participant, gets -1.0.
        for (const auto &identity : event.active_speakers_changed().participant_identities())
            speakers.append(Speaker{text(identity), [&] {
                                        const QString who = text(identity);
                                        for (const RemoteStream &stream : std::as_const(m_streams)) {
                                            if (stream.identity == who && !stream.frames)
                                                return m_mixer.levelOf(who);
                                        }
                                        return -1.0;
                                    }()});
        post([this, speakers] { emit activeSpeakersChanged(speakers); });
        break;
    }
    case lk::RoomEvent::kDataPacketReceived: {
        const auto &packet = event.data_packet_received();
        if (!packet.has_user())
            break;
        const auto &buffer = packet.user().data();
        DataPacket received;
        // This constructor copies the bytes, which belong to the binary, so it must run before the
        // handle is dropped.
        received.payload = QByteArray(reinterpret_cast<const char *>(quintptr(buffer.data().data_ptr())),
                                      qsizetype(buffer.data().data_len()));
        m_client->own(buffer.handle().id());
        m_client->drop(buffer.handle().id());
        if (!packet.participant_identity().empty())
            received.senderIdentity = text(packet.participant_identity());
        received.topic = text(packet.user().topic());
        received.reliable = packet.kind() == lk::KIND_RELIABLE;
        post([this, received] { emit dataReceived(received); });
        break;
    }
    case lk::RoomEvent::kReconnecting:
        // Nothing is released while reconnecting: handles, tracks and participants stay for when
        // the connection is back.
        setState(State::reconnecting);
        post([this] { emit reconnecting(); });
        break;
    case lk::RoomEvent::kReconnected:
        setState(State::connected);
        post([this] { emit reconnected(); });
        break;
    case lk::RoomEvent::kDisconnected: {
        const DisconnectReason reason = reasonOf(event.disconnected().reason());
        // Released before the signals are posted, so a receiver finds the room already empty and
        // may connect again.
        release();
        setState(State::disconnected);
        post([this, reason] { emit disconnected(reason); });
        break;
    }
    default:
        break;
    }
}

void FfiMediaRoom::addRemote(const lk::OwnedParticipant &owned)
{
    m_client->own(owned.handle().id());
    // Appended at the end, which callers rely on when they take m_remotes.last() right afterwards.
    m_remotes.append(
        Remote{owned.handle().id(),
               {text(owned.info().identity()), text(owned.info().name()), text(owned.info().sid())},
               {}});
}

void FfiMediaRoom::addPublication(Remote &owner, const lk::OwnedTrackPublication &owned)
{
    m_client->own(owned.handle().id());
    const auto &info = owned.info();
    // Starts as not subscribed; the flag turns true with the subscribed event.
    owner.publications.append(
        {owned.handle().id(),
         {text(info.sid()), kindOf(info.kind()), sourceOf(info.source()), false, info.muted()}});
}

// The result points into the list and is valid only until m_remotes changes. The same holds for
// publication() and the list it searches.
FfiMediaRoom::Remote *FfiMediaRoom::remote(const QString &identity)
{
    for (Remote &candidate : m_remotes) {
        if (candidate.participant.identity == identity)
            return &candidate;
    }
    return nullptr;
}

FfiMediaRoom::RemotePublication *FfiMediaRoom::publication(const QString &identity, const QString &sid)
{
    if (Remote *owner = remote(identity)) {
        for (RemotePublication &candidate : owner->publications) {
            if (candidate.publication.sid == sid)
                return &candidate;
        }
    }
    return nullptr;
}

void FfiMediaRoom::answerConnect(const QString &failure)
{
    // The pointer is cleared before the wait is settled, so a second answer to the same join does
    // nothing.
    if (FfiAnswerWait *answered = std::exchange(m_connectWait, nullptr))
        answered->settle(failure);
}

void FfiMediaRoom::setState(State state)
{
    // Setting the same state again posts nothing, so receivers see changes only.
    if (m_state == state)
        return;
    m_state = state;
    post([this, state] { emit stateChanged(state); });
}

// Gives up all that a joined room holds and may be called again, since it leaves the members
// empty. It does not set the state: the callers do, as some of them announce the change and others
// do not.
void FfiMediaRoom::release()
{
    // The coroutines resume later and then find m_localHandle at 0, which makes publishTrack()
    // undo its unfinished track. The map is emptied first, so it keeps no pointer to a wait that
    // was settled.
    for (FfiAnswerWait *answered : std::exchange(m_pendingPublishes, {}))
        answered->settle(QStringLiteral("left the room"));
    if (m_microphone.input)
        m_microphone.input->stop();
    stopCapture();
    dropLocal(m_microphone);
    m_microphone = LocalAudio{};
    // m_streams is already empty while the streams are dropped, so each sound stream also removes
    // its participant from the mixer.
    for (const RemoteStream &stream : std::exchange(m_streams, {}))
        dropStream(stream);
    if (m_speaker)
        m_speaker->stop();
    m_speaker.reset();
    if (m_camera.input)
        m_camera.input->stop();
    // Cut before the handles go, so that a last picture does not reach a dropped source.
    QObject::disconnect(m_camera.connection);
    dropLocal(m_camera);
    m_camera = LocalVideo{};
    m_cameraDeviceId.clear();
    if (!m_client)
        return;
    // Publications go before their participant, and the room handle goes last, after all that was
    // obtained through it.
    for (const Remote &remote : std::as_const(m_remotes)) {
        for (const RemotePublication &publication : remote.publications)
            m_client->drop(publication.handle);
        m_client->drop(remote.handle);
    }
    m_remotes.clear();
    m_client->drop(m_localHandle);
    m_client->drop(m_roomHandle);
    // These zeros are what the rest of the class tests: requireJoined() refuses, a waiting publish
    // gives up and room events no longer match.
    m_localHandle = 0;
    m_roomHandle = 0;
    m_local.reset();
}

void FfiMediaRoom::stopListening()
{
    if (m_client && m_listener)
        m_client->removeListener(m_listener);
    // Cleared so that a second call does not remove the listener twice.
    m_listener = 0;
}
