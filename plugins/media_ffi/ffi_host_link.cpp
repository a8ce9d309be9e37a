#include "plugins/media_ffi/ffi_host_link.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "plugins/media_ffi/ffi_wire.h"

extern char **environ;

namespace {

constexpr auto kStopWithin = std::chrono::seconds(3);
// What may be held for the next write, at most.
constexpr std::size_t kMostHeldBack = 16 * 1024;
// A host that takes nothing for this long is hung.
constexpr auto kWriteWithin = std::chrono::seconds(20);

// Waits up to `within` for `fd` to be readable.
bool readableWithin(int fd, std::chrono::milliseconds within)
{
    pollfd watched{fd, POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        const int ready = ::poll(&watched, 1, int(std::max<std::int64_t>(0, left.count())));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

void killAndReap(pid_t pid)
{
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

std::vector<std::string> FfiHostLink::withDefaults(char *const *environment,
                                                   const std::vector<std::string> &defaults)
{
    std::vector<std::string> out;
    for (char *const *entry = environment; entry && *entry; ++entry)
        out.emplace_back(*entry);
    for (const std::string &wanted : defaults) {
        const std::size_t equals = wanted.find('=');
        if (equals == std::string::npos || equals == 0)
            continue;
        const std::string_view name(wanted.data(), equals + 1);
        const bool named = std::any_of(out.begin(), out.end(),
                                       [&](const std::string &have) { return have.starts_with(name); });
        if (!named)
            out.push_back(wanted);
    }
    return out;
}

std::unique_ptr<FfiHostLink> FfiHostLink::start(const std::string &program, const std::string &folder,
                                                std::chrono::milliseconds readyWithin, EventSink events,
                                                std::string *error, const std::vector<std::string> &defaults)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        *error = "no socket for the media host";
        return nullptr;
    }
    // The child's end becomes its descriptor 3; a copy elsewhere first, so that the copy to 3 is a real one
    // (it is the copy that loses close-on-exec).
    int childEnd = ends[1];
    if (childEnd == 3) {
        childEnd = ::fcntl(ends[1], F_DUPFD_CLOEXEC, 10);
        ::close(ends[1]);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, childEnd, 3);
    std::string programCopy = program;
    std::string folderCopy = folder;
    char *arguments[] = {programCopy.data(), folderCopy.data(), nullptr};
    std::vector<std::string> environment = withDefaults(environ, defaults);
    std::vector<char *> environmentList;
    for (std::string &entry : environment)
        environmentList.push_back(entry.data());
    environmentList.push_back(nullptr);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, arguments, environmentList.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(childEnd);
    if (spawned != 0) {
        ::close(ends[0]);
        *error = "cannot start " + program;
        return nullptr;
    }
    // The binary may log (an event) while it starts, before the host says it is ready.
    ffi_wire::Message ready;
    const auto until = std::chrono::steady_clock::now() + readyWithin;
    std::string failure;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readableWithin(ends[0], left)) {
            failure = "the media host did not start within " + std::to_string(readyWithin.count()) + " ms";
            break;
        }
        if (!ffi_wire::read(ends[0], &ready)) {
            failure = "the media host ended as it started";
            break;
        }
        if (ready.kind == ffi_wire::Kind::ready) {
            if (!ready.payload.empty())
                failure = ready.payload;
            break;
        }
        if (ready.kind == ffi_wire::Kind::event)
            events(std::move(ready.proto), std::move(ready.payload));
        ready = ffi_wire::Message{};
    }
    if (!failure.empty()) {
        *error = failure;
        ::close(ends[0]);
        killAndReap(pid);
        return nullptr;
    }
    // From here on reads never block: the owner reads when the socket says there is something.
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<FfiHostLink>(new FfiHostLink(pid, ends[0], std::move(events)));
}

FfiHostLink::FfiHostLink(pid_t pid, int fd, EventSink events) : m_pid(pid), m_fd(fd), m_events(std::move(events))
{
}

FfiHostLink::~FfiHostLink()
{
    if (!m_gone && send(int(ffi_wire::Kind::bye), 0, {}, {})) {
        // What still comes is of no use now; the end of the stream is the host gone.
        const auto until = std::chrono::steady_clock::now() + kStopWithin;
        char discard[4096];
        while (!m_gone) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readableWithin(m_fd, left))
                break;
            const ssize_t got = ::read(m_fd, discard, sizeof discard);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                m_gone = true;
        }
    }
    if (!m_gone)
        ::kill(m_pid, SIGKILL);
    while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(m_fd);
}

bool FfiHostLink::send(int kind, std::uint64_t value, const std::string &proto, const std::string &payload)
{
    // What is held goes first, in the same write.
    return hold(kind, value, proto, payload) && flushHeld();
}

bool FfiHostLink::writeAll(const std::string &bytes)
{
    std::size_t at = 0;
    const auto until = std::chrono::steady_clock::now() + kWriteWithin;
    while (at < bytes.size()) {
        const ssize_t sent = ::send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (sent > 0) {
            at += std::size_t(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The host may itself wait to write to this side: what it sends is taken in meanwhile, so that
            // neither waits for the other.
            pollfd watched{m_fd, POLLIN | POLLOUT, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            const int ready = left.count() > 0 ? ::poll(&watched, 1, int(left.count())) : 0;
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready <= 0) {
                ::kill(m_pid, SIGKILL);
                m_gone = true;
                return false;
            }
            if ((watched.revents & POLLIN) && !fill())
                return false;
            continue;
        }
        m_gone = true;
        return false;
    }
    return true;
}

bool FfiHostLink::fill()
{
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(m_fd, chunk, sizeof chunk);
        if (got > 0) {
            m_buffer.append(chunk, std::size_t(got));
            if (std::size_t(got) < sizeof chunk)
                return true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        m_gone = true;
        return false;
    }
}

bool FfiHostLink::takeMessages(std::uint64_t waitingFor, std::string *answer, std::string *answerPayload)
{
    std::size_t at = 0;
    bool answered = false;
    ffi_wire::Message message;
    for (;;) {
        std::size_t used = 0;
        const ffi_wire::Taken taken = ffi_wire::take(m_buffer, at, &used, &message);
        if (taken == ffi_wire::Taken::invalid) {
            // Cannot be read on from here: the host is taken for broken.
            m_gone = true;
            ::kill(m_pid, SIGKILL);
            break;
        }
        if (taken == ffi_wire::Taken::partial)
            break;
        at += used;
        if (message.kind == ffi_wire::Kind::event) {
            m_events(std::move(message.proto), std::move(message.payload));
        } else if (message.kind == ffi_wire::Kind::response && waitingFor != 0 && message.value == waitingFor) {
            *answer = std::move(message.proto);
            if (answerPayload)
                *answerPayload = std::move(message.payload);
            answered = true;
            // What came after it goes on to the sink too: the socket may have nothing more to say, and what
            // stayed in the buffer would wait for its next message (a room's events after the answer that
            // let them go, held until the next event of any kind).
        }
        message = ffi_wire::Message{};
    }
    m_buffer.erase(0, at);
    return answered;
}

bool FfiHostLink::readAvailable()
{
    const bool open = fill();
    takeMessages(0, nullptr, nullptr);
    return open && !m_gone;
}

bool FfiHostLink::request(const std::string &proto, const std::string &payload, std::string *answer,
                          std::string *answerPayload, std::chrono::milliseconds within)
{
    const std::uint64_t number = ++m_lastRequest;
    if (!send(int(ffi_wire::Kind::request), number, proto, payload))
        return false;
    const auto until = std::chrono::steady_clock::now() + within;
    for (;;) {
        if (takeMessages(number, answer, answerPayload))
            return !answer->empty();
        if (m_gone)
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readableWithin(m_fd, left)) {
            // A host that does not answer is hung: it goes, and the link with it.
            ::kill(m_pid, SIGKILL);
            m_gone = true;
            return false;
        }
        if (!fill() && m_buffer.empty())
            return false;
    }
}

bool FfiHostLink::hold(int kind, std::uint64_t value, const std::string &proto, const std::string &payload)
{
    if (m_gone || proto.size() > ffi_wire::kMaxProto || payload.size() > ffi_wire::kMaxPayload)
        return false;
    m_held += ffi_wire::frame(ffi_wire::Kind(kind), value, proto, payload.data(), payload.size());
    // Not much is held back: past a few frames' worth it goes at once.
    return m_held.size() <= kMostHeldBack || flushHeld();
}

bool FfiHostLink::flushHeld()
{
    if (m_held.empty())
        return !m_gone;
    return !m_gone && writeAll(std::exchange(m_held, std::string()));
}

bool FfiHostLink::requestQuietly(const std::string &proto, const std::string &payload)
{
    return hold(int(ffi_wire::Kind::requestQuiet), 0, proto, payload);
}

bool FfiHostLink::captureProcessed(std::uint64_t apmHandle, bool silence, const std::string &proto,
                                   const std::string &samples)
{
    return hold(int(silence ? ffi_wire::Kind::processAndCaptureSilence : ffi_wire::Kind::processAndCapture),
                apmHandle, proto, samples);
}

void FfiHostLink::dropHandle(std::uint64_t handle)
{
    send(int(ffi_wire::Kind::dropHandle), handle, {}, {});
}
