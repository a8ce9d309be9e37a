/*
 * Checks the client side of video playback in a separate host process, in two ways. The first
 * tests work with the real host program and look at frames, positions, process ids and errors. The
 * later ones put FakeHost at the other end of the socket, so that a test can choose the order of
 * messages, send malformed ones or stop reading. In both, RemoteVideoPlayers obtains the host and
 * its players talk to it. Answers arrive through the event loop, so a test acts, waits on a signal
 * or condition, then checks.
 */
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "plugins/remote_video_player.h"
#include "plugins/video_host/video_host_protocol.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wait_until.h"
#include "tests/video/video_test_support.h"

namespace {

using video_host::Kind;
using video_host::Message;

constexpr int kPlayBoundMs = 30000;

bool processGone(qint64 pid)
{
    // Signal 0 delivers nothing and just asks whether the process exists. One that has exited but
    // is not yet reaped still exists, so ESRCH also shows that its parent collected it. The check
    // on pid matters because 0 and negative values address process groups.
    return pid > 0 && ::kill(pid_t(pid), 0) == -1 && errno == ESRCH;
}

QString clipUrl(const QString &name, double seconds = 2.0)
{
    video_clips::Spec spec;
    spec.seconds = seconds;
    return QUrl::fromLocalFile(video_test::clip(name, spec)).toString();
}

// Lit pixels out of a grid of samples: a frame of the clip's moving pattern is far from black.
int litShare(const QImage &image)
{
    // Samples every eighth pixel both ways, 40 × 30 = 1,200 for a 320 × 240 frame, and returns a
    // percentage. An empty image has no samples and counts as 0, which avoids dividing by zero.
    int lit = 0, samples = 0;
    for (int y = 0; y < image.height(); y += 8)
        for (int x = 0; x < image.width(); x += 8, ++samples)
            lit += image.pixelColor(x, y).lightness() > 20;
    return samples ? lit * 100 / samples : 0;
}

// Opens the clip and waits until the player can play it.
bool opened(VideoPlaybackService &player, const QString &url)
{
    QSignalSpy ready(&player, &VideoPlaybackService::initialized);
    player.open(QUrl(url));
    return test_wait::forSpy(ready, 1, kPlayBoundMs) && player.isInitialized();
}

TEST(RemoteVideoPlayerTest, PlaysAGeneratedClipInTheHost)
{
    // Declared before its player and so destroyed after it; the tests here keep this order
    // throughout.
    RemoteVideoPlayers players({.graceMs = 50});
    std::unique_ptr<VideoPlaybackService> player = players.createPlayer();
    QSignalSpy errors(player.get(), &VideoPlaybackService::errorOccurred);
    QSignalSpy frames(player.get(), &VideoPlaybackService::frameChanged);
    ASSERT_TRUE(opened(*player, clipUrl(QStringLiteral("remote.mp4"))));
    EXPECT_GT(players.hostPid(), 0);
    EXPECT_NE(players.hostPid(), qint64(::getpid()));
    player->setLooping(true);
    player->play();
    EXPECT_TRUE(player->isLooping());
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(test_wait::until([&] { return frames.count() >= 5 && player->durationMs() > 0; }, kPlayBoundMs));
    EXPECT_NEAR(double(player->durationMs()), 2000.0, 150.0);
    const QImage frame = player->currentFrame();
    EXPECT_EQ(frame.size(), QSize(320, 240));
    EXPECT_GT(litShare(frame), 50);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_TRUE(test_wait::until([&] { return player->positionMs() > 0; }, kPlayBoundMs));
    EXPECT_EQ(errors.count(), 0);
}

TEST(RemoteVideoPlayerTest, TwoPlayersShareOneHostAndAPausedOneStopsItsFrames)
{
    RemoteVideoPlayers players({.graceMs = 50});
    std::unique_ptr<VideoPlaybackService> a = players.createPlayer(), b = players.createPlayer();
    const QString url = clipUrl(QStringLiteral("two.mp4"));
    ASSERT_TRUE(opened(*a, url));
    ASSERT_TRUE(opened(*b, url));
    EXPECT_EQ(players.hostsStarted(), 1);
    QSignalSpy framesA(a.get(), &VideoPlaybackService::frameChanged);
    QSignalSpy framesB(b.get(), &VideoPlaybackService::frameChanged);
    for (VideoPlaybackService *player : {a.get(), b.get()}) {
        player->setLooping(true);
        player->play();
    }
    ASSERT_TRUE(test_wait::until([&] { return framesA.count() >= 3 && framesB.count() >= 3; }, kPlayBoundMs));
    a->pause();
    EXPECT_FALSE(a->isPlaying());
    // Frames already on their way when the pause went out may still land; then A stands while B plays on.
    const int bAtPause = int(framesB.count());
    // B's frames serve as the clock: five more of them give A's late frames time to land, then A's
    // count is taken and must not move during the next twenty.
    ASSERT_TRUE(test_wait::until([&] { return framesB.count() >= bAtPause + 5; }, kPlayBoundMs));
    const int aAfterPause = int(framesA.count());
    const qint64 aPosition = a->positionMs();
    ASSERT_TRUE(test_wait::until([&] { return framesB.count() >= bAtPause + 25; }, kPlayBoundMs));
    EXPECT_EQ(framesA.count(), aAfterPause);
    EXPECT_EQ(a->positionMs(), aPosition);
    EXPECT_FALSE(a->isPlaying());
    EXPECT_TRUE(b->isPlaying());
    EXPECT_EQ(players.hostsStarted(), 1);
}

TEST(RemoteVideoPlayerTest, ASeekMovesThePositionInTheHost)
{
    RemoteVideoPlayers players({.graceMs = 50});
    std::unique_ptr<VideoPlaybackService> player = players.createPlayer();
    ASSERT_TRUE(opened(*player, clipUrl(QStringLiteral("seek.mp4"))));
    player->seek(1500);
    // No event has been handled since the seek, so the player itself must report the target before
    // the host answers.
    EXPECT_EQ(player->positionMs(), 1500);
    player->play();
    // Every position the host reports from here on is past the seek (an ignored seek would start near 0),
    // and the clip plays to its end, where the host stops.
    std::vector<qint64> positions;
    QObject::connect(player.get(), &VideoPlaybackService::changed, player.get(),
                     [&] { positions.push_back(player->positionMs()); });
    ASSERT_TRUE(test_wait::until([&] { return !player->isPlaying(); }, kPlayBoundMs));
    ASSERT_FALSE(positions.empty());
    // The margin of 100 ms leaves room for a seek that lands a little before its target.
    EXPECT_GE(*std::min_element(positions.begin(), positions.end()), 1400);
    EXPECT_GE(player->positionMs(), 1900);
}

TEST(RemoteVideoPlayerTest, TheHostStaysForTheGraceAndGoesAfterTheLastPlayer)
{
    const QString url = clipUrl(QStringLiteral("grace.mp4"));
    // Within the grace, the next player is served by the same host.
    {
        // A minute's grace is far longer than the gap between the two players, so a second host
        // here would mean that the first was not kept.
        RemoteVideoPlayers players({.graceMs = 60000});
        auto first = players.createPlayer();
        ASSERT_TRUE(opened(*first, url));
        const qint64 pid = players.hostPid();
        first.reset();
        auto second = players.createPlayer();
        ASSERT_TRUE(opened(*second, url));
        EXPECT_EQ(players.hostPid(), pid);
        EXPECT_EQ(players.hostsStarted(), 1);
    }
    // After it, the host has quit and been reaped; the next player starts a new one.
    RemoteVideoPlayers players({.graceMs = 20});
    auto a = players.createPlayer(), b = players.createPlayer();
    ASSERT_TRUE(opened(*a, url));
    ASSERT_TRUE(opened(*b, url));
    const qint64 pid = players.hostPid();
    ASSERT_GT(pid, 0);
    a.reset();
    test_wait::drain();
    EXPECT_EQ(players.hostPid(), pid) << "one player is still there";
    b.reset();
    ASSERT_TRUE(test_wait::until([&] { return processGone(pid); }, test_wait::kProcessStartBoundMs));
    EXPECT_EQ(players.hostPid(), 0);
    auto c = players.createPlayer();
    ASSERT_TRUE(opened(*c, url));
    EXPECT_NE(players.hostPid(), pid);
    EXPECT_EQ(players.hostsStarted(), 2);
}

TEST(RemoteVideoPlayerTest, AKilledHostFailsItsPlayersAndTheNextPlayerStartsAnother)
{
    RemoteVideoPlayers players({.graceMs = 50});
    const QString url = clipUrl(QStringLiteral("killed.mp4"));
    auto a = players.createPlayer(), b = players.createPlayer();
    ASSERT_TRUE(opened(*a, url));
    ASSERT_TRUE(opened(*b, url));
    QSignalSpy errorsA(a.get(), &VideoPlaybackService::errorOccurred);
    QSignalSpy errorsB(b.get(), &VideoPlaybackService::errorOccurred);
    a->setLooping(true);
    a->play();
    ASSERT_TRUE(test_wait::forSignal(a.get(), &VideoPlaybackService::frameChanged, 2, kPlayBoundMs));
    const qint64 pid = players.hostPid();
    // SIGKILL cannot be caught, so the host sends no farewell and the client has to notice the
    // loss by itself.
    ASSERT_EQ(::kill(pid_t(pid), SIGKILL), 0);
    ASSERT_TRUE(test_wait::until([&] { return errorsA.count() == 1 && errorsB.count() == 1; }));
    EXPECT_EQ(errorsA.first().first().toString(), QStringLiteral("视频播放失败"));
    EXPECT_EQ(errorsB.first().first().toString(), QStringLiteral("视频播放失败"));
    EXPECT_FALSE(a->isPlaying());
    EXPECT_TRUE(test_wait::until([&] { return processGone(pid); }));
    // The failed players take commands without effect; a new one plays in a new host.
    a->play();
    EXPECT_FALSE(a->isPlaying());
    auto c = players.createPlayer();
    ASSERT_TRUE(opened(*c, url));
    c->play();
    EXPECT_TRUE(test_wait::forSignal(c.get(), &VideoPlaybackService::frameChanged, 1, kPlayBoundMs));
    EXPECT_NE(players.hostPid(), pid);
    EXPECT_EQ(players.hostsStarted(), 2);
    test_wait::drain();
    // A second error would show here if the later play() on the failed player raised one.
    EXPECT_EQ(errorsA.count(), 1);
}

TEST(RemoteVideoPlayerTest, AMissingHostFailsThePlayerWithoutBlocking)
{
    RemoteVideoPlayers players({.program = QStringLiteral("/nonexistent/video_host"), .graceMs = 50});
    std::unique_ptr<VideoPlaybackService> player = players.createPlayer();
    ASSERT_NE(player, nullptr);
    QSignalSpy errors(player.get(), &VideoPlaybackService::errorOccurred);
    player->open(QUrl(QStringLiteral("file:///x.mp4")));
    player->play();
    // The check comes before any event is handled, so play() without a running host must leave
    // isPlaying false right away.
    EXPECT_FALSE(player->isPlaying());
    ASSERT_TRUE(test_wait::forSpy(errors));
    EXPECT_EQ(errors.first().first().toString(), QStringLiteral("视频播放失败"));
    EXPECT_EQ(players.hostPid(), 0);
    // Opened once more after that, it says so again: whoever opens a player waits for its outcome.
    test_wait::drain();
    // Earlier errors are counted first because opening must add a new one; the wait would
    // otherwise be met by an old signal.
    const int told = int(errors.count());
    player->open(QUrl(QStringLiteral("file:///y.mp4")));
    ASSERT_TRUE(test_wait::forSpy(errors, told + 1));
    EXPECT_FALSE(player->isInitialized());
}

TEST(RemoteVideoPlayerTest, TheHostIsFoundBuiltOrWhereTheEnvironmentSays)
{
    // This test program's folder has no host: the one this build made, which the players above ran.
    ASSERT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/video_host")));
    const QString built = RemoteVideoPlayers::hostProgram();
    EXPECT_TRUE(QFileInfo(built).isExecutable()) << built.toStdString();
    EXPECT_TRUE(built.endsWith(QStringLiteral("/bin/video_host"))) << built.toStdString();
    // The environment names another; a player made then tries that one, which is not there.
    const ScopedEnv elsewhere("TELVI_VIDEO_HOST", "/nonexistent/elsewhere/video_host");
    EXPECT_EQ(RemoteVideoPlayers::hostProgram(), QStringLiteral("/nonexistent/elsewhere/video_host"));
    RemoteVideoPlayers players({.graceMs = 50});
    auto player = players.createPlayer();
    // No open() is called: making the player is enough to be told. The signal comes after
    // createPlayer has returned, or this wait, set up later, would miss it.
    ASSERT_TRUE(test_wait::forSignal(player.get(), &VideoPlaybackService::errorOccurred));
    EXPECT_EQ(players.hostPid(), 0);
}

// The host's side played by the test: the other end of the socket pair the client is given.
class FakeHost {
public:
    // The connect callback takes the place of starting a process. It runs for each host the client
    // wants, so a second connection adds a second entry to ends. It captures this, so a FakeHost
    // must stay where it was built.
    FakeHost()
        : players({.graceMs = 50, .connect = [this] {
                       int pair[2] = {-1, -1};
                       // SOCK_SEQPACKET keeps the bounds of each message, so one send is one read
                       // at the other end and a short or overlong message arrives as such.
                       if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0)
                           return -1;
                       ::fcntl(pair[1], F_SETFL, O_NONBLOCK);
                       // The test's end is non-blocking so that an empty socket returns to the
                       // waiting loop, which also runs the client's events in this thread; a
                       // blocking read would hold up the very client it waits for.
                       ends.push_back(pair[1]);
                       return pair[0];
                   }})
    {
    }
    ~FakeHost()
    {
        // Closes the test's ends; the other end of each pair was handed to the client. This body
        // runs before players is destroyed, so the client is still there when its peer goes away.
        for (const int fd : ends)
            ::close(fd);
    }

    // The newest connection. One has to exist, so a player must be created first. After a host was
    // given up, this is the end of its successor.
    int end() const { return ends.back(); }

    // The next message the client sent, waiting for it.
    std::optional<Message> next()
    {
        // Stays empty when the wait runs out with no packet, so callers test it before use.
        std::optional<Message> got;
        test_wait::until([&] {
            video_host::Packet packet;
            if (video_host::readPacket(end(), packet) != video_host::ReadResult::Packet)
                return false;
            got = video_host::decode(packet.bytes);
            return true;
        });
        return got;
    }
    // The next message of `kind`, skipping others.
    std::optional<Message> nextOf(Kind kind)
    {
        // Skipped messages are gone, so calls have to follow the order of sending: asking for Open
        // first would discard the Create before it. The count bounds the loop should the client
        // keep sending other kinds.
        for (int i = 0; i < 100; ++i) {
            std::optional<Message> m = next();
            if (!m || m->kind == kind)
                return m;
        }
        return std::nullopt;
    }

    bool send(const Message &m, int fd = -1) { return video_host::sendPacket(end(), video_host::encode(m), fd); }
    // Takes the bytes as they are, for messages that encode would not produce.
    bool sendRaw(const QByteArray &bytes, int fd = -1) { return video_host::sendPacket(end(), bytes, fd); }

    // Declared before players, whose callback adds to it, so it is built first and destroyed last.
    std::vector<int> ends;
    RemoteVideoPlayers players;
};

// A shared-memory file of `bytes`, filled with `pixel`, sealed against shrinking unless told not to.
int slotFile(size_t bytes, quint32 pixel, bool sealed = true)
{
    // A memfd refuses further seals unless it was made with MFD_ALLOW_SEALING.
    const int fd = ::memfd_create("test-slot", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0 || ::ftruncate(fd, off_t(bytes)) != 0)
        return -1;
    void *data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED)
        return -1;
    for (size_t i = 0; i + 4 <= bytes; i += 4)
        std::memcpy(static_cast<char *>(data) + i, &pixel, 4);
    ::munmap(data, bytes);
    // Without the shrink seal, the sender could cut the file after the client mapped it, and a
    // read past the new end raises SIGBUS. Writing stays possible, as reusing a slot needs.
    if (sealed)
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
    // The caller closes the descriptor once it is sent; the receiver gets one of its own, so the
    // memory lives on.
    return fd;
}

Message frameMessage(quint32 player, quint32 slot, quint32 width = 32, quint32 height = 16)
{
    Message m;
    m.kind = Kind::Frame;
    m.player = player;
    // The stride is 4 bytes a pixel with no padding: 32 × 16 gives 128 a row and 2,048 in total,
    // the size the tests give a fitting slot.
    m.frame = {slot, width, height, width * 4, quint32(QImage::Format_ARGB32)};
    return m;
}

TEST(RemoteVideoPlayerTest, FramesComeThroughSharedSlotsAndOnlyTheNewestIsConverted)
{
    FakeHost host;
    auto player = host.players.createPlayer();
    const std::optional<Message> created = host.nextOf(Kind::Create);
    ASSERT_TRUE(created);
    QSignalSpy frames(player.get(), &VideoPlaybackService::frameChanged);
    // Three frames in three slots, all before the client's next turn: only the last one is converted, the
    // other two go back unseen.
    const quint32 colours[] = {0xff102030, 0xff405060, 0xff7080a0};
    for (quint32 slot = 0; slot < 3; ++slot) {
        const int fd = slotFile(32 * 16 * 4, colours[slot]);
        ASSERT_TRUE(host.send(frameMessage(created->player, slot), fd));
        ::close(fd);
    }
    ASSERT_TRUE(test_wait::forSpy(frames));
    // Draining after the first signal gives a wrongly converted second frame the time to show up.
    test_wait::drain();
    EXPECT_EQ(frames.count(), 1);
    EXPECT_EQ(player->currentFrame().size(), QSize(32, 16));
    EXPECT_EQ(player->currentFrame().pixel(5, 5), colours[2]);
    std::vector<qint64> released;
    for (int i = 0; i < 3; ++i) {
        const std::optional<Message> m = host.nextOf(Kind::Release);
        ASSERT_TRUE(m);
        // A Release carries the slot in number. The slot whose frame is shown comes back as well,
        // since the player's image no longer needs it.
        released.push_back(m->number);
    }
    EXPECT_EQ(released, (std::vector<qint64>{0, 1, 2}));
    // A slot given back is written again without its descriptor; the image taken before stays as it was.
    const QImage kept = player->currentFrame();
    // No descriptor goes along this time, so the client must still have slot 0 from the first
    // round. The file still holds colours[0], as nothing wrote to it since.
    ASSERT_TRUE(host.send(frameMessage(created->player, 0)));
    ASSERT_TRUE(test_wait::forSpy(frames, 2));
    EXPECT_EQ(player->currentFrame().pixel(0, 0), colours[0]);
    EXPECT_EQ(kept.pixel(0, 0), colours[2]);
}

Message event(quint32 player, quint64 seq, video_host::Event what, video_host::State state)
{
    Message m;
    m.kind = Kind::Event;
    m.player = player;
    // seq names the last command the host had handled when it spoke; the tests copy it from a
    // message the client sent.
    m.seq = seq;
    m.number = qint64(what);
    m.state = state;
    return m;
}

// The host's state stands unless it predates a command the player sent since: a state from before a play
// does not take the play back, nor one from before an open make the new source look ready.
TEST(RemoteVideoPlayerTest, AStateFromBeforeTheLastCommandDoesNotUndoIt)
{
    FakeHost host;
    auto player = host.players.createPlayer();
    const std::optional<Message> created = host.nextOf(Kind::Create);
    ASSERT_TRUE(created);
    const quint32 id = created->player;
    QSignalSpy changed(player.get(), &VideoPlaybackService::changed);
    QSignalSpy ready(player.get(), &VideoPlaybackService::initialized);

    player->open(QUrl(QStringLiteral("file:///a.mp4")));
    const std::optional<Message> open = host.nextOf(Kind::Open);
    ASSERT_TRUE(open);
    // The state starts with position, duration, readiness and playing, as the checks below bear
    // out.
    ASSERT_TRUE(host.send(event(id, open->seq, video_host::Event::Initialized, {0, 2000, true, false, false})));
    ASSERT_TRUE(test_wait::forSpy(ready));
    EXPECT_TRUE(player->isInitialized());
    EXPECT_EQ(player->durationMs(), 2000);

    player->play();
    EXPECT_TRUE(player->isPlaying());
    const std::optional<Message> play = host.nextOf(Kind::Play);
    ASSERT_TRUE(play);
    const int before = int(changed.count());
    // Carries the seq of the open, older than the play's, with playing false. It still raises
    // changed, so its arrival can be waited for, but it must not stop the player.
    ASSERT_TRUE(host.send(event(id, open->seq, video_host::Event::Changed, {40, 2000, true, false, false})));
    ASSERT_TRUE(test_wait::forSpy(changed, before + 1));
    EXPECT_TRUE(player->isPlaying()) << "a state from before the play";
    ASSERT_TRUE(host.send(event(id, play->seq, video_host::Event::Changed, {500, 2000, true, true, false})));
    ASSERT_TRUE(test_wait::forSpy(changed, before + 2));
    EXPECT_EQ(player->positionMs(), 500);
    // The same playing = false now counts, because its seq is that of the play.
    ASSERT_TRUE(host.send(event(id, play->seq, video_host::Event::Changed, {520, 2000, true, false, false})));
    ASSERT_TRUE(test_wait::forSpy(changed, before + 3));
    EXPECT_FALSE(player->isPlaying()) << "the host stopped after the play (the clip ended)";

    player->open(QUrl(QStringLiteral("file:///b.mp4")));
    EXPECT_FALSE(player->isInitialized());
    const std::optional<Message> reopen = host.nextOf(Kind::Open);
    ASSERT_TRUE(reopen);
    ASSERT_TRUE(host.send(event(id, play->seq, video_host::Event::Initialized, {0, 2000, true, false, false})));
    // Nothing is expected to be signalled, so there is no signal to wait for; the event loop is
    // run instead.
    test_wait::drain();
    EXPECT_EQ(ready.count(), 1) << "the old source's readiness";
    EXPECT_FALSE(player->isInitialized());
    ASSERT_TRUE(host.send(event(id, reopen->seq, video_host::Event::Initialized, {0, 3000, true, false, false})));
    ASSERT_TRUE(test_wait::forSpy(ready, 2));
    EXPECT_TRUE(player->isInitialized());
    EXPECT_EQ(player->durationMs(), 3000);
}

// What a broken or hostile host may send; each gives the host up: its player fails and nothing crashes.
struct Garbage {
    const char *name;
    std::function<bool(FakeHost &, quint32 player)> send;
};

TEST(RemoteVideoPlayerTest, GarbageFromTheHostIsRefusedAndTheHostGivenUp)
{
    const std::vector<Garbage> cases{
        {"too short", [](FakeHost &h, quint32) { return h.sendRaw(QByteArray("abc")); }},
        {"of no known kind",
         [](FakeHost &h, quint32 p) {
             Message m;
             m.kind = Kind::Event;
             m.player = p;
             QByteArray bytes = video_host::encode(m);
             const quint32 unknown = 4242;
             // The kind sits in the first four bytes, and the rest stays as encoded.
             std::memcpy(bytes.data(), &unknown, 4);
             return h.sendRaw(bytes);
         }},
        {"longer than any message", [](FakeHost &h, quint32) {
             return h.sendRaw(QByteArray(video_host::kMaxMessage + 100, 'x'));
         }},
        {"a state with bytes after it",
         [](FakeHost &h, quint32 p) {
             Message m;
             m.kind = Kind::Event;
             m.player = p;
             m.number = qint64(video_host::Event::Changed);
             return h.sendRaw(video_host::encode(m) + "trailing");
         }},
        {"a command, which only the client sends",
         [](FakeHost &h, quint32 p) {
             Message m;
             m.kind = Kind::Play;
             m.player = p;
             return h.send(m);
         }},
        {"for a player never made",
         [](FakeHost &h, quint32 p) {
             Message m;
             m.kind = Kind::Event;
             m.player = p + 1000;
             m.number = qint64(video_host::Event::Changed);
             return h.send(m);
         }},
        {"a frame in a slot never shared", [](FakeHost &h, quint32 p) { return h.send(frameMessage(p, 1)); }},
        {"a frame in a slot past the last",
         [](FakeHost &h, quint32 p) {
             const int fd = slotFile(32 * 16 * 4, 0xffffffff);
             const bool sent = h.send(frameMessage(p, 7), fd);
             ::close(fd);
             return sent;
         }},
        {"a frame larger than its slot",
         [](FakeHost &h, quint32 p) {
             const int fd = slotFile(1000, 0xffffffff);
             // 320 × 240 at 4 bytes a pixel needs 307,200 bytes, and the slot has 1,000.
             const bool sent = h.send(frameMessage(p, 0, 320, 240), fd);
             ::close(fd);
             return sent;
         }},
        {"a frame of huge size",
         [](FakeHost &h, quint32 p) {
             const int fd = slotFile(4096, 0xffffffff);
             // The stride of 400,000 still fits in 32 bits, but 100,000 rows of it are
             // 40,000,000,000 bytes, which do not, so a size worked out in 32 bits would wrap to a
             // smaller number.
             const bool sent = h.send(frameMessage(p, 0, 100000, 100000), fd);
             ::close(fd);
             return sent;
         }},
        {"a slot that could shrink under the mapping",
         [](FakeHost &h, quint32 p) {
             const int fd = slotFile(32 * 16 * 4, 0xffffffff, false);
             const bool sent = h.send(frameMessage(p, 0), fd);
             ::close(fd);
             return sent;
         }},
        {"a slot that is no file",
         [](FakeHost &h, quint32 p) {
             int pipeEnds[2];
             if (::pipe(pipeEnds) != 0)
                 return false;
             // A pipe is a good descriptor, but it has no size and cannot be mapped.
             const bool sent = h.send(frameMessage(p, 0), pipeEnds[0]);
             ::close(pipeEnds[0]);
             ::close(pipeEnds[1]);
             return sent;
         }},
        {"a stride shorter than a row",
         [](FakeHost &h, quint32 p) {
             const int fd = slotFile(32 * 16 * 4, 0xffffffff);
             Message m = frameMessage(p, 0);
             // A row of 32 pixels takes 128 bytes. With a stride of 8, sixteen rows come to 128
             // bytes and would fit in the slot, so a check of the total alone would pass.
             m.frame.stride = 8;
             const bool sent = h.send(m, fd);
             ::close(fd);
             return sent;
         }},
        {"a frame in a format of another pixel size",
         [](FakeHost &h, quint32 p) {
             const int fd = slotFile(32 * 16 * 4, 0xffffffff);
             Message m = frameMessage(p, 0);
             // Indexed8 takes one byte a pixel, while stride and slot are laid out for four.
             m.frame.format = quint32(QImage::Format_Indexed8);
             const bool sent = h.send(m, fd);
             ::close(fd);
             return sent;
         }},
    };
    for (const Garbage &garbage : cases) {
        SCOPED_TRACE(garbage.name);
        FakeHost host;
        auto player = host.players.createPlayer();
        const std::optional<Message> created = host.nextOf(Kind::Create);
        ASSERT_TRUE(created);
        QSignalSpy errors(player.get(), &VideoPlaybackService::errorOccurred);
        QSignalSpy frames(player.get(), &VideoPlaybackService::frameChanged);
        ASSERT_TRUE(garbage.send(host, created->player));
        ASSERT_TRUE(test_wait::forSpy(errors));
        EXPECT_EQ(errors.first().first().toString(), QStringLiteral("视频播放失败"));
        // The event loop runs once more because the error must come once and no frame may follow
        // it.
        test_wait::drain();
        EXPECT_EQ(frames.count(), 0);
        EXPECT_EQ(errors.count(), 1);
        // The next player is given a new host.
        auto next = host.players.createPlayer();
        // The count is checked with no wait in between, so createPlayer itself asks for the new
        // connection; nextOf then reads from that one.
        EXPECT_EQ(host.players.hostsStarted(), 2);
        EXPECT_TRUE(host.nextOf(Kind::Create));
    }
}

TEST(RemoteVideoPlayerTest, AHostThatDoesNotReadIsGivenUpWithoutBlocking)
{
    // next() is not called in this test, so nothing empties the socket. Up to 200 opens of 30,000
    // characters come to about 6 million; each open has to return, and the loop stops once the
    // error is told.
    FakeHost host;
    auto player = host.players.createPlayer();
    QSignalSpy errors(player.get(), &VideoPlaybackService::errorOccurred);
    const QString longAddress = QStringLiteral("file:///") + QString(30000, QLatin1Char('a'));
    // Far more than the socket holds and than the client keeps for a host that does not read.
    for (int i = 0; i < 200 && errors.isEmpty(); ++i)
        player->open(QUrl(longAddress));
    ASSERT_TRUE(test_wait::forSpy(errors));
    EXPECT_EQ(errors.first().first().toString(), QStringLiteral("视频播放失败"));
}

} // namespace
