/*
 * Carries messages between two processes as packets on a socket, optionally with a file descriptor
 * alongside. encode writes a fixed header and then the fields its kind calls for; sendPacket sends
 * the result whole. At the other end readPacket collects the bytes and the descriptor, and decode
 * accepts only a layout that encode could have produced. A frame's description passes decode on
 * its shape alone, so fits has to be asked before its sizes are used on mapped memory.
 */
#include "plugins/video_host/video_host_protocol.h"

#include <QImage>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace video_host {

namespace {

constexpr int kHeaderBytes = 16;

// Values go out in the machine's own byte order and without padding, which works because both ends
// of the socket run on one machine.
template <typename T> void put(QByteArray &out, T value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof(T));
}

// Reads a T at `at` when it fits, moving past it.
template <typename T> bool take(const QByteArray &in, int &at, T &value)
{
    if (at < 0 || in.size() - at < int(sizeof(T)))
        return false;
    // Copied rather than cast, since the offset need not be aligned for T.
    std::memcpy(&value, in.constData() + at, sizeof(T));
    at += int(sizeof(T));
    return true;
}

bool hasText(Kind kind)
{
    return kind == Kind::Open || kind == Kind::Error;
}

bool hasNumber(Kind kind)
{
    return kind == Kind::Seek || kind == Kind::SetLooping || kind == Kind::Release;
}

// Relies on the enum's order: a kind added outside these two ranges is refused by decode until it
// is covered here.
bool knownKind(quint32 kind)
{
    return (kind >= quint32(Kind::Create) && kind <= quint32(Kind::Quit)) ||
           (kind >= quint32(Kind::Event) && kind <= quint32(Kind::Frame));
}

} // namespace

// Field order and widths must match decode exactly. Text beyond kMaxText is cut here, whereas
// decode refuses it.
QByteArray encode(const Message &message)
{
    QByteArray out;
    out.reserve(kHeaderBytes + 32 + int(message.text.size()));
    put(out, quint32(message.kind));
    put(out, message.player);
    put(out, message.seq);
    if (hasText(message.kind))
        out.append(message.text.left(kMaxText));
    else if (hasNumber(message.kind))
        put(out, message.number);
    else if (message.kind == Kind::Event) {
        put(out, message.state.positionMs);
        put(out, message.state.durationMs);
        // An initialized, looping but paused player gives 1 | 4 = 5.
        put(out, quint32((message.state.initialized ? 1 : 0) | (message.state.playing ? 2 : 0) |
                         (message.state.looping ? 4 : 0)));
        put(out, quint32(message.number));
    } else if (message.kind == Kind::Frame) {
        put(out, message.frame.slot);
        put(out, message.frame.width);
        put(out, message.frame.height);
        put(out, message.frame.stride);
        put(out, message.frame.format);
    }
    return out;
}

std::optional<Message> decode(const QByteArray &bytes)
{
    if (bytes.size() < kHeaderBytes || bytes.size() > kMaxMessage)
        return std::nullopt;
    Message m;
    int at = 0;
    quint32 kind = 0;
    // The size check above guarantees the header is there, so these three results need no test.
    take(bytes, at, kind);
    take(bytes, at, m.player);
    take(bytes, at, m.seq);
    if (!knownKind(kind))
        return std::nullopt;
    m.kind = Kind(kind);
    bool ok = true;
    if (hasText(m.kind)) {
        if (bytes.size() - at > kMaxText)
            return std::nullopt;
        m.text = bytes.mid(at);
        // Text runs to the end of the packet, so its length is not sent; a bare header means empty
        // text.
        at = int(bytes.size());
    } else if (hasNumber(m.kind)) {
        ok = take(bytes, at, m.number);
    } else if (m.kind == Kind::Event) {
        quint32 flags = 0, event = 0;
        ok = take(bytes, at, m.state.positionMs) && take(bytes, at, m.state.durationMs) &&
             take(bytes, at, flags) && take(bytes, at, event);
        m.state.initialized = flags & 1;
        m.state.playing = flags & 2;
        m.state.looping = flags & 4;
        m.number = event;
        ok = ok && event >= quint32(Event::Initialized) && event <= quint32(Event::BufferingEnded) &&
             (flags & ~7u) == 0;
    } else if (m.kind == Kind::Frame) {
        ok = take(bytes, at, m.frame.slot) && take(bytes, at, m.frame.width) &&
             take(bytes, at, m.frame.height) && take(bytes, at, m.frame.stride) &&
             take(bytes, at, m.frame.format);
    }
    // Nothing may follow what the kind holds.
    if (!ok || at != bytes.size())
        return std::nullopt;
    return m;
}

// Each of these formats takes 32 bits a pixel, which the row arithmetic in fits depends on.
bool acceptedFormat(quint32 format)
{
    switch (QImage::Format(format)) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return true;
    default:
        return false;
    }
}

// Tells whether a described frame lies within mappedBytes. Slots count from 0, so kSlots itself is
// already out of range.
bool fits(const FrameInfo &info, qint64 mappedBytes)
{
    if (info.slot >= kSlots || !acceptedFormat(info.format))
        return false;
    if (info.width == 0 || info.height == 0 || info.width > kMaxWidth || info.height > kMaxHeight)
        return false;
    // Widened before multiplying so the product cannot wrap. At four bytes a pixel, a width of 100
    // gives a row of 400, and strides from 400 to 4496 in steps of 4 pass.
    const quint64 row = quint64(info.width) * kPixelBytes;
    // A stride a little past the row (alignment) is fine; one far past it is not a frame of this size.
    if (info.stride < row || info.stride > row + 4096 || info.stride % 4 != 0)
        return false;
    // A negative size is ruled out first, as the cast would turn it into a huge one.
    return mappedBytes >= 0 && quint64(info.stride) * info.height <= quint64(mappedBytes);
}

// Sends one packet, returning false with errno set on failure. With wait false a full socket fails
// at once; with wait true the call blocks until there is room. The kernel passes on a duplicate of
// fd, so the caller still owns its own.
bool sendPacket(int socket, const QByteArray &bytes, int fd, bool wait)
{
    iovec part{const_cast<char *>(bytes.constData()), size_t(bytes.size())};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        header.msg_control = control;
        header.msg_controllen = sizeof(control);
        cmsghdr *c = CMSG_FIRSTHDR(&header);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &fd, sizeof(int));
    }
    for (;;) {
        const ssize_t sent = ::sendmsg(socket, &header, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent == ssize_t(bytes.size()))
            return true;
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && wait && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd writable{socket, POLLOUT, 0};
            if (::poll(&writable, 1, -1) >= 0 || errno == EINTR)
                continue;
        }
        // A short send leaves errno untouched, so it is given a value for the caller to read.
        if (sent >= 0)
            errno = EMSGSIZE;
        return false;
    }
}

// Reads at most one packet without blocking. Errors other than a full stop for lack of data count
// as Closed. On success packet.fd holds the descriptor that came along, or -1.
ReadResult readPacket(int socket, Packet &packet)
{
    packet = Packet();
    // One byte more than allowed, so an oversized packet shows as got > kMaxMessage.
    QByteArray buffer(kMaxMessage + 1, Qt::Uninitialized);
    iovec part{buffer.data(), size_t(buffer.size())};
    msghdr header{};
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    // Room for a few descriptors, so a packet carrying more is seen (and they are closed) rather than cut.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 8)] = {};
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    ssize_t got = -1;
    do
        got = ::recvmsg(socket, &header, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? ReadResult::WouldBlock : ReadResult::Closed;
    int descriptors = 0;
    for (cmsghdr *c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        // The length includes the control header; two descriptors leave 8 bytes, hence a count of
        // 2.
        const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (size_t i = 0; i < count; ++i) {
            int fd = -1;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
            // Received descriptors are already open in this process, so those not kept must be
            // closed or they leak.
            if (descriptors++ == 0)
                packet.fd = fd;
            else
                ::close(fd);
        }
    }
    // A packet of no bytes is how the other end's close reads.
    if (got == 0) {
        if (packet.fd >= 0)
            ::close(packet.fd);
        packet.fd = -1;
        return ReadResult::Closed;
    }
    // A refused packet still counts as Packet, with no bytes and no descriptor, so the caller can
    // tell it from a closed socket.
    if (got > kMaxMessage || (header.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || descriptors > 1) {
        if (packet.fd >= 0)
            ::close(packet.fd);
        packet.fd = -1;
        packet.refused = true;
        return ReadResult::Packet;
    }
    buffer.truncate(int(got));
    packet.bytes = std::move(buffer);
    return ReadResult::Packet;
}

} // namespace video_host
