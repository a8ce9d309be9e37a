// The media host: a process of its own that loads the media client's binary and serves one client over the
// stream socket it was given as descriptor 3 (ffi_wire.h). The client starts it when a room needs the media
// client and ends it when no room is left, so the binary's threads and what it keeps per room go with it.
//
//   telvi_media_host FOLDER      FOLDER holds the N-API stand-in and the binary
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "ffi.pb.h"
#include "plugins/media_ffi/ffi_log_lines.h"
#include "plugins/media_ffi/ffi_wire.h"

namespace lk = livekit::proto;

namespace {

constexpr int kSocket = 3;
constexpr char kStubName[] = "libtelvi_napi_stub.so";
constexpr char kBinaryName[] = "rtc-node.linux-x64-gnu.node";

using EventCallback = void (*)(const std::uint8_t *data, std::size_t length);
using InitializeFn = void (*)(EventCallback callback, bool captureLogs, const char *sdk, const char *sdkVersion);
using RequestFn = std::uint64_t (*)(const std::uint8_t *data, std::size_t length, const std::uint8_t **response,
                                    std::size_t *responseLength);
using DropHandleFn = bool (*)(std::uint64_t handle);
using DisposeFn = void (*)();

InitializeFn g_initialize = nullptr;
RequestFn g_request = nullptr;
DropHandleFn g_dropHandle = nullptr;
DisposeFn g_dispose = nullptr;

// Writes come from the serving thread and from the binary's threads (events).
std::mutex g_writeLock;

// A microphone's frames, handed to the binary one at a time and in order (two taken at once may be sent out
// of order): the client sends them without waiting, the frame the binary has is kept until it answers for
// it, the next waits here. The thread that brings the answer hands the binary the next frame itself: a
// device period's frames then cost the binary's audio thread one wake and this process's none.
struct Frame {
    lk::FfiRequest request; // a capture request; its address is set when it goes
    std::string samples;
};
std::mutex g_framesLock;
std::deque<Frame> g_framesWaiting;
std::uint64_t g_frameInFlight = 0;
std::string g_frameSamples;
// A microphone's frames that may wait: half a second (older ones go first when more come).
constexpr std::size_t kMostFramesWaiting = 50;

bool send(ffi_wire::Kind kind, std::uint64_t value, const std::string &proto, const std::string &payload)
{
    const std::lock_guard<std::mutex> lock(g_writeLock);
    return ffi_wire::write(kSocket, kind, value, proto, payload.data(), payload.size());
}

bool dropHandle(std::uint64_t handle)
{
    return handle != 0 && g_dropHandle(handle);
}

void sendNextFrame();

// On the binary's threads.
void onEvent(const std::uint8_t *data, std::size_t length)
{
    lk::FfiEvent event;
    if (!event.ParsePartialFromArray(data, int(length)))
        return;
    if (event.has_capture_audio_frame()) {
        // The client took the frame as sent when it gave it here; only the next one is waited for. The
        // binary has copied the frame's samples before it answers, so they may be replaced now.
        {
            const std::lock_guard<std::mutex> lock(g_framesLock);
            if (event.capture_audio_frame().async_id() == g_frameInFlight)
                g_frameInFlight = 0;
        }
        sendNextFrame();
        return;
    }
    // The client shows warnings and errors only: the binary's other records (most of what it sends) stay here.
    if (!ffi_wire::keepShownRecords(event))
        return;
    std::string payload;
    std::string proto;
    if (ffi_wire::detachEventPayload(event, &payload, dropHandle) || event.has_logs()) {
        if (!event.SerializePartialToString(&proto))
            return;
    } else {
        proto.assign(reinterpret_cast<const char *>(data), length);
    }
    // A client that went away ends this process from the serving thread; nothing to do here.
    send(ffi_wire::Kind::event, 0, proto, payload);
}

std::string load(const std::string &folder)
{
    const std::string stub = folder + "/" + kStubName;
    const std::string binary = folder + "/" + kBinaryName;
    if (!dlopen(stub.c_str(), RTLD_NOW | RTLD_GLOBAL))
        return "cannot load " + stub + ": " + dlerror();
    void *library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return "cannot load " + binary + ": " + dlerror();
    g_initialize = reinterpret_cast<InitializeFn>(dlsym(library, "livekit_ffi_initialize"));
    g_request = reinterpret_cast<RequestFn>(dlsym(library, "livekit_ffi_request"));
    g_dropHandle = reinterpret_cast<DropHandleFn>(dlsym(library, "livekit_ffi_drop_handle"));
    g_dispose = reinterpret_cast<DisposeFn>(dlsym(library, "livekit_ffi_dispose"));
    if (!g_initialize || !g_request || !g_dropHandle || !g_dispose)
        return binary + " lacks the client's C functions";
    return {};
}

// One request to the binary; its answer's bytes, or false when it gave none.
bool ask(const lk::FfiRequest &request, std::string *answer)
{
    std::string bytes;
    if (!request.SerializePartialToString(&bytes))
        return false;
    const std::uint8_t *data = nullptr;
    std::size_t length = 0;
    const std::uint64_t handle =
        g_request(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), &data, &length);
    if (data && answer)
        answer->assign(reinterpret_cast<const char *>(data), length);
    if (handle)
        g_dropHandle(handle);
    return data != nullptr;
}

// Hands the binary the next waiting frame when it has none: on the serving thread as a frame comes, on the
// binary's as it answers for the one before.
void sendNextFrame()
{
    for (;;) {
        lk::FfiRequest request;
        {
            const std::lock_guard<std::mutex> lock(g_framesLock);
            if (g_frameInFlight || g_framesWaiting.empty())
                return;
            Frame next = std::move(g_framesWaiting.front());
            g_framesWaiting.pop_front();
            request = std::move(next.request);
            g_frameSamples = std::move(next.samples);
            request.mutable_capture_audio_frame()->mutable_buffer()->set_data_ptr(
                std::uint64_t(std::uintptr_t(g_frameSamples.data())));
            g_frameInFlight = request.capture_audio_frame().request_async_id();
        }
        if (ask(request, nullptr))
            return;
        const std::lock_guard<std::mutex> lock(g_framesLock);
        g_frameInFlight = 0;
    }
}

// A source that goes takes its frames still waiting along.
void forgetFramesOf(std::uint64_t source)
{
    const std::lock_guard<std::mutex> lock(g_framesLock);
    std::erase_if(g_framesWaiting, [source](const Frame &frame) {
        return frame.request.capture_audio_frame().source_handle() == source;
    });
}

// A microphone's frame joins the queue, the oldest going when it is full, and goes when the binary has none.
void sendFrame(lk::FfiRequest request, std::string samples)
{
    {
        const std::lock_guard<std::mutex> lock(g_framesLock);
        if (g_framesWaiting.size() >= kMostFramesWaiting)
            g_framesWaiting.pop_front();
        g_framesWaiting.push_back(Frame{std::move(request), std::move(samples)});
    }
    sendNextFrame();
}

// A microphone's frame with its processing: processed here, then sent as any frame (as silence once heard,
// for a muted microphone).
void processAndCapture(ffi_wire::Message &message)
{
    lk::FfiRequest request;
    std::string samples = std::move(message.payload);
    if (!request.ParsePartialFromString(message.proto) || !request.has_capture_audio_frame() ||
        !ffi_wire::pointRequestAt(request, samples))
        return;
    const auto &buffer = request.capture_audio_frame().buffer();
    lk::FfiRequest processing;
    auto *process = processing.mutable_apm_process_stream();
    process->set_apm_handle(message.value);
    process->set_data_ptr(std::uint64_t(std::uintptr_t(samples.data())));
    process->set_size(std::uint32_t(samples.size()));
    process->set_sample_rate(buffer.sample_rate());
    process->set_num_channels(buffer.num_channels());
    ask(processing, nullptr);
    if (message.kind == ffi_wire::Kind::processAndCaptureSilence)
        std::fill(samples.begin(), samples.end(), '\0');
    sendFrame(std::move(request), std::move(samples));
}

void serve(ffi_wire::Message &message)
{
    lk::FfiRequest request;
    std::string payload = std::move(message.payload);
    bool taken = request.ParsePartialFromString(message.proto) && ffi_wire::pointRequestAt(request, payload);
    if (taken && request.has_capture_audio_frame()) {
        sendFrame(std::move(request), std::move(payload));
        return;
    }
    std::string answer;
    taken = taken && ask(request, &answer);
    if (message.kind == ffi_wire::Kind::requestQuiet)
        return;
    // The audio processing works on the samples in place: the client gets them back.
    const bool inPlace = taken && request.has_apm_process_stream();
    send(ffi_wire::Kind::response, message.value, taken ? answer : std::string(),
         inPlace ? payload : std::string());
}

// What is written to standard error from now on (the binary's log records that its environment's filter lets
// through) reaches the client as log events, which it shows cut of anything secret as it shows its own. The
// lines are read on a thread of their own, which sleeps while nothing is written. False when no pipe could be
// made: standard error then stays where it was.
bool relayStandardError()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    if (::dup2(ends[1], STDERR_FILENO) < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    ::close(ends[1]);
    std::thread([readEnd = ends[0]] {
        ffi_log::relayLines(readEnd, [](lk::LogBatch batch) {
            lk::FfiEvent event;
            *event.mutable_logs() = std::move(batch);
            std::string proto;
            if (event.SerializePartialToString(&proto))
                send(ffi_wire::Kind::event, 0, proto, {});
        });
        ::close(readEnd);
    }).detach();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // A client gone mid-write is seen as a failed write, not a signal.
    signal(SIGPIPE, SIG_IGN);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER (with the client's socket as descriptor 3)\n", argv[0]);
        return 2;
    }
    const std::string failure = load(argv[1]);
    if (!failure.empty()) {
        send(ffi_wire::Kind::ready, 0, {}, failure);
        _exit(1);
    }
    // The binary's records come by standard error, filtered there; only where that cannot be read are they
    // asked for as events (every one of them, the client keeps the warnings).
    g_initialize(onEvent, !relayStandardError(), "cpp", "1.0");
    if (!send(ffi_wire::Kind::ready, 0, {}, {}))
        _exit(1);
    // What the client wrote at once (a device period's frames, the played sound) is read at once and served
    // in order.
    std::string buffer;
    std::size_t at = 0;
    ffi_wire::Message message;
    for (;;) {
        std::size_t used = 0;
        const ffi_wire::Taken taken = ffi_wire::take(buffer, at, &used, &message);
        if (taken == ffi_wire::Taken::invalid)
            break;
        if (taken == ffi_wire::Taken::partial) {
            buffer.erase(0, at);
            at = 0;
            char chunk[65536];
            const ssize_t got = ::read(kSocket, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            buffer.append(chunk, std::size_t(got));
            continue;
        }
        at += used;
        switch (message.kind) {
        case ffi_wire::Kind::request:
        case ffi_wire::Kind::requestQuiet:
            serve(message);
            break;
        case ffi_wire::Kind::processAndCapture:
        case ffi_wire::Kind::processAndCaptureSilence:
            processAndCapture(message);
            break;
        case ffi_wire::Kind::dropHandle:
            forgetFramesOf(message.value);
            dropHandle(message.value);
            break;
        case ffi_wire::Kind::bye:
            g_dispose();
            // The binary's threads may still run: no static of this process is torn down under them.
            _exit(0);
        default:
            break;
        }
    }
    // The client has gone (or sent what cannot be read): the rooms close with the process.
    g_dispose();
    _exit(0);
}
