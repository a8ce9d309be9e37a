#include "plugins/remote_video_player.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <utility>

#include "plugins/video_host/video_host_protocol.h"

#ifndef TELVI_VIDEO_HOST_BUILT
#define TELVI_VIDEO_HOST_BUILT ""
#endif

using video_host::Kind;
using video_host::Message;

namespace {

// Packets read in one turn of the event loop before others get theirs; the rest wait for the next turn.
constexpr int kPacketsPerTurn = 256;
// Commands the host has not taken yet: a host that lets this much pile up does not read and is given up.
constexpr qint64 kMaxUnsentBytes = 4 * 1024 * 1024;
// A host asked to quit that is still there after this is killed.
constexpr int kQuitBoundMs = 5000;
// The largest slot a frame may come in.
constexpr qint64 kMaxSlotBytes =
    qint64(video_host::kMaxWidth * video_host::kPixelBytes + 4096) * video_host::kMaxHeight;

class RemoteVideoPlayer;

} // namespace

// The connection to the video host: starts it, carries the players' commands to it and its messages to them,
// and ends it once no player is left.
class VideoHostLink : public QObject, public std::enable_shared_from_this<VideoHostLink> {
public:
    explicit VideoHostLink(RemoteVideoOptions options) : m_options(std::move(options))
    {
        m_grace.setSingleShot(true);
        QObject::connect(&m_grace, &QTimer::timeout, this, [this] {
            if (m_players.empty())
                endSession(true);
        });
    }
    ~VideoHostLink() override
    {
        endSession(true);
        // Still-running hosts go with their process objects (killed and reaped by QProcess).
        for (QProcess *process : std::as_const(m_retiring)) {
            process->disconnect(this);
            process->waitForFinished(500);
            delete process;
        }
    }

    // A new player's number; starts the host when none runs. Answers 0 when it cannot be started.
    quint32 attach(RemoteVideoPlayer *player);
    void detach(quint32 id);
    // Sends a command; answers its number (0 when no host took it).
    quint64 send(Message message, int fd = -1);

    qint64 hostPid() const
    {
        return m_session && m_session->process ? m_session->process->processId() : 0;
    }
    int hostsStarted() const { return m_started; }

private:
    struct Session {
        int socket = -1;
        QSocketNotifier *reading = nullptr;
        QSocketNotifier *writing = nullptr;
        QProcess *process = nullptr;
        std::deque<QByteArray> unsent;
        qint64 unsentBytes = 0;
    };

    bool startSession();
    // The host is given up: its players learn it (errorOccurred) and the next player starts a new one.
    void fail();
    // Closes the socket; the host is asked to quit (`quit`) or killed, and reaped when it has gone.
    void endSession(bool quit);
    void readMessages();
    void flush();
    void dispatch(const Message &message, int fd);

    RemoteVideoOptions m_options;
    std::unique_ptr<Session> m_session;
    std::map<quint32, RemoteVideoPlayer *> m_players;
    std::vector<QProcess *> m_retiring;
    QTimer m_grace;
    quint32 m_nextId = 1;
    quint64 m_nextSeq = 1;
    int m_started = 0;
};

namespace {

// A player whose media runs in the video host. Its getters answer from what the host last said, except for
// the changes this player asked for that the host has not confirmed yet (playing, looping, position).
class RemoteVideoPlayer : public VideoPlaybackService {
public:
    explicit RemoteVideoPlayer(std::shared_ptr<VideoHostLink> link) : m_link(std::move(link))
    {
        m_id = m_link->attach(this);
        if (m_id == 0)
            hostLost();
    }
    ~RemoteVideoPlayer() override
    {
        if (m_id != 0)
            m_link->detach(m_id);
        for (Mapping &mapping : m_mappings)
            unmap(mapping);
    }

    void open(const QUrl &source) override
    {
        m_state.initialized = false;
        // Without a host the source cannot be opened: whoever waits for it learns so, as of any source
        // that cannot be read.
        if (m_id == 0) {
            QMetaObject::invokeMethod(
                this, [this] { emit errorOccurred(RemoteVideoFailureMessage()); }, Qt::QueuedConnection);
            return;
        }
        Message m = command(Kind::Open);
        m.text = source.toEncoded();
        if (m.text.size() > video_host::kMaxText) {
            QMetaObject::invokeMethod(
                this, [this] { emit errorOccurred(QStringLiteral("视频地址过长")); }, Qt::QueuedConnection);
            return;
        }
        m_openSeq = m_sentSeq = sendCommand(m);
    }
    void play() override { setPlaying(true, Kind::Play); }
    void pause() override { setPlaying(false, Kind::Pause); }
    void seek(qint64 positionMs) override
    {
        m_state.positionMs = positionMs;
        Message m = command(Kind::Seek);
        m.number = positionMs;
        m_sentSeq = sendCommand(m);
    }
    void setLooping(bool looping) override
    {
        m_state.looping = looping;
        Message m = command(Kind::SetLooping);
        m.number = looping ? 1 : 0;
        m_sentSeq = sendCommand(m);
    }

    bool isInitialized() const override { return m_state.initialized; }
    bool isPlaying() const override { return m_state.playing; }
    bool isLooping() const override { return m_state.looping; }
    qint64 positionMs() const override { return m_state.positionMs; }
    qint64 durationMs() const override { return m_state.durationMs; }
    QImage currentFrame() const override { return m_frame; }

    // The host's messages for this player. A message that breaks the rules answers false (the host is then
    // given up); `fd` is this player's to keep or close.
    bool take(const Message &message, int fd)
    {
        switch (message.kind) {
        case Kind::Event:
            onEvent(message);
            return fd < 0 || (::close(fd), false);
        case Kind::Error:
            emit errorOccurred(QString::fromUtf8(message.text.left(4096)));
            return fd < 0 || (::close(fd), false);
        case Kind::Frame:
            return onFrame(message.frame, fd);
        default:
            if (fd >= 0)
                ::close(fd);
            return false;
        }
    }

    // The host is gone: this player can no longer play.
    void hostLost()
    {
        m_id = 0;
        const bool wasPlaying = std::exchange(m_state.playing, false);
        QMetaObject::invokeMethod(
            this,
            [this, wasPlaying] {
                if (wasPlaying)
                    emit changed();
                emit errorOccurred(RemoteVideoFailureMessage());
            },
            Qt::QueuedConnection);
    }

private:
    struct Mapping {
        const uchar *data = nullptr;
        qint64 size = 0;
    };

    Message command(Kind kind) const
    {
        Message m;
        m.kind = kind;
        m.player = m_id;
        return m;
    }
    quint64 sendCommand(const Message &m) { return m_id != 0 ? m_link->send(m) : m_sentSeq; }

    void setPlaying(bool playing, Kind kind)
    {
        const bool was = std::exchange(m_state.playing, m_id != 0 && playing);
        m_sentSeq = sendCommand(command(kind));
        if (was != m_state.playing)
            emit changed();
    }

    void onEvent(const Message &m)
    {
        // Of a source opened before the last open: nothing of it applies any more.
        if (m.seq < m_openSeq)
            return;
        m_state.durationMs = std::max<qint64>(0, m.state.durationMs);
        m_state.initialized = m.state.initialized;
        if (m.seq >= m_sentSeq) {
            m_state.playing = m.state.playing;
            m_state.looping = m.state.looping;
            m_state.positionMs = std::max<qint64>(0, m.state.positionMs);
        }
        switch (video_host::Event(m.number)) {
        case video_host::Event::Initialized:
            emit initialized();
            break;
        case video_host::Event::Changed:
            emit changed();
            break;
        case video_host::Event::BufferingStarted:
        case video_host::Event::BufferingEnded:
            if (const bool buffering = m.number == qint64(video_host::Event::BufferingStarted);
                buffering != m_buffering) {
                m_buffering = buffering;
                emit bufferingChanged(buffering);
            }
            break;
        }
    }

    bool onFrame(const video_host::FrameInfo &info, int fd)
    {
        if (info.slot >= video_host::kSlots || int(info.slot) == m_pending) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        Mapping &mapping = m_mappings[info.slot];
        if (fd >= 0) {
            Mapping fresh = map(fd);
            ::close(fd);
            if (!fresh.data)
                return false;
            unmap(mapping);
            mapping = fresh;
        }
        if (!mapping.data || !video_host::fits(info, mapping.size))
            return false;
        // Only the newest frame is converted: one still waiting goes back unseen.
        if (m_pending >= 0)
            giveBack(quint32(m_pending));
        m_pending = int(info.slot);
        m_pendingInfo = info;
        if (!m_conversionQueued) {
            m_conversionQueued = true;
            QMetaObject::invokeMethod(this, [this] { takeNewestFrame(); }, Qt::QueuedConnection);
        }
        return true;
    }

    // Maps a slot the host sent: a shared-memory file sealed against shrinking (so it cannot be cut short
    // under the mapping), of a size a frame may have.
    static Mapping map(int fd)
    {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
            info.st_size > kMaxSlotBytes)
            return {};
        const int seals = ::fcntl(fd, F_GET_SEALS);
        if (seals < 0 || !(seals & F_SEAL_SHRINK))
            return {};
        void *data = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED)
            return {};
        return {static_cast<const uchar *>(data), qint64(info.st_size)};
    }
    static void unmap(Mapping &mapping)
    {
        if (mapping.data)
            ::munmap(const_cast<uchar *>(mapping.data), size_t(mapping.size));
        mapping = {};
    }

    void giveBack(quint32 slot)
    {
        Message m = command(Kind::Release);
        m.number = slot;
        sendCommand(m);
    }

    // The frame is copied out of its slot once, and the slot given back at once: the image stays the
    // caller's for as long as it likes without holding one of the host's few slots (which would stall it).
    void takeNewestFrame()
    {
        m_conversionQueued = false;
        if (m_pending < 0)
            return;
        const quint32 slot = quint32(std::exchange(m_pending, -1));
        const video_host::FrameInfo &info = m_pendingInfo;
        const Mapping &mapping = m_mappings[slot];
        QImage image(int(info.width), int(info.height), QImage::Format(info.format));
        if (!image.isNull() && mapping.data) {
            const size_t row = size_t(info.width) * video_host::kPixelBytes;
            for (quint32 y = 0; y < info.height; ++y)
                std::memcpy(image.scanLine(int(y)), mapping.data + size_t(y) * info.stride, row);
        }
        if (m_id != 0)
            giveBack(slot);
        if (image.isNull())
            return;
        m_frame = std::move(image);
        emit frameChanged();
    }

    std::shared_ptr<VideoHostLink> m_link;
    quint32 m_id = 0;
    video_host::State m_state;
    bool m_buffering = false;
    quint64 m_sentSeq = 0;
    quint64 m_openSeq = 0;
    std::array<Mapping, video_host::kSlots> m_mappings{};
    int m_pending = -1;
    video_host::FrameInfo m_pendingInfo;
    bool m_conversionQueued = false;
    QImage m_frame;
};

} // namespace

quint32 VideoHostLink::attach(RemoteVideoPlayer *player)
{
    m_grace.stop();
    if (!m_session && !startSession())
        return 0;
    const quint32 id = m_nextId++;
    Message m;
    m.kind = Kind::Create;
    m.player = id;
    send(m);
    // The send may have found the host gone.
    if (!m_session)
        return 0;
    m_players.emplace(id, player);
    return id;
}

void VideoHostLink::detach(quint32 id)
{
    if (m_players.erase(id) == 0)
        return;
    Message m;
    m.kind = Kind::Destroy;
    m.player = id;
    send(m);
    if (m_players.empty() && m_session)
        m_grace.start(std::max(0, m_options.graceMs));
}

quint64 VideoHostLink::send(Message message, int fd)
{
    if (!m_session)
        return 0;
    message.seq = m_nextSeq++;
    const QByteArray bytes = video_host::encode(message);
    Session &s = *m_session;
    if (s.unsent.empty()) {
        if (video_host::sendPacket(s.socket, bytes, fd))
            return message.seq;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            fail();
            return 0;
        }
    }
    s.unsentBytes += bytes.size();
    s.unsent.push_back(bytes);
    if (s.unsentBytes > kMaxUnsentBytes) {
        fail();
        return 0;
    }
    s.writing->setEnabled(true);
    return message.seq;
}

void VideoHostLink::flush()
{
    Session &s = *m_session;
    while (!s.unsent.empty()) {
        if (!video_host::sendPacket(s.socket, s.unsent.front())) {
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                fail();
            return;
        }
        s.unsentBytes -= s.unsent.front().size();
        s.unsent.pop_front();
    }
    s.writing->setEnabled(false);
}

bool VideoHostLink::startSession()
{
    ++m_started;
    int socket = -1;
    QProcess *process = nullptr;
    if (m_options.connect) {
        socket = m_options.connect();
    } else {
        const QString program = m_options.program.isEmpty() ? RemoteVideoPlayers::hostProgram() : m_options.program;
        int pair[2] = {-1, -1};
        if (!QFileInfo(program).isExecutable() ||
            ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
            qWarning("video host %s cannot be started", qPrintable(program));
            return false;
        }
        const int hostEnd = pair[1];
        process = new QProcess;
        process->setProgram(program);
        process->setArguments({QStringLiteral("--socket=%1").arg(hostEnd)});
        process->setStandardInputFile(QProcess::nullDevice());
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        // In the new process before it runs the host: its end of the pair stays open across exec, and it
        // ends with this process.
        process->setChildProcessModifier([hostEnd] {
            ::fcntl(hostEnd, F_SETFD, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        });
        process->start();
        ::close(hostEnd);
        socket = pair[0];
        if (process->state() == QProcess::NotRunning) {
            delete process;
            ::close(socket);
            return false;
        }
    }
    if (socket < 0) {
        delete process;
        return false;
    }
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL) | O_NONBLOCK);
    ::fcntl(socket, F_SETFD, FD_CLOEXEC);
    m_session = std::make_unique<Session>();
    Session *s = m_session.get();
    s->socket = socket;
    s->process = process;
    s->reading = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    s->writing = new QSocketNotifier(socket, QSocketNotifier::Write, this);
    s->writing->setEnabled(false);
    QObject::connect(s->reading, &QSocketNotifier::activated, this, [this] { readMessages(); });
    QObject::connect(s->writing, &QSocketNotifier::activated, this, [this] { flush(); });
    if (process) {
        QObject::connect(process, &QProcess::finished, this, [this, process] {
            if (m_session && m_session->process == process)
                fail();
        });
        QObject::connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart && m_session && m_session->process == process)
                fail();
        });
    }
    return true;
}

void VideoHostLink::fail()
{
    const std::map<quint32, RemoteVideoPlayer *> players = std::exchange(m_players, {});
    endSession(false);
    for (const auto &[id, player] : players)
        player->hostLost();
}

void VideoHostLink::endSession(bool quit)
{
    m_grace.stop();
    std::unique_ptr<Session> s = std::move(m_session);
    if (!s)
        return;
    if (quit) {
        Message m;
        m.kind = Kind::Quit;
        m.seq = m_nextSeq++;
        video_host::sendPacket(s->socket, video_host::encode(m));
    }
    // Not deleted here: this may run inside their own signal.
    for (QSocketNotifier *notifier : {s->reading, s->writing}) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    ::close(s->socket);
    QProcess *process = s->process;
    if (!process)
        return;
    process->disconnect(this);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    if (!quit)
        process->kill();
    // Reaped when it has gone; one that does not go in time is killed.
    m_retiring.push_back(process);
    QObject::connect(process, &QProcess::finished, this, [this, process] {
        std::erase(m_retiring, process);
        process->deleteLater();
    });
    QTimer::singleShot(kQuitBoundMs, process, [process] { process->kill(); });
}

void VideoHostLink::readMessages()
{
    // A player's signal may release the last player and the factory with it; this link lives to the end.
    const std::shared_ptr<VideoHostLink> keep = shared_from_this();
    for (int i = 0; i < kPacketsPerTurn && m_session; ++i) {
        video_host::Packet packet;
        switch (video_host::readPacket(m_session->socket, packet)) {
        case video_host::ReadResult::WouldBlock:
            return;
        case video_host::ReadResult::Closed:
            fail();
            return;
        case video_host::ReadResult::Packet:
            break;
        }
        const std::optional<Message> message =
            packet.refused ? std::nullopt : video_host::decode(packet.bytes);
        if (!message || message->kind < Kind::Event) {
            qWarning("video host: a malformed message; the host is given up");
            if (packet.fd >= 0)
                ::close(packet.fd);
            fail();
            return;
        }
        dispatch(*message, packet.fd);
    }
}

void VideoHostLink::dispatch(const Message &message, int fd)
{
    const auto it = m_players.find(message.player);
    // A player released while its messages were on the way.
    if (it == m_players.end()) {
        if (fd >= 0)
            ::close(fd);
        if (message.player >= m_nextId) {
            qWarning("video host: a message for a player never made; the host is given up");
            fail();
        }
        return;
    }
    if (!it->second->take(message, fd)) {
        qWarning("video host: a message that breaks the rules; the host is given up");
        fail();
    }
}

RemoteVideoPlayers::RemoteVideoPlayers(RemoteVideoOptions options)
    : m_link(std::make_shared<VideoHostLink>(std::move(options)))
{
}

RemoteVideoPlayers::~RemoteVideoPlayers() = default;

std::unique_ptr<VideoPlaybackService> RemoteVideoPlayers::createPlayer()
{
    return std::make_unique<RemoteVideoPlayer>(m_link);
}

QString RemoteVideoPlayers::hostProgram()
{
    if (const QString set = qEnvironmentVariable("TELVI_VIDEO_HOST"); !set.isEmpty())
        return set;
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("video_host"));
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QString::fromUtf8(TELVI_VIDEO_HOST_BUILT);
}

qint64 RemoteVideoPlayers::hostPid() const
{
    return m_link->hostPid();
}

int RemoteVideoPlayers::hostsStarted() const
{
    return m_link->hostsStarted();
}

QString RemoteVideoFailureMessage()
{
    return QStringLiteral("视频播放失败");
}
