#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace livekit::proto {
class FfiRequest;
class FfiResponse;
class FfiEvent;
} // namespace livekit::proto

// What the client and the media host process say to each other over one stream socket: messages of a fixed
// header, the protocol's bytes and a payload. The payload carries what the media client's protocol passes by
// address (samples, pictures, data packets): an address means nothing in the other process, so the sender
// copies the bytes it points at into the payload and the receiver points the field at its own copy.
namespace ffi_wire {

enum class Kind : std::uint32_t {
    // Client to host.
    request = 1,       // value: the request's number, answered by a response of that number
    requestQuiet = 2,  // a request whose answer nobody waits for (a microphone's frame)
    dropHandle = 3,    // value: the handle
    bye = 4,           // the host closes the media client and ends
    // A microphone's frame (a capture request, its samples as the payload) to be processed by the audio
    // processing `value` first, then sent as processed, or as silence after the processing has heard it.
    processAndCapture = 5,
    processAndCaptureSilence = 6,
    // Host to client.
    ready = 16,        // the media client is loaded; a payload is the reason it could not be
    response = 17,     // value: the request's number
    event = 18,
};

struct Header {
    std::uint32_t kind = 0;
    std::uint32_t protoLength = 0;
    std::uint32_t payloadLength = 0;
    std::uint32_t reserved = 0;
    std::uint64_t value = 0;
};
static_assert(sizeof(Header) == 24);

// Bounds of one message: a protocol message far beyond any the client sends, and a payload of an 8K
// picture. A header over them ends the link (it cannot be resynchronised).
constexpr std::uint32_t kMaxProto = 4u << 20;
constexpr std::uint32_t kMaxPayload = 8192u * 4320u * 4u;

struct Message {
    Kind kind{};
    std::uint64_t value = 0;
    std::string proto;
    std::string payload;
};

// Writes one whole message (the socket is blocking); false when the peer has gone. Callers serialise
// writes of one socket themselves.
bool write(int fd, Kind kind, std::uint64_t value, const std::string &proto, const void *payload,
           std::size_t payloadLength);
// One whole message as bytes, for a writer that cannot block.
std::string frame(Kind kind, std::uint64_t value, const std::string &proto, const void *payload,
                  std::size_t payloadLength);
// Reads one whole message; false at the end of the stream, on a read error or a header out of bounds.
bool read(int fd, Message *message);
// The first message of what a non-blocking reader has gathered: `used` says how many bytes it took.
enum class Taken { message, partial, invalid };
Taken take(const std::string &buffer, std::size_t from, std::size_t *used, Message *message);

// The bytes the request points at, copied from this process's memory into `payload`; false when their
// size is not what the request says it is (nothing copied). A request without an address leaves it empty.
bool copyRequestPayload(const livekit::proto::FfiRequest &request, std::string *payload);
// Points the request's address at `payload`, which the caller keeps while the media client may read it;
// false when the payload is not the size the request names.
bool pointRequestAt(livekit::proto::FfiRequest &request, std::string &payload);

// In the host: copies what an event points at into `payload`, drops the buffer's handle through `dropHandle`
// (the copy is all the client gets) and clears the handle in the event. Video buffers other than RGBA are
// dropped with their address cleared. True when it moved something.
using DropHandle = bool (*)(std::uint64_t handle);
bool detachEventPayload(livekit::proto::FfiEvent &event, std::string *payload, DropHandle dropHandle);
// In the host: takes out of a log event the records the client does not show (those below warnings; with log
// capture on the binary sends every record of every level, its WebRTC stack's debug records about fifty a
// second in a call). True when the event is to go on: any other event, or a log event with a record left.
bool keepShownRecords(livekit::proto::FfiEvent &event);
// In the client: points the event's address at `payload` (kept while the event is handed out); false, with
// the address cleared, when the payload is too small for what the event says is there.
bool pointEventAt(livekit::proto::FfiEvent &event, const std::string &payload);

} // namespace ffi_wire
