#include <QImage>
#include <QPainter>

#include <QAudioDevice>
#include <QCameraDevice>

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include <gtest/gtest.h>

#include "app/components/video_view.h"
#include "engine/services/media_audio.h"
#include "engine/services/media_room_service.h"
#include "engine/services/media_video_frames.h"
#include "plugins/media_devices.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/media_audio_fakes.h"

namespace media_room_parts_test {

class NoBackend : public MediaRoomService {
public:
    bool available() const override { return false; }
    QString unavailableReason() const override { return QStringLiteral("桌面端暂不支持音视频通话"); }
};

TEST(UnavailableMediaRoom, ConnectFailsWithTheServicesReasonAndDisconnectIsHarmless)
{
    NoBackend service;
    const auto room = service.createRoom({});
    ASSERT_NE(room, nullptr);
    try {
        foundations_test::run(room->connect(QStringLiteral("wss://h/livekit"), QStringLiteral("t")));
        FAIL() << "connect succeeded";
    } catch (const MediaRoomError &error) {
        EXPECT_EQ(error.typeName(), QStringLiteral("unavailable"));
        EXPECT_EQ(error.message(), QStringLiteral("桌面端暂不支持音视频通话"));
    }
    EXPECT_EQ(room->state(), MediaRoom::State::disconnected);
    EXPECT_THROW(foundations_test::run(room->setMicrophoneEnabled(true)), MediaRoomError);
    foundations_test::run(room->disconnect());
    foundations_test::run(room->disconnect());
    EXPECT_FALSE(room->localParticipant().has_value());
}

TEST(MediaRoomNames, StatesAndReasonsReadAsTheirNames)
{
    EXPECT_EQ(MediaRoom::stateName(MediaRoom::State::reconnecting), QStringLiteral("reconnecting"));
    EXPECT_EQ(MediaRoom::reasonName(MediaRoom::DisconnectReason::duplicateIdentity),
              QStringLiteral("duplicateIdentity"));
    EXPECT_EQ(MediaRoom::reasonName(MediaRoom::DisconnectReason::mediaFailure),
              QStringLiteral("mediaFailure"));
}

// ---- Audio ----

TEST(MediaAudio, MixingAddsAndClipsAtTheSampleRange)
{
    struct Case {
        qint16 mix, frame, expected;
    };
    const Case cases[] = {{100, 23, 123}, {30000, 10000, 32767}, {-30000, -10000, -32768}, {500, -700, -200}};
    for (const Case &c : cases) {
        qint16 mix[] = {c.mix};
        const qint16 frame[] = {c.frame};
        media_audio::mixInto(mix, frame);
        EXPECT_EQ(mix[0], c.expected) << c.mix << " + " << c.frame;
    }
    // A shorter frame adds into the start only.
    qint16 mix[] = {1, 1, 1};
    const qint16 frame[] = {2};
    media_audio::mixInto(mix, frame);
    EXPECT_EQ(mix[0], 3);
    EXPECT_EQ(mix[2], 1);
}

TEST(MediaAudio, ToneSourceFramesReachTheSinkAtTheirLevel)
{
    ToneAudioInput tone(1000, 0.5);
    RecordingAudioOutput sink;
    const MediaAudioFormat format{48000, 1};
    std::vector<std::vector<qint16>> captured;
    ASSERT_TRUE(sink.start(format, [&](std::span<qint16> frame) {
        ASSERT_FALSE(captured.empty());
        std::copy(captured.front().begin(), captured.front().end(), frame.begin());
        captured.erase(captured.begin());
    }));
    int frames = 0;
    ASSERT_TRUE(tone.start(format, [&](std::span<const qint16> frame) {
        EXPECT_EQ(int(frame.size()), 480);
        ++frames;
        captured.emplace_back(frame.begin(), frame.end());
    }));
    tone.pump(30);
    EXPECT_EQ(frames, 30);
    sink.pump(30);
    EXPECT_EQ(sink.samples().size(), 30 * 480);
    // A sine of amplitude a has the root mean square a/sqrt(2).
    EXPECT_NEAR(sink.levelOfLast(300), 0.5 / std::sqrt(2.0), 0.01);
    EXPECT_EQ(media_audio::level(std::span<const qint16>()), 0);
    tone.stop();
    tone.pump(5);
    EXPECT_EQ(frames, 30);
    sink.stop();
    sink.pump(5);
    EXPECT_EQ(sink.samples().size(), 30 * 480); // a stopped loudspeaker plays nothing
    ToneAudioInput unplugged;
    unplugged.unplug();
    EXPECT_FALSE(unplugged.start(format, [](std::span<const qint16>) {}));
}

TEST(MediaAudio, TheFramerCutsAByteStreamIntoWhole10MsFramesInOrder)
{
    // 8 kHz mono: 80 samples (160 bytes) per frame. The stream is the ramp 0, 1, 2, ...
    std::vector<qint16> ramp(400);
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = qint16(i);
    const char *bytes = reinterpret_cast<const char *>(ramp.data());
    std::vector<qint16> received;
    int frames = 0;
    PcmFramer framer({8000, 1}, [&](std::span<const qint16> frame) {
        EXPECT_EQ(frame.size(), 80u);
        received.insert(received.end(), frame.begin(), frame.end());
        ++frames;
    });
    struct Piece {
        qsizetype bytes;
        int framesAfter;
        qsizetype pendingAfter;
    };
    // Pieces of odd sizes, one splitting a sample in two.
    const Piece pieces[] = {{100, 0, 100}, {61, 1, 1}, {399, 3, 80}, {240, 5, 0}};
    qsizetype offset = 0;
    for (const Piece &piece : pieces) {
        framer.push(bytes + offset, piece.bytes);
        offset += piece.bytes;
        EXPECT_EQ(frames, piece.framesAfter) << "after " << offset << " bytes";
        EXPECT_EQ(framer.pendingBytes(), piece.pendingAfter) << "after " << offset << " bytes";
    }
    ASSERT_EQ(received.size(), 400u);
    EXPECT_TRUE(std::equal(received.begin(), received.end(), ramp.begin()));
}

TEST(MediaAudio, TheMixerAddsEachVoicesNext10MsAndKeepsTheirLevels)
{
    RemoteAudioMixer mixer({1000, 1}); // 10 samples per frame, one per millisecond
    const std::vector<qint16> alice(35, 100), bob(30, 30000), carol(30, 5000);
    mixer.push(QStringLiteral("alice"), alice);
    mixer.push(QStringLiteral("bob"), bob);
    mixer.push(QStringLiteral("carol"), carol);
    mixer.setPlayback(QStringLiteral("carol"), false); // read but not heard
    EXPECT_EQ(mixer.pull(), std::vector<qint16>(10, 30100));
    EXPECT_EQ(mixer.pull(), std::vector<qint16>(10, 30100));
    EXPECT_EQ(mixer.pull(), std::vector<qint16>(10, 30100));
    EXPECT_EQ(mixer.queuedOf(QStringLiteral("carol")), 0);
    // Alice has 5 samples left, the rest is silence; Bob and Carol have nothing.
    std::vector<qint16> last(10, 0);
    std::fill(last.begin(), last.begin() + 5, qint16(100));
    EXPECT_EQ(mixer.pull(), last);
    EXPECT_EQ(mixer.pull(), std::vector<qint16>(10, 0));
    EXPECT_EQ(mixer.counts().framesShort, 3); // each ran dry once
    // Levels are of what arrived in the last 300 ms (300 samples here), heard or not.
    EXPECT_NEAR(mixer.levelOf(QStringLiteral("bob")), 30000 / 32768.0, 1e-6);
    EXPECT_NEAR(mixer.levelOf(QStringLiteral("carol")), 5000 / 32768.0, 1e-6);
    mixer.push(QStringLiteral("alice"), std::vector<qint16>(300, 0));
    EXPECT_EQ(mixer.levelOf(QStringLiteral("alice")), 0); // her earlier sound is out of the window
    mixer.remove(QStringLiteral("bob"));
    EXPECT_EQ(mixer.levelOf(QStringLiteral("bob")), 0);
    EXPECT_EQ(mixer.levelOf(QStringLiteral("nobody")), 0);
}

// The jitter buffer of one voice: it starts once it holds its start amount, waits again after running dry,
// plays a burst that the loudspeaker takes in as fast whole, and keeps more than its most for no longer than
// its most of playing, dropping the oldest: a ramp shows which samples are played.
TEST(MediaAudio, EachVoiceIsABoundedJitterBuffer)
{
    const MediaAudioFormat format{1000, 1}; // one sample per millisecond
    RemoteAudioMixer mixer(format);
    const QString who = QStringLiteral("alice");
    qint16 next = 1000; // well above near silence, which a queue may shed
    const auto arrive = [&](int ms) {
        std::vector<qint16> piece(static_cast<std::size_t>(ms));
        for (qint16 &sample : piece)
            sample = next++;
        mixer.push(who, piece);
    };
    // Less than the start amount: silence, nothing taken.
    arrive(RemoteAudioMixer::kStartMs - 10);
    EXPECT_EQ(mixer.pull(), std::vector<qint16>(10, 0));
    EXPECT_EQ(mixer.queuedOf(who), RemoteAudioMixer::kStartMs - 10);
    arrive(10);
    std::vector<qint16> frame = mixer.pull();
    EXPECT_EQ(frame.front(), 1000);
    EXPECT_EQ(frame.back(), 1009);

    // A stall of both sides: 200 ms arrive at once and the loudspeaker asks for 200 ms at once. Every sample
    // is played, in order.
    qint16 expected = 1010;
    arrive(200);
    for (int i = 0; i < 20; ++i) {
        frame = mixer.pull();
        EXPECT_EQ(frame.front(), expected) << "frame " << i;
        expected = qint16(frame.back() + 1);
    }
    EXPECT_EQ(mixer.counts().samplesDropped, 0);
    EXPECT_EQ(mixer.counts().framesShort, 0);

    // A burst the loudspeaker does not catch up on: after kMaxMs of playing over the most, the oldest go down
    // to the start amount and the newest are played next.
    arrive(RemoteAudioMixer::kMaxMs + 50);
    for (int played = 0; played < RemoteAudioMixer::kMaxMs - 10; played += 10) {
        arrive(10);
        mixer.pull();
    }
    EXPECT_EQ(mixer.counts().samplesDropped, 0) << "not yet";
    arrive(10);
    mixer.pull();
    EXPECT_EQ(mixer.queuedOf(who), RemoteAudioMixer::kStartMs);
    EXPECT_GT(mixer.counts().samplesDropped, 0);
    frame = mixer.pull();
    EXPECT_EQ(frame.front(), next - RemoteAudioMixer::kStartMs);

    // Over a long run at the device's pace the queue holds more than the most for no longer than the most of
    // playing, however the sound arrives (here in bursts of 60 ms every 60 ms of playing, plus a late one of
    // 200 ms), and never more than the most and the largest burst.
    qsizetype most = 0;
    int overFor = 0, longestOver = 0;
    for (int round = 0; round < 50; ++round) {
        arrive(round == 25 ? 200 : 60);
        for (int i = 0; i < 6; ++i) {
            most = std::max(most, mixer.queuedOf(who));
            mixer.pull();
            overFor = mixer.queuedOf(who) > RemoteAudioMixer::kMaxMs ? overFor + 10 : 0;
            longestOver = std::max(longestOver, overFor);
        }
    }
    EXPECT_LE(most, RemoteAudioMixer::kMaxMs + 200);
    EXPECT_LT(longestOver, RemoteAudioMixer::kMaxMs);
}

// A pause sheds what a voice holds beyond its start amount: the silence at the head goes, the sound after it
// is all played.
TEST(MediaAudio, APauseBringsTheJitterBufferBackToItsStartAmount)
{
    RemoteAudioMixer mixer({1000, 1}); // one sample per millisecond
    const QString who = QStringLiteral("alice");
    std::vector<qint16> piece(80, 0); // 80 ms of silence (a muted talker), then 40 ms of a ramp
    for (qint16 i = 1; i <= 40; ++i)
        piece.push_back(qint16(1000 + i));
    mixer.push(who, piece);
    EXPECT_EQ(mixer.pull(), std::vector<qint16>(10, 0));
    EXPECT_EQ(mixer.queuedOf(who), 40) << "70 ms of the silence shed";
    EXPECT_EQ(mixer.counts().silenceShed, 70);
    for (qint16 first = 1001; first <= 1031; first += 10)
        EXPECT_EQ(mixer.pull().front(), first);
    EXPECT_EQ(mixer.counts().samplesDropped, 0);

    // Sound is never shed, however much waits.
    mixer.push(who, std::vector<qint16>(100, 1000));
    mixer.pull();
    EXPECT_EQ(mixer.queuedOf(who), 90);
    EXPECT_EQ(mixer.counts().silenceShed, 70);
}

TEST(MediaAudio, WithoutADeviceNothingIsOpened)
{
    const auto none = [] { return QList<QAudioDevice>(); };
    QtAudioOutput output(none);
    EXPECT_FALSE(output.start({48000, 1}, [](std::span<qint16>) {}));
    EXPECT_FALSE(output.isOpen());
    output.stop(); // harmless without a device
    QtAudioInput input(none);
    bool called = false;
    EXPECT_FALSE(input.start({48000, 1}, [&](std::span<const qint16>) { called = true; }));
    EXPECT_FALSE(called);

    const auto noCameras = [] { return QList<QCameraDevice>(); };
    EXPECT_TRUE(media_devices::videoInputs(noCameras).isEmpty());
    auto frames = std::make_shared<MediaVideoFrames>();
    for (const QString &id : {QString(), QStringLiteral("cam-usb")}) {
        SCOPED_TRACE(id.toStdString());
        QtCameraInput camera(id, noCameras);
        EXPECT_FALSE(camera.start(frames));
    }
    // Whatever this machine has, no camera goes by a made-up id.
    QtCameraInput unknown(QStringLiteral("no-such-camera"));
    EXPECT_FALSE(unknown.start(frames));
}

// ---- Video ----

TEST(VideoView, CoverCropsTheLongSideEvenly)
{
    struct Case {
        QSizeF frame, box;
        QRectF expected;
    };
    const Case cases[] = {
        {{200, 100}, {100, 100}, {50, 0, 100, 100}}, // wide picture, square box: sides cut
        {{100, 200}, {100, 100}, {0, 50, 100, 100}}, // tall picture: top and bottom cut
        {{960, 540}, {480, 270}, {0, 0, 960, 540}},  // same shape: all of it
        {{0, 0}, {100, 100}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VideoView::coverSourceRect(c.frame, c.box), c.expected)
            << c.frame.width() << "x" << c.frame.height();
}

// A picture in three bands, left to right: green, red, blue, of widths 1:2:1.
QImage bands(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 4, height, Qt::green);
    painter.fillRect(width / 4, 0, width / 2, height, Qt::red);
    painter.fillRect(width * 3 / 4, 0, width / 4, height, Qt::blue);
    return image;
}

QImage rendered(VideoView &view)
{
    QImage out(view.size(), QImage::Format_ARGB32);
    out.fill(Qt::white);
    view.render(&out, QPoint(), QRegion(), QWidget::DrawChildren);
    return out;
}

TEST(VideoView, DrawsNothingWithoutAPicture)
{
    VideoView view;
    view.resize(40, 40);
    EXPECT_EQ(rendered(view).pixelColor(20, 20), QColor(Qt::white));
    auto frames = std::make_shared<MediaVideoFrames>();
    view.setSource(frames);
    EXPECT_EQ(rendered(view).pixelColor(20, 20), QColor(Qt::white));
}

TEST(VideoView, FillsTheBoxAndMirrorsWhenAsked)
{
    VideoView view;
    view.resize(100, 100);
    auto frames = std::make_shared<MediaVideoFrames>();
    view.setSource(frames);
    // 400x100 into 100x100: the middle quarter of the picture (the right part of the red band) shows.
    QImage wide(400, 100, QImage::Format_RGB32);
    {
        QPainter painter(&wide);
        painter.fillRect(0, 0, 200, 100, Qt::red);
        painter.fillRect(200, 0, 200, 100, Qt::blue);
    }
    frames->setFrame(wide);
    QImage out = rendered(view);
    // Columns 150..250 of the picture: red on the left half, blue on the right, covering top to bottom.
    EXPECT_EQ(out.pixelColor(10, 2), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(90, 97), QColor(Qt::blue));
    frames->setMirrored(true);
    out = rendered(view);
    EXPECT_EQ(out.pixelColor(10, 2), QColor(Qt::blue));
    EXPECT_EQ(out.pixelColor(90, 97), QColor(Qt::red));
    // A same-shaped picture shows whole: its three bands all appear.
    frames->setMirrored(false);
    frames->setFrame(bands(200, 200));
    out = rendered(view);
    EXPECT_EQ(out.pixelColor(5, 50), QColor(Qt::green));
    EXPECT_EQ(out.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(out.pixelColor(95, 50), QColor(Qt::blue));
    view.setSource(nullptr);
    EXPECT_EQ(rendered(view).pixelColor(50, 50), QColor(Qt::white));
}

} // namespace media_room_parts_test
