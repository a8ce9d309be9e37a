/*
 * Runs the video players of one client and relays between them and a socket. Packets come in
 * through readCommands(), which decodes them and passes them to apply(); the players' signals go
 * back out through sendEvent(), offerFrame() and send(). The signal handlers hold a player's
 * number rather than its pointer and look it up in m_players again, so a player already removed is
 * simply not found. A frame is copied into a shared-memory slot that stays busy until the client
 * releases it. Quit, a closed socket, an unreadable message and a failed send all end in stop().
 */
#include "plugins/video_host/video_host_server.h"

#include <QImage>
#include <QSocketNotifier>
#include <QUrl>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "plugins/video_playback_plugin.h"

using video_host::Kind;
using video_host::Message;

namespace {

// Players one client may have at once; a pager has three, a chat a few more.
constexpr size_t kMaxPlayers = 64;

struct Slot {
    int fd = -1;
    uchar *data = nullptr;
    size_t size = 0;
    bool busy = false;    // with the client, not given back yet
    bool shared = false;  // the client has its descriptor
};

void drop(Slot &slot)
{
    // The mapping and the descriptor are released separately, as closing one does not undo the
    // other. The reset also clears `shared`, so whatever file the slot gets next has its
    // descriptor sent again.
    if (slot.data)
        ::munmap(slot.data, slot.size);
    if (slot.fd >= 0)
        ::close(slot.fd);
    slot = Slot();
}

// A slot of `bytes` at least: a shared-memory file sealed so that it can no longer shrink or grow, which the
// client checks before it maps it.
bool allocate(Slot &slot, size_t bytes)
{
    // The old memory goes first, so a failure further down leaves an empty slot of size 0, which
    // the next frame tries to allocate again.
    drop(slot);
    const int fd = ::memfd_create("telvi-video-frame", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return false;
    void *data = MAP_FAILED;
    // The size has to be set before the seals, since F_SEAL_GROW forbids ftruncate() from
    // enlarging the file. F_SEAL_SEAL then fixes the set of seals itself. Writing is not sealed,
    // because the host keeps writing frames into its mapping.
    if (::ftruncate(fd, off_t(bytes)) == 0 &&
        ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
        data = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    slot.fd = fd;
    slot.data = static_cast<uchar *>(data);
    slot.size = bytes;
    return true;
}

} // namespace

struct VideoHostServer::Hosted {
    VideoPlaybackPlugin player;
    // Number of the last command applied to this player; it goes out with its events, errors and
    // frames.
    quint64 appliedSeq = 0;
    std::array<Slot, video_host::kSlots> frames;
    // Set when a frame found every slot busy; the next Release then offers the player's current
    // frame.
    bool frameWaiting = false;

    ~Hosted()
    {
        for (Slot &slot : frames)
            drop(slot);
    }
};

VideoHostServer::VideoHostServer(int socket, QObject *parent) : QObject(parent), m_socket(socket)
{
    m_reading = new QSocketNotifier(socket, QSocketNotifier::Read, this);
    connect(m_reading, &QSocketNotifier::activated, this, &VideoHostServer::readCommands);
}

VideoHostServer::~VideoHostServer()
{
    m_players.clear();
    if (m_socket >= 0)
        ::close(m_socket);
}

void VideoHostServer::stop()
{
    // Several paths can lead here, a failed send in the middle of a command among them, so
    // finished() is emitted once only. The notifier is switched off because a closed socket stays
    // readable and would keep firing.
    if (m_stopped)
        return;
    m_stopped = true;
    m_reading->setEnabled(false);
    emit finished();
}

void VideoHostServer::readCommands()
{
    // At most 256 packets are taken per wake-up, so a busy client cannot keep the event loop from
    // the players. The notifier fires again while packets are left. m_stopped is checked each
    // round because apply() may have stopped the server.
    for (int i = 0; i < 256 && !m_stopped; ++i) {
        video_host::Packet packet;
        const video_host::ReadResult read = video_host::readPacket(m_socket, packet);
        if (read == video_host::ReadResult::WouldBlock)
            return;
        if (read == video_host::ReadResult::Closed) {
            stop();
            return;
        }
        // No command carries a descriptor, so one that comes along is closed here, or it would
        // stay open in the host.
        if (packet.fd >= 0)
            ::close(packet.fd);
        const std::optional<Message> message = packet.refused ? std::nullopt : video_host::decode(packet.bytes);
        // Only the client writes here; a message that cannot be read means it is not the client any more.
        if (!message || message->kind >= Kind::Event) {
            stop();
            return;
        }
        apply(*message);
    }
}

void VideoHostServer::apply(const Message &message)
{
    if (message.kind == Kind::Quit) {
        stop();
        return;
    }
    if (message.kind == Kind::Create) {
        // A number already in use is refused with the same error as the player limit, and the
        // existing player stays as it is.
        if (m_players.count(message.player) || m_players.size() >= kMaxPlayers) {
            Message refused;
            refused.kind = Kind::Error;
            refused.player = message.player;
            refused.text = QByteArrayLiteral("too many players");
            send(refused);
            return;
        }
        auto hosted = std::make_unique<Hosted>();
        const quint32 id = message.player;
        VideoPlaybackPlugin *player = &hosted->player;
        connect(player, &VideoPlaybackService::initialized, this,
                [this, id] { sendEvent(id, video_host::Event::Initialized); });
        connect(player, &VideoPlaybackService::changed, this,
                [this, id] { sendEvent(id, video_host::Event::Changed); });
        connect(player, &VideoPlaybackService::bufferingChanged, this, [this, id](bool buffering) {
            sendEvent(id, buffering ? video_host::Event::BufferingStarted : video_host::Event::BufferingEnded);
        });
        connect(player, &VideoPlaybackService::errorOccurred, this, [this, id](const QString &text) {
            const auto it = m_players.find(id);
            Message error;
            error.kind = Kind::Error;
            error.player = id;
            error.seq = it != m_players.end() ? it->second->appliedSeq : 0;
            // Cut to kMaxText bytes, the longest text the protocol allows, so that a long error
            // still reaches the client.
            error.text = text.toUtf8().left(video_host::kMaxText);
            send(error);
        });
        connect(player, &VideoPlaybackService::frameChanged, this, [this, id] { offerFrame(id); });
        m_players.emplace(id, std::move(hosted));
        return;
    }
    const auto it = m_players.find(message.player);
    if (it == m_players.end())
        return;
    Hosted &hosted = *it->second;
    if (message.kind == Kind::Destroy) {
        // What the player says while it stops is for nobody any more.
        QObject::disconnect(&hosted.player, nullptr, this, nullptr);
        m_players.erase(it);
        // The decoders' memory goes back to the system now, not when this program ends.
        ::malloc_trim(0);
        // Destroy and Release return before appliedSeq is updated, so neither counts as an applied
        // command in later messages.
        return;
    }
    if (message.kind == Kind::Release) {
        // The slot number comes from the client and is checked before it is used as an index; one
        // out of range frees nothing.
        if (message.number >= 0 && message.number < qint64(video_host::kSlots))
            hosted.frames[size_t(message.number)].busy = false;
        if (hosted.frameWaiting)
            offerFrame(message.player);
        return;
    }
    // The state sent while a command runs already includes it.
    hosted.appliedSeq = message.seq;
    switch (message.kind) {
    case Kind::Open:
        hosted.player.open(QUrl::fromEncoded(message.text));
        break;
    case Kind::Play:
        hosted.player.play();
        break;
    case Kind::Pause:
        hosted.player.pause();
        break;
    case Kind::Seek:
        hosted.player.seek(message.number);
        break;
    case Kind::SetLooping:
        hosted.player.setLooping(message.number != 0);
        break;
    default:
        break;
    }
}

void VideoHostServer::send(const Message &message, int fd)
{
    if (m_stopped)
        return;
    // The client reads on its own; waiting for room is waiting for it. A client that is gone ends the host.
    if (!video_host::sendPacket(m_socket, video_host::encode(message), fd, true))
        stop();
}

void VideoHostServer::sendEvent(quint32 id, video_host::Event event)
{
    const auto it = m_players.find(id);
    if (it == m_players.end())
        return;
    const VideoPlaybackPlugin &player = it->second->player;
    Message m;
    m.kind = Kind::Event;
    m.player = id;
    m.seq = it->second->appliedSeq;
    m.number = qint64(event);
    m.state.positionMs = player.positionMs();
    m.state.durationMs = player.durationMs();
    m.state.initialized = player.isInitialized();
    m.state.playing = player.isPlaying();
    m.state.looping = player.isLooping();
    send(m);
}

void VideoHostServer::offerFrame(quint32 id)
{
    // Also called from apply() after a Release, not just on a new frame. Either way it reads the
    // player's current frame, so frames that came and went while all slots were busy are skipped.
    const auto it = m_players.find(id);
    if (it == m_players.end())
        return;
    Hosted &hosted = *it->second;
    QImage image = hosted.player.currentFrame();
    if (image.isNull())
        return;
    if (!video_host::acceptedFormat(quint32(image.format())))
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Rows are packed without padding in the slot: 1920 × 1080 gives a stride of 7680 and 8294400
    // bytes.
    const size_t row = size_t(image.width()) * video_host::kPixelBytes;
    const size_t bytes = row * size_t(image.height());
    video_host::FrameInfo info;
    info.width = quint32(image.width());
    info.height = quint32(image.height());
    info.stride = quint32(row);
    info.format = quint32(image.format());
    // Prefer a free slot already large enough; else the first free one, made larger.
    int chosen = -1;
    for (size_t i = 0; i < hosted.frames.size(); ++i) {
        const Slot &slot = hosted.frames[i];
        if (slot.busy)
            continue;
        // The first free slot is taken, then exchanged once for one that is large enough. If
        // 8294400 bytes are needed and the free slots hold 0, 8294400 and 33177600, the choice
        // moves from the first to the second and stays there, as the second already fits.
        if (chosen < 0 || (slot.size >= bytes && hosted.frames[size_t(chosen)].size < bytes))
            chosen = int(i);
    }
    if (chosen < 0) {
        hosted.frameWaiting = true;
        return;
    }
    hosted.frameWaiting = false;
    info.slot = quint32(chosen);
    // Checked before any memory is allocated; a frame outside the protocol's bounds is dropped
    // without taking a slot.
    if (!video_host::fits(info, qint64(bytes)))
        return;
    Slot &slot = hosted.frames[size_t(chosen)];
    // Only a slot that is not with the client gets here, so its memory may be replaced.
    if (slot.size < bytes && !allocate(slot, bytes))
        return;
    // Copied row by row, because the image's own rows may be longer than the packed ones.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(slot.data + size_t(y) * row, image.constScanLine(y), row);
    slot.busy = true;
    Message m;
    m.kind = Kind::Frame;
    m.player = id;
    m.seq = hosted.appliedSeq;
    m.frame = info;
    // The descriptor goes along once per allocation; later frames in the same slot are sent with
    // its number alone.
    send(m, slot.shared ? -1 : slot.fd);
    slot.shared = true;
}
