/*
 * Turns messages into bytes on a socket and back, and carries across the memory that requests and
 * events refer to by address. `write` and `frame` lay out the same bytes, which `read` takes from
 * a blocking descriptor and `take` from a gathered buffer. For memory, `copyRequestPayload` on one
 * side pairs with `pointRequestAt` on the other, and `detachEventPayload` with `pointEventAt`. For
 * audio and pictures both sides work out the size from the message's own fields, through
 * `audioBytes` and `rgbaBytes`, so a payload that disagrees with its description is noticed.
 * Nothing is kept between calls; a string whose address was put into a message must outlive that
 * message's use.
 */
#include "plugins/media_ffi/ffi_wire.h"

#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "audio_frame.pb.h"
#include "ffi.pb.h"
#include "room.pb.h"
#include "video_frame.pb.h"

namespace lk = livekit::proto;

namespace ffi_wire {

namespace {

// Loops because a stream socket may hand over fewer bytes than asked for. A length of zero
// succeeds without touching the descriptor, which is how an empty proto or payload is read.
bool readExactly(int fd, void *into, std::size_t length)
{
    auto *at = static_cast<char *>(into);
    while (length > 0) {
        const ssize_t got = ::read(fd, at, length);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero is the end of the stream, even in the middle of a message; what was already read is
        // then lost to the caller.
        if (got <= 0)
            return false;
        at += got;
        length -= std::size_t(got);
    }
    return true;
}

// The bytes of an address in this process, when its size is plausible.
bool copyFrom(std::uint64_t address, std::uint64_t length, std::string *into)
{
    // The size is judged before the address is used, so the max() that the size helpers return for
    // bad numbers is refused here. A zero address is accepted only with a zero length, giving an
    // empty string.
    if (length > kMaxPayload || (length > 0 && address == 0))
        return false;
    into->assign(reinterpret_cast<const char *>(std::uintptr_t(address)), std::size_t(length));
    return true;
}

std::uint64_t addressOf(const std::string &bytes)
{
    return std::uint64_t(std::uintptr_t(bytes.data()));
}

// The bytes of an audio buffer of 16-bit samples, or max() when its numbers overflow.
std::uint64_t audioBytes(std::uint64_t samplesPerChannel, std::uint64_t channels)
{
    // Both factors are bounded before they are multiplied, so the product stays far below what 64
    // bits hold. For example 480 samples of 2 channels give 480 * 2 * 2 = 1920 bytes.
    if (samplesPerChannel > kMaxPayload || channels > 64)
        return std::numeric_limits<std::uint64_t>::max();
    return samplesPerChannel * channels * 2;
}

// The bytes of a one-plane RGBA picture, or max() when its numbers are not those of one.
std::uint64_t rgbaBytes(const lk::VideoBufferInfo &info)
{
    const std::uint64_t width = info.width();
    // A missing or zero stride means rows without padding: 1280 by 720 gives a stride of 5120 and
    // 5120 * 720 = 3686400 bytes.
    const std::uint64_t stride = info.has_stride() && info.stride() ? info.stride() : width * 4;
    // A stride shorter than a row is refused, as rows would overlap. A height of zero passes and
    // yields zero bytes.
    if (info.type() != lk::RGBA || width == 0 || width > 16384 || info.height() > 16384 || stride < width * 4)
        return std::numeric_limits<std::uint64_t>::max();
    return stride * info.height();
}

} // namespace

// Sends the three parts straight from the caller's memory, without joining them first. False for a
// message over the bounds means nothing was sent; false after a failed send may leave part of a
// message on the stream, so the socket can't carry another one after it.
bool write(int fd, Kind kind, std::uint64_t value, const std::string &proto, const void *payload,
           std::size_t payloadLength)
{
    if (proto.size() > kMaxProto || payloadLength > kMaxPayload)
        return false;
    Header header;
    header.kind = std::uint32_t(kind);
    header.protoLength = std::uint32_t(proto.size());
    header.payloadLength = std::uint32_t(payloadLength);
    header.value = value;
    // The header goes out as it lies in memory, in the machine's own byte order, so both ends must
    // share its layout.
    iovec parts[3] = {{&header, sizeof header},
                      {const_cast<char *>(proto.data()), proto.size()},
                      {const_cast<void *>(payload), payloadLength}};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = 3;
    std::size_t left = sizeof header + proto.size() + payloadLength;
    while (left > 0) {
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        left -= std::size_t(sent);
        // A partial write: the parts still to go.
        std::size_t skip = std::size_t(sent);
        // Parts sent whole are stepped over and the first unfinished one is shortened. With 24,
        // 100 and 1920 bytes to go and 60 sent, the header uses up 24, and the remaining 36 move
        // the proto's start on, leaving 64 of it. Empty parts are stepped over too, since zero is
        // never less than their length.
        while (message.msg_iovlen > 0 && skip >= message.msg_iov[0].iov_len) {
            skip -= message.msg_iov[0].iov_len;
            ++message.msg_iov;
            --message.msg_iovlen;
        }
        if (message.msg_iovlen > 0) {
            message.msg_iov[0].iov_base = static_cast<char *>(message.msg_iov[0].iov_base) + skip;
            message.msg_iov[0].iov_len -= skip;
        }
    }
    return true;
}

std::string frame(Kind kind, std::uint64_t value, const std::string &proto, const void *payload,
                  std::size_t payloadLength)
{
    Header header;
    header.kind = std::uint32_t(kind);
    header.protoLength = std::uint32_t(proto.size());
    header.payloadLength = std::uint32_t(payloadLength);
    header.value = value;
    std::string bytes;
    bytes.reserve(sizeof header + proto.size() + payloadLength);
    bytes.append(reinterpret_cast<const char *>(&header), sizeof header);
    bytes.append(proto);
    bytes.append(static_cast<const char *>(payload), payloadLength);
    return bytes;
}

bool read(int fd, Message *message)
{
    Header header;
    if (!readExactly(fd, &header, sizeof header))
        return false;
    // Checked before the strings are resized, so a bad header can't cause a huge allocation.
    if (header.protoLength > kMaxProto || header.payloadLength > kMaxPayload)
        return false;
    message->kind = Kind(header.kind);
    message->value = header.value;
    message->proto.resize(header.protoLength);
    message->payload.resize(header.payloadLength);
    return readExactly(fd, message->proto.data(), message->proto.size()) &&
           readExactly(fd, message->payload.data(), message->payload.size());
}

// Leaves `buffer` as it is; the caller moves `from` on by `used` and calls again until it gets
// `partial`. `used` and `message` are set only when a whole message is there. An oversized header
// is `invalid` as soon as its 24 bytes have come, without waiting for the body.
Taken take(const std::string &buffer, std::size_t from, std::size_t *used, Message *message)
{
    if (buffer.size() < from + sizeof(Header))
        return Taken::partial;
    Header header;
    // Copied out rather than read in place, because a message may start at any offset and so be
    // misaligned for a Header.
    std::memcpy(&header, buffer.data() + from, sizeof header);
    if (header.protoLength > kMaxProto || header.payloadLength > kMaxPayload)
        return Taken::invalid;
    const std::size_t whole = sizeof header + std::size_t(header.protoLength) + header.payloadLength;
    // The subtraction can't wrap: the check above has shown that at least a header lies beyond
    // `from`.
    if (buffer.size() - from < whole)
        return Taken::partial;
    const char *at = buffer.data() + from + sizeof header;
    message->kind = Kind(header.kind);
    message->value = header.value;
    message->proto.assign(at, header.protoLength);
    message->payload.assign(at + header.protoLength, header.payloadLength);
    *used = whole;
    return Taken::message;
}

// The request itself is left alone, so it still holds this process's address when serialised;
// `pointRequestAt` overwrites it at the other end.
bool copyRequestPayload(const lk::FfiRequest &request, std::string *payload)
{
    payload->clear();
    switch (request.message_case()) {
    case lk::FfiRequest::kCaptureAudioFrame: {
        const auto &buffer = request.capture_audio_frame().buffer();
        return copyFrom(buffer.data_ptr(), audioBytes(buffer.samples_per_channel(), buffer.num_channels()),
                        payload);
    }
    case lk::FfiRequest::kCaptureVideoFrame:
        return copyFrom(request.capture_video_frame().buffer().data_ptr(),
                        rgbaBytes(request.capture_video_frame().buffer()), payload);
    case lk::FfiRequest::kPublishData:
        return copyFrom(request.publish_data().data_ptr(), request.publish_data().data_len(), payload);
    case lk::FfiRequest::kApmProcessStream:
        return copyFrom(request.apm_process_stream().data_ptr(), request.apm_process_stream().size(), payload);
    case lk::FfiRequest::kApmProcessReverseStream:
        return copyFrom(request.apm_process_reverse_stream().data_ptr(),
                        request.apm_process_reverse_stream().size(), payload);
    default:
        return true;
    }
}

// The size must match exactly, and the max() for implausible numbers matches no payload. Moving
// the string afterwards can change where a short one keeps its bytes, so the address must then be
// set anew, as the host does for its queued frames.
bool pointRequestAt(lk::FfiRequest &request, std::string &payload)
{
    switch (request.message_case()) {
    case lk::FfiRequest::kCaptureAudioFrame: {
        auto *buffer = request.mutable_capture_audio_frame()->mutable_buffer();
        if (audioBytes(buffer->samples_per_channel(), buffer->num_channels()) != payload.size())
            return false;
        buffer->set_data_ptr(addressOf(payload));
        return true;
    }
    case lk::FfiRequest::kCaptureVideoFrame: {
        auto *buffer = request.mutable_capture_video_frame()->mutable_buffer();
        if (rgbaBytes(*buffer) != payload.size())
            return false;
        buffer->set_data_ptr(addressOf(payload));
        return true;
    }
    case lk::FfiRequest::kPublishData:
        if (request.publish_data().data_len() != payload.size())
            return false;
        request.mutable_publish_data()->set_data_ptr(addressOf(payload));
        return true;
    case lk::FfiRequest::kApmProcessStream:
        if (request.apm_process_stream().size() != payload.size())
            return false;
        request.mutable_apm_process_stream()->set_data_ptr(addressOf(payload));
        return true;
    case lk::FfiRequest::kApmProcessReverseStream:
        if (request.apm_process_reverse_stream().size() != payload.size())
            return false;
        request.mutable_apm_process_reverse_stream()->set_data_ptr(addressOf(payload));
        return true;
    default:
        // Other requests have no address to set, so a payload with one of them is a mismatch.
        return payload.empty();
    }
}

// Levels grow as records get less severe, so those above LOG_WARN go; the rest keep their order. A
// log event that arrives without records also returns false.
bool keepShownRecords(lk::FfiEvent &event)
{
    if (!event.has_logs())
        return true;
    auto *records = event.mutable_logs()->mutable_records();
    records->erase(std::remove_if(records->begin(), records->end(),
                                  [](const lk::LogRecord &record) { return record.level() > lk::LOG_WARN; }),
                   records->end());
    return !records->empty();
}

// True means the event was changed and must be serialised again, even when the copy failed and the
// payload is empty. On false the event is untouched and the host passes on the bytes it received.
bool detachEventPayload(lk::FfiEvent &event, std::string *payload, DropHandle dropHandle)
{
    payload->clear();
    if (event.has_audio_stream_event() && event.audio_stream_event().has_frame_received()) {
        auto *frame = event.mutable_audio_stream_event()->mutable_frame_received()->mutable_frame();
        auto *info = frame->mutable_info();
        if (!copyFrom(info->data_ptr(), audioBytes(info->samples_per_channel(), info->num_channels()), payload))
            payload->clear();
        info->set_data_ptr(0);
        // Only after the copy, since the handle is what keeps the samples' memory alive.
        dropHandle(frame->handle().id());
        frame->mutable_handle()->set_id(0);
        return true;
    }
    if (event.has_video_stream_event() && event.video_stream_event().has_frame_received()) {
        auto *buffer = event.mutable_video_stream_event()->mutable_frame_received()->mutable_buffer();
        auto *info = buffer->mutable_info();
        if (!copyFrom(info->data_ptr(), rgbaBytes(*info), payload))
            payload->clear();
        info->set_data_ptr(0);
        info->clear_components();
        dropHandle(buffer->handle().id());
        buffer->mutable_handle()->set_id(0);
        return true;
    }
    if (event.has_room_event() && event.room_event().has_data_packet_received() &&
        event.room_event().data_packet_received().has_user()) {
        auto *owned = event.mutable_room_event()->mutable_data_packet_received()->mutable_user()->mutable_data();
        if (!copyFrom(owned->data().data_ptr(), owned->data().data_len(), payload))
            payload->clear();
        owned->mutable_data()->set_data_ptr(0);
        // The length follows what was really copied, so after a failed copy the client sees an
        // empty packet rather than a mismatch.
        owned->mutable_data()->set_data_len(payload->size());
        dropHandle(owned->handle().id());
        owned->mutable_handle()->set_id(0);
        return true;
    }
    return false;
}

// Unlike for requests, a payload larger than the event describes is accepted.
bool pointEventAt(lk::FfiEvent &event, const std::string &payload)
{
    if (event.has_audio_stream_event() && event.audio_stream_event().has_frame_received()) {
        auto *info = event.mutable_audio_stream_event()->mutable_frame_received()->mutable_frame()->mutable_info();
        // An empty payload is what `detachEventPayload` leaves when it could not copy, so a frame
        // without bytes counts as not fitting.
        const bool fits = !payload.empty() &&
                          audioBytes(info->samples_per_channel(), info->num_channels()) <= payload.size();
        info->set_data_ptr(fits ? addressOf(payload) : 0);
        // With the count at zero as well as the address, a reader that goes by the count has
        // nothing to read.
        if (!fits)
            info->set_samples_per_channel(0);
        return fits;
    }
    if (event.has_video_stream_event() && event.video_stream_event().has_frame_received()) {
        auto *info = event.mutable_video_stream_event()->mutable_frame_received()->mutable_buffer()->mutable_info();
        const bool fits = !payload.empty() && rgbaBytes(*info) <= payload.size();
        info->set_data_ptr(fits ? addressOf(payload) : 0);
        if (!fits)
            info->set_width(0);
        return fits;
    }
    if (event.has_room_event() && event.room_event().has_data_packet_received() &&
        event.room_event().data_packet_received().has_user()) {
        auto *data = event.mutable_room_event()
                         ->mutable_data_packet_received()
                         ->mutable_user()
                         ->mutable_data()
                         ->mutable_data();
        // An empty packet is valid here: zero length with no payload returns true, with the
        // address left at zero.
        const bool fits = data->data_len() <= payload.size();
        data->set_data_ptr(fits && !payload.empty() ? addressOf(payload) : 0);
        if (!fits || payload.empty())
            data->set_data_len(0);
        return fits;
    }
    return payload.empty();
}

} // namespace ffi_wire
