// The driver's media room: the signed-in user joins a room at the media server setting
// (TELVI_MEDIA_SERVER_ENDPOINT) with a token from the token route, on the real media client, with a tone as
// microphone and a recording loudspeaker (no sound device is used). The tone is fed and the recording read
// in real time: the other side of a call is another process.
//
//   {"cmd":"mediaJoin","room","mic","toneHz","listenHz"}   joins (the microphone published when "mic", on by
//                                                  default; the tone at "toneHz", 440 by default) -> the
//                                                  "media" state; "listenHz" (default [440, 550, 660, 770,
//                                                  880]): the frequencies the state measures
//   {"cmd":"mediaMic","on"}                        mutes or unmutes (the first enable publishes) -> "media"
//   {"cmd":"mediaCamera","on"}                     the same for the camera: a moving pattern of 320x180 at 15
//                                                  pictures a second -> "media"
//   {"cmd":"mediaSubscribe","identity","on"}       that participant's tracks subscribed or not -> "media"
//   {"cmd":"mediaData","payload","topic","reliable","to"}  sends a data packet (the text "payload"; lossy
//                                                  unless "reliable"; "to": identities, everyone when absent)
//   {"cmd":"mediaDataEvery","payload","topic","reliable","to","count","intervalMs"}
//                                                  starts sending `count` such packets "<i>:<payload>", one
//                                                  every `intervalMs` (on a schedule: a late one does not
//                                                  push the later ones back) -> {"started"}; the state's
//                                                  "dataSent" counts them
//   {"cmd":"mediaLeave"}                           leaves the room -> "media"
//   {"cmd":"media"}                                -> "media" (the state's field alone)
//   {"cmd":"mediaHeardAt","hz","afterMs","minDb"}  -> {"atMs"}: when the recording first played 20 ms with
//                                                  "hz" at "minDb" or more, at or after "afterMs" (ms of the
//                                                  system's monotonic clock), null before; "nowMs" that clock
//   {"cmd":"mediaHeard","hz","fromMs","toMs","minDb"}  -> the recording of that time span at "hz":
//                                                  "levelDb" over the whole span, "medianSecondDb" and
//                                                  "worstSecondDb" of its whole seconds each measured alone,
//                                                  "blocks" of 20 ms, "gaps" (blocks below "minDb")
//   {"cmd":"callMedia","toneHz"}                   calls get their rooms here from now on: the real media
//                                                  client with this tone as microphone, the recording as
//                                                  loudspeaker and two pattern cameras ("pattern-1",
//                                                  "pattern-2", 15 pictures a second while open); "media"
//                                                  then shows the call's room
//                                                  -> {"available"} (false, with "reason", where the media
//                                                  client does not load)
//
// "state" also answers "media": {"connection" (the room's state name), "participants" [{identity, name}] in
// join order, "publications" {identity: [{sid, source, muted, subscribed}]}, "local" {published, muted},
// "energy" {"<Hz>": dB of that frequency in the recording's last second (Goertzel, 0 dB a full-scale sine),
// -200 before a second was recorded}, "recordedMs", "dataReceived" [{from (null: the server), topic,
// reliable, payload}] in arrival order, "ffiHandles" (the media client's handles this program holds),
// "disconnectReason" (the reason's name once the room disconnected, else null), "speakers" (the last
// activeSpeakersChanged: [{identity, level}], loudest first), "camera" {published, muted}, "remoteVideo"
// {identity: {width, height, nonBlack, frames}} for each participant whose video the room shows (the pictures
// a VideoView of it draws: the latest one's size, whether it has a pixel that is not near black, how many
// came)}.

#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <numbers>

#include "app/provider/user_info_vm.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/views/live/api_live.h"
#include "engine/plugin_registrar.h"
#include "engine/services/media_room_service.h"
#include "engine/services/media_video_frames.h"
#include "engine/settings.h"
#include "plugins/media_ffi/ffi_client.h"
#include "plugins/media_ffi/ffi_media_room.h"
#include "tests/e2e/client_driver/driver_commands.h"
#include "tests/support/media_audio_fakes.h"

namespace driver_media_commands {

namespace {

// The tone's peak, of full scale: the three others of a meeting of four add up without clipping (clipped,
// their sum would put sound at frequencies none of them has, such as 2 x 550 - 660 = 440 Hz). Sent at -10.5
// dB.
constexpr double kToneAmplitude = 0.3;

// The room owns its devices; these hand the calls on to the driver's own tone and recording, which outlive
// any room.
class ToneSeam : public AudioInput {
public:
    explicit ToneSeam(std::shared_ptr<ToneAudioInput> tone) : m_tone(std::move(tone)) {}
    bool start(const MediaAudioFormat &format, FrameHandler onFrame) override
    {
        return m_tone->start(format, std::move(onFrame));
    }
    void stop() override { m_tone->stop(); }

private:
    std::shared_ptr<ToneAudioInput> m_tone;
};

class RecordingSeam : public AudioOutput {
public:
    explicit RecordingSeam(std::shared_ptr<RecordingAudioOutput> out) : m_out(std::move(out)) {}
    bool start(const MediaAudioFormat &format, FrameSource next) override
    {
        return m_out->start(format, std::move(next));
    }
    void stop() override { m_out->stop(); }

private:
    std::shared_ptr<RecordingAudioOutput> m_out;
};

// The driver's camera: a moving pattern, a bar sweeping over a colour that changes with each picture, handed
// over as time passes (the session's pump drives it).
class PatternCamera : public CameraInput {
public:
    static constexpr int kWidth = 320, kHeight = 180, kFps = 15;
    bool start(std::shared_ptr<MediaVideoFrames> into) override
    {
        m_into = std::move(into);
        return true;
    }
    void stop() override { m_into.reset(); }
    void pictureAt(qint64 elapsedMs)
    {
        if (!m_into || elapsedMs * kFps / 1000 <= m_shown)
            return;
        m_shown = elapsedMs * kFps / 1000;
        QImage picture(kWidth, kHeight, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(int(m_shown * 7 % 360), 160, 220));
        QPainter painter(&picture);
        painter.fillRect(int(m_shown * 8 % kWidth), 0, 24, kHeight, Qt::white);
        painter.end();
        m_into->setFrame(picture);
    }

private:
    std::shared_ptr<MediaVideoFrames> m_into;
    qint64 m_shown = -1;
};

class CameraSeam : public CameraInput {
public:
    explicit CameraSeam(std::shared_ptr<PatternCamera> camera) : m_camera(std::move(camera)) {}
    bool start(std::shared_ptr<MediaVideoFrames> into) override { return m_camera->start(std::move(into)); }
    void stop() override { m_camera->stop(); }

private:
    std::shared_ptr<PatternCamera> m_camera;
};

// The pictures of one remote participant's video as its view would get them.
struct SeenVideo {
    std::weak_ptr<MediaVideoFrames> source;
    std::shared_ptr<int> frames = std::make_shared<int>(0);
};

struct MediaSession {
    std::unique_ptr<FfiMediaRoom> room;
    // The room of a call, owned by the call engine.
    QPointer<MediaRoom> callRoom;
    std::shared_ptr<ToneAudioInput> tone;
    // The media client's binary once "callMedia" loaded it.
    FfiClient *client = nullptr;
    std::shared_ptr<RecordingAudioOutput> speaker = std::make_shared<RecordingAudioOutput>();
    // One camera per device, so a switch can start the new one before it stops the old one.
    std::map<QString, std::shared_ptr<PatternCamera>> cameras{
        {QStringLiteral("pattern-1"), std::make_shared<PatternCamera>()},
        {QStringLiteral("pattern-2"), std::make_shared<PatternCamera>()}};
    std::map<QString, SeenVideo> seenVideo; // by identity
    QTimer pump;
    QElapsedTimer clock;
    qint64 framesFed = 0;
    // Ticks of the pump that came late (more frames due than one period holds), and the most frames one tick
    // had due.
    qint64 lateTicks = 0;
    int mostDue = 0;
    // When each recorded 10 ms frame was played, in ms of the system's monotonic clock (the one every process
    // of the machine shares), so another process can tell how late a sound was heard.
    std::vector<qint64> playedAtMs;
    QList<int> listenHz{440, 550, 660, 770, 880};
    Json dataReceived = Json::array();
    Json disconnectReason;
    Json reconnects = Json::array();
    QList<MediaRoom::Speaker> speakers;
    int dataSent = 0; // by mediaDataEvery
};

MediaSession &media()
{
    static MediaSession session;
    return session;
}

// The room the state shows: the joined one, else the call's.
MediaRoom *shownRoom()
{
    MediaSession &s = media();
    return s.room ? static_cast<MediaRoom *>(s.room.get()) : s.callRoom.data();
}

FfiMediaRoom::Devices toneDevices(MediaSession &s)
{
    FfiMediaRoom::Devices devices;
    devices.microphone = [tone = s.tone] { return std::make_unique<ToneSeam>(tone); };
    devices.speaker = [speaker = s.speaker] { return std::make_unique<RecordingSeam>(speaker); };
    devices.cameras = [] {
        QList<MediaRoom::VideoInput> listed;
        for (const auto &[id, camera] : media().cameras)
            listed.append({id, id});
        return listed;
    };
    devices.camera = [](const QString &deviceId) -> std::unique_ptr<CameraInput> {
        const auto found = media().cameras.find(deviceId);
        if (found == media().cameras.end())
            return nullptr;
        return std::make_unique<CameraSeam>(found->second);
    };
    return devices;
}

// The tone is the signal: the processing meant for a voice in a room would take it for noise or echo. With
// TELVI_DRIVER_VOICE_PROCESSING=1 the processing stays on, as in the real client, to measure what it costs
// (the tone's level is then not what was sent).
MediaRoom::RoomOptions forTone(MediaRoom::RoomOptions options)
{
    if (qEnvironmentVariableIntValue("TELVI_DRIVER_VOICE_PROCESSING") != 1) {
        options.audioCapture.echoCancellation = false;
        options.audioCapture.noiseSuppression = false;
        options.audioCapture.autoGainControl = false;
    }
    // The devservice forwards a camera as one layer and cannot take the simulcast layers' extra streams.
    options.videoPublish.simulcast = false;
    options.videoPublish.backupSimulcast = false;
    return options;
}

// The period of the driver's sound devices: each tick takes 20 ms of the microphone and plays 20 ms (two
// frames of 10 ms), as a sound card with a period of 20 ms hands them over.
constexpr int kDevicePeriodMs = 20;

// Feeds the tone and plays the recording as time passes from now on (the driver's clock is both devices'
// clock); a late tick feeds and plays what is due.
void startPump()
{
    MediaSession &s = media();
    QObject::disconnect(&s.pump, nullptr, nullptr, nullptr);
    QObject::connect(&s.pump, &QTimer::timeout, [] {
        MediaSession &m = media();
        const qint64 due = m.clock.elapsed() / 10;
        const int frames = int(std::min<qint64>(due - m.framesFed, 50));
        m.framesFed = due;
        m.lateTicks += frames > kDevicePeriodMs / 10;
        m.mostDue = std::max(m.mostDue, frames);
        if (m.tone && frames > 0)
            m.tone->pump(frames);
        if (frames > 0 && m.speaker->isRunning()) {
            const qint64 startedAt = m.clock.msecsSinceReference();
            for (int i = 1; i <= frames; ++i)
                m.playedAtMs.push_back(startedAt + (due - frames + i) * 10);
            m.speaker->pump(frames);
        }
        for (const auto &[id, camera] : m.cameras)
            camera->pictureAt(m.clock.elapsed());
    });
    s.clock.start();
    s.framesFed = 0;
    s.pump.start(kDevicePeriodMs);
}

// The rooms of the calls this driver places or answers.
class ToneCallRooms : public MediaRoomService {
public:
    explicit ToneCallRooms(FfiClient *client) : m_client(client) {}
    bool available() const override { return true; }
    QString unavailableReason() const override { return {}; }
    std::unique_ptr<MediaRoom> createRoom(const MediaRoom::RoomOptions &options) override
    {
        MediaSession &s = media();
        auto room = std::make_unique<FfiMediaRoom>(m_client, forTone(options), toneDevices(s));
        s.callRoom = room.get();
        startPump();
        return room;
    }

private:
    FfiClient *m_client;
};

// The level of `hz` in `samples` (mono), in dB relative to a full-scale sine.
double goertzelDb(std::span<const qint16> samples, int sampleRate, int hz)
{
    const double w = 2 * std::numbers::pi * double(hz) / double(sampleRate);
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (const qint16 x : samples) {
        const double s = double(x) + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    const double amplitude = 2 * std::sqrt(std::max(0.0, power)) / double(samples.size());
    return 20 * std::log10(std::max(amplitude / 32768.0, 1e-10));
}

// Whether `picture` has a pixel that is not near black (every second one of every second row looked at).
bool nonBlack(const QImage &picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); y += 2) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); x += 2) {
            if (qGray(line[x]) > 40)
                return true;
        }
    }
    return false;
}

// The remote videos the room shows, counting each one's pictures from the first time it is asked for.
Json remoteVideoState(MediaRoom &room)
{
    MediaSession &s = media();
    Json out = Json::object();
    for (const MediaRoom::Participant &p : room.remoteParticipants()) {
        const std::shared_ptr<MediaVideoFrames> frames = room.remoteVideo(p.identity);
        if (!frames)
            continue;
        SeenVideo &seen = s.seenVideo[p.identity];
        if (seen.source.lock() != frames) {
            seen = SeenVideo{frames};
            QObject::connect(frames.get(), &MediaVideoFrames::frameChanged,
                             [count = seen.frames] { ++*count; });
        }
        const QImage &picture = frames->frame();
        out[p.identity.toStdString()] = {{"width", picture.width()},
                                         {"height", picture.height()},
                                         {"nonBlack", !picture.isNull() && nonBlack(picture)},
                                         {"frames", *seen.frames}};
    }
    return out;
}

Json mediaState()
{
    MediaSession &s = media();
    Json out = Json::object();
    MediaRoom *room = shownRoom();
    out["connection"] = room ? MediaRoom::stateName(room->state()).toStdString() : "none";
    Json participants = Json::array();
    Json publications = Json::object();
    if (room) {
        for (const MediaRoom::Participant &p : room->remoteParticipants()) {
            participants.push_back({{"identity", p.identity.toStdString()}, {"name", p.name.toStdString()}});
            Json list = Json::array();
            for (const MediaRoom::Publication &pub : room->publications(p.identity)) {
                list.push_back({{"sid", pub.sid.toStdString()},
                                {"source", int(pub.source)},
                                {"muted", pub.muted},
                                {"subscribed", pub.subscribed}});
            }
            publications[p.identity.toStdString()] = list;
        }
        const MediaRoom::LocalTrack mic = room->localTrack(MediaRoom::TrackSource::microphone);
        out["local"] = {{"published", mic.published}, {"muted", mic.muted}};
        const MediaRoom::LocalTrack camera = room->localTrack(MediaRoom::TrackSource::camera);
        out["camera"] = {{"published", camera.published}, {"muted", camera.muted}};
        out["remoteVideo"] = remoteVideoState(*room);
    }
    out["participants"] = participants;
    out["publications"] = publications;
    const MediaAudioFormat format = s.speaker->format();
    const QList<qint16> &recorded = s.speaker->samples();
    const qsizetype perSecond = qsizetype(format.sampleRate) * format.channels;
    out["recordedMs"] = perSecond > 0 ? recorded.size() * 1000 / perSecond : 0;
    Json energy = Json::object();
    for (const int hz : s.listenHz) {
        double db = -200;
        if (perSecond > 0 && recorded.size() >= perSecond) {
            // One channel is enough: the mix is the same on each.
            std::vector<qint16> mono;
            mono.reserve(size_t(format.sampleRate));
            for (qsizetype i = recorded.size() - perSecond; i < recorded.size(); i += format.channels)
                mono.push_back(recorded[i]);
            db = goertzelDb(mono, format.sampleRate, hz);
        }
        energy[std::to_string(hz)] = std::round(db * 10) / 10;
    }
    out["energy"] = energy;
    out["dataReceived"] = s.dataReceived;
    out["disconnectReason"] = s.disconnectReason;
    out["reconnects"] = s.reconnects;
    out["dataSent"] = s.dataSent;
    out["ffiHandles"] = s.client ? s.client->openHandles() : 0;
    // Where frames of sound went missing: this client's sent and dropped before the media client took them,
    // the others' received from it, the jitter buffers' short frames and dropped samples, late pump ticks.
    Json audio{{"lateTicks", s.lateTicks}, {"mostDue", s.mostDue}};
    if (const auto *ffi = qobject_cast<const FfiMediaRoom *>(room)) {
        audio["captureSent"] = ffi->captureFramesSent();
        audio["captureDropped"] = ffi->captureFramesDropped();
        audio["received"] = ffi->remoteFramesReceived();
        audio["playedShort"] = ffi->playbackCounts().framesShort;
        audio["droppedSamples"] = ffi->playbackCounts().samplesDropped;
        audio["silenceShedSamples"] = ffi->playbackCounts().silenceShed;
        audio["captureBacklogMs"] = ffi->captureBacklog() / 48;
        Json queued = Json::object();
        for (const MediaRoom::Participant &p : ffi->remoteParticipants())
            queued[p.identity.toStdString()] = ffi->playbackQueued(p.identity) / 48;
        audio["queuedMs"] = queued;
    }
    out["audio"] = audio;
    Json speakers = Json::array();
    for (const MediaRoom::Speaker &speaker : s.speakers)
        speakers.push_back({{"identity", speaker.identity.toStdString()}, {"level", speaker.level}});
    out["speakers"] = speakers;
    return out;
}

FfiMediaRoom &joined()
{
    if (!media().room)
        throw std::runtime_error("no media room joined");
    return *media().room;
}

[[noreturn]] void refuse(const MediaRoomError &error)
{
    throw std::runtime_error(("media room: " + error.typeName() + ": " + error.message()).toStdString());
}

} // namespace

DRIVER_COMMAND("mediaJoin", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    MediaSession &s = media();
    if (s.room)
        throw std::runtime_error("a media room is joined already");
    const QString roomName = driver_commands::text(command, "room");
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    if (me.uid().isEmpty())
        throw std::runtime_error("not signed in");
    if (command.contains("listenHz") && command["listenHz"].is_array()) {
        s.listenHz.clear();
        for (const Json &hz : command["listenHz"])
            s.listenHz.append(hz.get<int>());
    }
    const BaseResponse answer =
        co_await ApiLive::getToken(roomName, me.uid(), me.nickname.value_or(QString()));
    const ApiResult<Json> data = answer.read<Json>();
    if (!answer.isSuccess() || !data)
        throw std::runtime_error("the token route refused: " + answer.msg.value_or(QString()).toStdString());
    const QString token = json_util::text(*data.value, "token");
    QString error;
    FfiClient *client = FfiClient::load(QStringLiteral(MEDIA_FFI_DATA_DIR), &error);
    if (!client)
        throw std::runtime_error("media client: " + error.toStdString());
    s.tone = std::make_shared<ToneAudioInput>(double(driver_commands::integer(command, "toneHz", 440)),
                                              kToneAmplitude);
    MediaRoom::RoomOptions options;
    options.cameraCapture.width = PatternCamera::kWidth;
    options.cameraCapture.height = PatternCamera::kHeight;
    options.cameraCapture.maxFrameRate = PatternCamera::kFps;
    s.room = std::make_unique<FfiMediaRoom>(client, forTone(options), toneDevices(s));
    s.dataReceived = Json::array();
    s.disconnectReason = nullptr;
    s.reconnects = Json::array();
    s.speakers.clear();
    s.seenVideo.clear();
    QObject::connect(s.room.get(), &MediaRoom::activeSpeakersChanged,
                     [](const QList<MediaRoom::Speaker> &speakers) { media().speakers = speakers; });
    QObject::connect(s.room.get(), &MediaRoom::reconnecting,
                     [] { media().reconnects.push_back("reconnecting"); });
    QObject::connect(s.room.get(), &MediaRoom::reconnected,
                     [] { media().reconnects.push_back("reconnected"); });
    QObject::connect(s.room.get(), &MediaRoom::dataReceived, [](const MediaRoom::DataPacket &packet) {
        media().dataReceived.push_back(
            {{"from", packet.senderIdentity ? Json(packet.senderIdentity->toStdString()) : Json()},
             {"topic", packet.topic.toStdString()},
             {"reliable", packet.reliable},
             {"payload", packet.payload.toStdString()}});
    });
    QObject::connect(s.room.get(), &MediaRoom::disconnected, [](MediaRoom::DisconnectReason reason) {
        media().disconnectReason = MediaRoom::reasonName(reason).toStdString();
    });
    try {
        co_await s.room->connect(Settings::mediaServerEndpoint(), token);
        if (driver_commands::flag(command, "mic", true))
            co_await s.room->setMicrophoneEnabled(true);
    } catch (const MediaRoomError &e) {
        s.room.reset();
        refuse(e);
    }
    startPump();
    co_return Json{{"media", mediaState()}};
});

DRIVER_COMMAND("callMedia", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    QString error;
    FfiClient *client = FfiClient::load(QStringLiteral(MEDIA_FFI_DATA_DIR), &error);
    if (!client)
        co_return Json{{"available", false}, {"reason", error.toStdString()}};
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    if (!registrar)
        throw std::runtime_error("no plugin registrar");
    media().tone = std::make_shared<ToneAudioInput>(double(driver_commands::integer(command, "toneHz", 440)),
                                                    kToneAmplitude);
    registrar->registerService<MediaRoomService>(std::make_shared<ToneCallRooms>(client));
    media().client = client;
    co_return Json{{"available", true}};
});

DRIVER_COMMAND("mediaMic", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    try {
        co_await joined().setMicrophoneEnabled(driver_commands::flag(command, "on"));
    } catch (const MediaRoomError &e) {
        refuse(e);
    }
    co_return Json{{"media", mediaState()}};
});

DRIVER_COMMAND("mediaCamera", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    try {
        co_await joined().setCameraEnabled(driver_commands::flag(command, "on"));
    } catch (const MediaRoomError &e) {
        refuse(e);
    }
    co_return Json{{"media", mediaState()}};
});

DRIVER_COMMAND("mediaSubscribe", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    FfiMediaRoom &room = joined();
    const QString identity = driver_commands::text(command, "identity");
    const QList<MediaRoom::Publication> publications = room.publications(identity);
    if (publications.isEmpty())
        throw std::runtime_error("that participant publishes nothing");
    for (const MediaRoom::Publication &pub : publications)
        room.setSubscribed(identity, pub.sid, driver_commands::flag(command, "on"));
    co_return Json{{"media", mediaState()}};
});

MediaRoom::DataOptions dataOptions(const Json &command)
{
    MediaRoom::DataOptions options;
    options.reliable = driver_commands::flag(command, "reliable", false);
    options.topic = QString::fromStdString(command.value("topic", std::string()));
    for (const Json &identity : command.value("to", Json::array()))
        options.destinationIdentities.append(QString::fromStdString(identity.get<std::string>()));
    return options;
}

// Packets at a steady pace while the room is there.
QCoro::Task<void> sendEvery(QByteArray payload, MediaRoom::DataOptions options, int count, int intervalMs)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count && media().room; ++i) {
        const qint64 wait = qint64(i) * intervalMs - clock.elapsed();
        if (wait > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(wait));
        if (!media().room)
            break;
        co_await media().room->publishData(QByteArray::number(i) + ':' + payload, options);
        ++media().dataSent;
    }
}

DRIVER_COMMAND("mediaDataEvery", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    joined();
    media().dataSent = 0;
    startDetached(sendEvery(driver_commands::text(command, "payload").toUtf8(), dataOptions(command),
                            int(driver_commands::integer(command, "count")),
                            int(driver_commands::integer(command, "intervalMs", 100))),
                  "driver: mediaDataEvery");
    co_return Json{{"started", true}};
});

DRIVER_COMMAND("mediaData", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    const MediaRoom::DataOptions options = dataOptions(command);
    const QByteArray payload = driver_commands::text(command, "payload").toUtf8();
    const std::int64_t repeat = driver_commands::integer(command, "repeat", 0);
    try {
        if (repeat <= 0)
            co_await joined().publishData(payload, options);
        for (std::int64_t i = 0; i < repeat; ++i)
            co_await joined().publishData(QByteArray::number(i) + ':' + payload, options);
    } catch (const MediaRoomError &e) {
        refuse(e);
    }
    co_return Json{{"media", mediaState()}};
});

DRIVER_COMMAND("mediaLeave", [](Json, DriverContext &) -> QCoro::Task<Json> {
    MediaSession &s = media();
    s.pump.stop();
    if (s.room) {
        co_await s.room->disconnect();
        s.room.reset();
    }
    co_return Json{{"media", mediaState()}};
});

// The recorded frames played within [fromMs, toMs) of the monotonic clock: the first frame's index and the
// count.
std::pair<qsizetype, qsizetype> playedBetween(qint64 fromMs, qint64 toMs)
{
    const std::vector<qint64> &at = media().playedAtMs;
    const auto first = std::lower_bound(at.begin(), at.end(), fromMs);
    const auto last = std::lower_bound(first, at.end(), toMs);
    // The recording keeps what was played while the loudspeaker ran; the times were noted in the same order.
    const qsizetype recorded = media().speaker->samples().size() / 480;
    const qsizetype begin = std::min<qsizetype>(first - at.begin(), recorded);
    return {begin, std::min<qsizetype>(last - first, recorded - begin)};
}

double levelOfFrames(qsizetype firstFrame, qsizetype frames, int hz)
{
    const QList<qint16> &recorded = media().speaker->samples();
    return goertzelDb(
        std::span<const qint16>(recorded.constData() + firstFrame * 480, std::size_t(frames) * 480), 48000,
        hz);
}

DRIVER_COMMAND("mediaHeardAt", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    const int hz = int(driver_commands::integer(command, "hz"));
    const double minDb = command.value("minDb", -20.0);
    const auto [first, count] =
        playedBetween(driver_commands::integer(command, "afterMs"), std::numeric_limits<qint64>::max());
    Json at;
    for (qsizetype i = 0; i + 2 <= count; ++i) {
        if (levelOfFrames(first + i, 2, hz) >= minDb) {
            at = media().playedAtMs[std::size_t(first + i)];
            break;
        }
    }
    co_return Json{{"atMs", at}, {"nowMs", QDeadlineTimer::current().deadline()}};
});

DRIVER_COMMAND("mediaHeard", [](Json command, DriverContext &) -> QCoro::Task<Json> {
    const int hz = int(driver_commands::integer(command, "hz"));
    const double minDb = command.value("minDb", -20.0);
    const auto [first, count] =
        playedBetween(driver_commands::integer(command, "fromMs"), driver_commands::integer(command, "toMs"));
    int gaps = 0, blocks = 0;
    for (qsizetype i = 0; i + 2 <= count; i += 2, ++blocks)
        gaps += levelOfFrames(first + i, 2, hz) < minDb;
    // Each whole second is measured on its own: over a longer span a pure tone's sum stays in step only
    // while no piece of it was stretched or squeezed.
    std::vector<double> seconds;
    for (qsizetype i = 0; i + 100 <= count; i += 100)
        seconds.push_back(levelOfFrames(first + i, 100, hz));
    std::sort(seconds.begin(), seconds.end());
    co_return Json{{"levelDb", count > 0 ? levelOfFrames(first, count, hz) : -200.0},
                   {"medianSecondDb", seconds.empty() ? -200.0 : seconds[seconds.size() / 2]},
                   {"worstSecondDb", seconds.empty() ? -200.0 : seconds.front()},
                   {"blocks", blocks},
                   {"gaps", gaps}};
});

DRIVER_COMMAND("media", [](Json, DriverContext &) -> QCoro::Task<Json> {
    co_return Json{{"media", mediaState()}};
});

static const driver_commands::Registration kState([](Json &state, const QString &, DriverContext &) {
    state["media"] = mediaState();
});

} // namespace driver_media_commands
