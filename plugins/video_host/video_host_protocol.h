#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

// What the client and the video host (the program that runs the players, plugins/video_host/main.cpp) say to
// each other over one sequenced-packet socket pair: one message a packet, a fixed header and a payload of its
// kind. A frame's pixels do not go through the socket: they lie in a sealed shared-memory file of the host's
// (a slot), whose descriptor goes along with the first frame written into it.
namespace video_host {

// The descriptor number the host finds its end of the socket pair at.
inline constexpr int kSocketFd = 3;

// No message is longer (an address to open is the longest); a longer one is refused whole.
inline constexpr int kMaxMessage = 64 * 1024;
inline constexpr int kMaxText = 32 * 1024;
// Frames in flight per player: the host writes into at most this many slots before one is given back.
inline constexpr quint32 kSlots = 3;
// The largest frame either side accepts (8K UHD).
inline constexpr quint32 kMaxWidth = 7680;
inline constexpr quint32 kMaxHeight = 4320;
// Bytes per pixel of every format a frame may come in.
inline constexpr quint32 kPixelBytes = 4;

enum class Kind : quint32 {
    // Client to host.
    Create = 1,
    Open,       // text: the address
    Play,
    Pause,
    Seek,       // number: the position in ms
    SetLooping, // number: 0 or 1
    Destroy,
    Release, // number: the slot the client is done with
    Quit,
    // Host to client.
    Event = 100, // state, number: the event (below)
    Error,       // text: what the player said
    Frame,       // frame (below), with the slot's descriptor the first time the slot is written
};

// What a host's Event message says happened; its state comes along.
enum class Event : quint32 { Initialized = 1, Changed, BufferingStarted, BufferingEnded };

// A player's state as the host last saw it.
struct State {
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    bool initialized = false;
    bool playing = false;
    bool looping = false;
};

struct FrameInfo {
    quint32 slot = 0;
    quint32 width = 0;
    quint32 height = 0;
    quint32 stride = 0;
    quint32 format = 0; // a QImage::Format, one of acceptedFormat()'s
};

struct Message {
    Kind kind = Kind::Quit;
    quint32 player = 0;
    // The client numbers its commands; the host's messages carry the number of the last command it applied
    // to that player, so the client knows which of its own changes a state already includes.
    quint64 seq = 0;
    qint64 number = 0;
    State state;
    FrameInfo frame;
    QByteArray text;
};

QByteArray encode(const Message &message);
// The message in `bytes`; none when it is too short, too long, of no known kind or its text is too long.
std::optional<Message> decode(const QByteArray &bytes);

// Whether a frame of `info` may be read from a mapping of `mappedBytes`: a known format, a size within the
// bounds, a stride that holds a row, and every row within the mapping.
bool fits(const FrameInfo &info, qint64 mappedBytes);
// The image formats frames come in: four bytes a pixel, no palette.
bool acceptedFormat(quint32 format);

// Sends one packet, with `fd` attached unless it is -1. Unless `wait`, never blocks: answers false when the
// socket would block (errno EAGAIN) or is broken.
bool sendPacket(int socket, const QByteArray &bytes, int fd = -1, bool wait = false);

// One packet read: its bytes and the descriptor that came with it (owned by the reader, -1 for none).
struct Packet {
    QByteArray bytes;
    int fd = -1;
    // More than kMaxMessage bytes, or more than one descriptor: the packet was dropped whole.
    bool refused = false;
};
enum class ReadResult { Packet, WouldBlock, Closed };
// Reads one packet without blocking. Descriptors beyond the first are closed at once.
ReadResult readPacket(int socket, Packet &packet);

} // namespace video_host
