#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The client's end of one media host process (media_host_main.cpp), started with a socket as its descriptor
// 3. Used from one thread, which also reads what the host sends when the socket is readable (the owner
// watches fd()), so an event costs no thread of its own: answers to a request are read while it waits, and
// events that come meanwhile are handed to the same sink. Ending the link asks the host to close the media
// client and waits a bounded time for it to go, then kills it; the process is always reaped.
class FfiHostLink {
public:
    // An event as the host sent it, with the bytes its addresses point at.
    using EventSink = std::function<void(std::string proto, std::string payload)>;

    // Starts `program FOLDER` and waits up to `readyWithin` for it to have loaded the binary; null with the
    // reason in `error` otherwise (the process killed and reaped). Events sent before it was ready go to
    // `events`. The host gets this process's environment with `defaults` ("NAME=value") added where it
    // names no such variable itself.
    static std::unique_ptr<FfiHostLink> start(const std::string &program, const std::string &folder,
                                              std::chrono::milliseconds readyWithin, EventSink events,
                                              std::string *error,
                                              const std::vector<std::string> &defaults = {});
    // `environment` (a null-ended list as `environ` is) with each of `defaults` whose name it lacks.
    static std::vector<std::string> withDefaults(char *const *environment,
                                                 const std::vector<std::string> &defaults);
    ~FfiHostLink();
    FfiHostLink(const FfiHostLink &) = delete;
    FfiHostLink &operator=(const FfiHostLink &) = delete;

    int fd() const { return m_fd; }
    pid_t pid() const { return m_pid; }
    // False once the host's stream has ended (or it was taken for hung).
    bool alive() const { return !m_gone; }

    // Reads what has come without waiting and hands its events to the sink; false when the stream ended.
    bool readAvailable();
    // Sends a request and waits up to `within` for its answer, handing events that come first to the sink;
    // false when the host has gone or kept silent that long (it is then taken for hung and killed).
    bool request(const std::string &proto, const std::string &payload, std::string *answer,
                 std::string *answerPayload, std::chrono::milliseconds within);
    // What nobody waits for is held and written with the next message or by flushHeld(), so that what the
    // owner sends in one turn of its loop goes as one write (each write wakes the host).
    // A request nobody waits for.
    bool requestQuietly(const std::string &proto, const std::string &payload);
    // A microphone's frame the host gives the audio processing `apmHandle` before it sends it (as silence
    // when `silence`): one message where processing here would take a request and its answer.
    bool captureProcessed(std::uint64_t apmHandle, bool silence, const std::string &proto,
                          const std::string &samples);
    // Writes what is held; false when the host has gone or is hung.
    bool flushHeld();
    void dropHandle(std::uint64_t handle);

private:
    FfiHostLink(pid_t pid, int fd, EventSink events);
    bool send(int kind, std::uint64_t value, const std::string &proto, const std::string &payload);
    // Appends a message to what is held (written at once past a few frames' worth).
    bool hold(int kind, std::uint64_t value, const std::string &proto, const std::string &payload);
    // Writes all of `bytes`, taking in what the host sends meanwhile; false when it has gone or is hung.
    bool writeAll(const std::string &bytes);
    // Reads into the buffer what the socket has; false at its end.
    bool fill();
    // Hands out the whole messages in the buffer: events to the sink, the answer numbered `waitingFor`
    // into `answer`. True when that answer came.
    bool takeMessages(std::uint64_t waitingFor, std::string *answer, std::string *answerPayload);

    const pid_t m_pid;
    const int m_fd;
    EventSink m_events;
    std::string m_buffer;
    std::string m_held;
    std::uint64_t m_lastRequest = 0;
    bool m_gone = false;
};
